#include "app/SettingsFile.h"

#include "common/AtomicFile.h"
#include "common/Base64Block.h"
#include "common/FolderLock.h"
#include "common/OutsideText.h"
#include "common/RegularFile.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// The saved processor state, as the standalone wrapper stores it (Base64Block's form), decoded
// and read as a restore reads it; empty when it is not such a state.
juce::MemoryBlock readableState (const juce::String& encoded)
{
    juce::MemoryBlock block;
    if (! Base64Block::decode (encoded, block)
        || MorvanelProcessor::readStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        block.reset();
    return block;
}

// The door's caps for the settings file: at most maxEntries elements under the root.
OutsideText::XmlCaps fileCaps()
{
    OutsideText::XmlCaps caps;
    caps.children = SettingsFile::maxEntries;
    return caps;
}

// A value that is XML sits two levels down in the file (PROPERTIES, VALUE), so it may nest two
// levels less than the file may.
OutsideText::XmlCaps valueCaps()
{
    auto caps = fileCaps();
    caps.depth -= 2;
    return caps;
}

// How JUCE's PropertiesFile keeps an XML value: the element as one line of text.
juce::String valueTextOf (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool holdsText (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
        if (child->isTextElement() || holdsText (*child))
            return true;
    return false;
}

// The value as a child element of its VALUE, when it is plain XML (elements and attributes, no
// text, which the file's layout would indent) that reads back as the very same text: the audio
// setup the wrapper stores is. Any other text, "<3 Keys" or an instruction and text that JUCE's
// reader never returns from, is kept as text. [any thread, allocates]
std::unique_ptr<juce::XmlElement> plainXmlOf (const juce::String& value)
{
    if (! value.startsWithChar ('<'))
        return nullptr;
    auto xml = OutsideText::parseXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), valueCaps());
    if (xml == nullptr || holdsText (*xml) || valueTextOf (*xml) != value)
        return nullptr;
    return xml;
}

// A byte-order mark of UTF-16 in either order: the text into out as UTF-8, without the mark,
// each unpaired surrogate and an odd last byte as U+FFFD (JUCE's reader took such files; the app
// writes UTF-8). False, with out untouched, for any other bytes.
bool utf8FromUtf16 (const juce::MemoryBlock& bytes, juce::MemoryBlock& converted)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool little = size >= 2 && data[0] == 0xff && data[1] == 0xfe;
    const bool big = size >= 2 && data[0] == 0xfe && data[1] == 0xff;
    if (! little && ! big)
        return false;

    const auto unitAt = [&] (std::size_t i) -> juce::uint32
    {
        return little ? (juce::uint32) (data[i] | (data[i + 1] << 8)) : (juce::uint32) ((data[i] << 8) | data[i + 1]);
    };

    // Each unit of two bytes takes at most three in UTF-8, a pair of four at most four.
    juce::MemoryBlock out (size / 2 * 3 + 3);
    auto* utf8 = static_cast<juce::uint8*> (out.getData());
    std::size_t length = 0;
    const auto put = [utf8, &length] (juce::uint32 c)
    {
        if (c < 0x80)
        {
            utf8[length++] = (juce::uint8) c;
        }
        else if (c < 0x800)
        {
            utf8[length++] = (juce::uint8) (0xc0 | (c >> 6));
            utf8[length++] = (juce::uint8) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            utf8[length++] = (juce::uint8) (0xe0 | (c >> 12));
            utf8[length++] = (juce::uint8) (0x80 | ((c >> 6) & 0x3f));
            utf8[length++] = (juce::uint8) (0x80 | (c & 0x3f));
        }
        else
        {
            utf8[length++] = (juce::uint8) (0xf0 | (c >> 18));
            utf8[length++] = (juce::uint8) (0x80 | ((c >> 12) & 0x3f));
            utf8[length++] = (juce::uint8) (0x80 | ((c >> 6) & 0x3f));
            utf8[length++] = (juce::uint8) (0x80 | (c & 0x3f));
        }
    };

    constexpr juce::uint32 replacement = 0xfffd;
    std::size_t i = 2;
    for (; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);
        if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < size)
        {
            const auto low = unitAt (i + 2);
            if (low >= 0xdc00 && low < 0xe000)
            {
                put (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        put (unit >= 0xd800 && unit < 0xe000 ? replacement : unit);
    }
    if (i < size)
        put (replacement);
    out.setSize (length);
    converted = std::move (out);
    return true;
}

// What reading the file found: nothing, a file that is not the app's settings, or the app's
// settings (with whether anything of the file was cut short or left out on the way).
struct Reading
{
    enum class Found { nothing, damaged, settings };
    Found found = Found::damaged;
    juce::StringPairArray values;
    std::string text;      // the file as write() writes these values; empty when it is that already
    bool cut = false, leftOut = false;
};

// The network allow mask of the saved state among these values, when it can be read; else -1.
int netAllowMaskOf (const juce::StringPairArray& values)
{
    const auto block = readableState (values["filterState"]);
    return block.isEmpty() ? -1 : MorvanelProcessor::startUpNetAllowMask (block.getData(), (int) block.getSize());
}

// The audio setup, as the wrapper's device manager will read it with JUCE's reader: XML that
// passed the door, its channel masks no longer than maxChannelMaskDigits, and no attribute value
// that JUCE's reader would take seconds for (each is cut to a cheap start). Empty when it is not
// XML.
juce::String audioSetupOf (std::unique_ptr<juce::XmlElement> xml, Reading& reading)
{
    if (xml == nullptr)
        return {};
    for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
    {
        const auto digits = xml->getStringAttribute (mask);
        if (digits.length() > SettingsFile::maxChannelMaskDigits)
        {
            xml->setAttribute (mask, digits.getLastCharacters (SettingsFile::maxChannelMaskDigits));
            reading.cut = true;
        }
    }

    const auto value = valueTextOf (*xml);
    auto text = value.toStdString();
    if (! OutsideText::cutValuesCostlyForJuce (text))
        return value;
    reading.cut = true;
    const auto cut = OutsideText::parseXml (text.data(), text.size(), valueCaps());
    return cut != nullptr ? valueTextOf (*cut) : juce::String();
}

// The values of a PROPERTIES document into reading.values, as JUCE's PropertiesFile::loadAsXml
// reads them: each VALUE element with a name gives its first child element as XML text, else its
// "val" attribute; a later value of the same name replaces an earlier one. A text stays text
// whatever it starts with; only the audio setup must be XML (or empty, as the wrapper stores it
// when no device is set up). False when the text is not the app's settings.
bool readValues (const void* utf8, std::size_t size, Reading& reading)
{
    const auto root = OutsideText::parseXml (utf8, size, fileCaps());
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return false;

    reading.values.clear();
    for (auto* element : root->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("VALUE"))
            continue;
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        if (name.length() > SettingsFile::maxNameLength)
        {
            reading.leftOut = true;
            continue;
        }

        auto* first = element->getFirstChildElement();
        const bool isXml = first != nullptr && ! first->isTextElement();
        auto value = isXml ? juce::String() : element->getStringAttribute ("val");
        if (name == SettingsFile::audioSetupKey && (isXml || value.isNotEmpty()))
        {
            value = audioSetupOf (isXml ? std::make_unique<juce::XmlElement> (*first)
                                        : OutsideText::parseXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), valueCaps()),
                                  reading);
            if (value.isEmpty())
            {
                reading.leftOut = true;
                continue;
            }
        }
        else if (isXml)
        {
            value = valueTextOf (*first);
        }
        reading.values.set (name, value);
    }

    const auto state = reading.values["filterState"];
    return state.isEmpty() || readableState (state).getSize() > 0;
}

Reading nothingFound()
{
    Reading reading;
    reading.found = Reading::Found::nothing;
    return reading;
}

Reading readSettings (const juce::File& file)
{
    juce::MemoryBlock read;
    const auto problem = RegularFile::read (file, SettingsFile::maxBytes, read);
    if (problem == RegularFile::Problem::missing)
        return nothingFound();
    if (problem != RegularFile::Problem::none)
        return {};

    // JUCE's binary forms ("PROP", "CPRP" and gzip) are not read: the app has always written XML.
    const auto* raw = static_cast<const char*> (read.getData());
    if (read.getSize() >= 4 && (std::memcmp (raw, "PROP", 4) == 0 || std::memcmp (raw, "CPRP", 4) == 0))
        return {};

    juce::MemoryBlock converted;
    const auto& bytes = utf8FromUtf16 (read, converted) ? converted : read;
    Reading reading;
    if (! readValues (bytes.getData(), bytes.getSize(), reading))
        return reading;

    reading.found = Reading::Found::settings;
    reading.text = SettingsFile::fileTextOf (reading.values);
    if (reading.text.size() == read.getSize() && std::memcmp (reading.text.data(), raw, read.getSize()) == 0)
        reading.text.clear();   // already the app's text: nothing to write
    return reading;
}

// "Velquorin.settings.damaged-20260131-174502", with "-2", "-3"... when that name is taken.
juce::File damagedCopyName (const juce::File& file)
{
    const auto name = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto copy = file.getSiblingFile (name);
    for (int n = 2; copy.exists() || copy.isSymbolicLink(); ++n)
        copy = file.getSiblingFile (name + "-" + juce::String (n));
    return copy;
}

// What open() found before the values go to JUCE: a sentence, the values to use, and what
// Opened and the Store are told.
struct Prepared
{
    juce::String notice;
    juce::StringPairArray values;
    bool writeFailing = false;    // the user was told the file cannot be written now
    bool unsaved = false;         // the values are not on the disk yet
    int keptNetAllowMask = -1;
};

// Said when a file set aside held a state that switched network services off: the defaults,
// which switch every service on, keep those off (Opened::keptNetAllowMask).
juce::String keptServicesClause (int mask)
{
    constexpr int allServices = (1 << std::extent_v<decltype (feedInfos)>) - 1;
    if (mask < 0 || (mask & allServices) == allServices)
        return {};
    return ", with the network services that were switched off left off";
}

Prepared setAside (const juce::String& sentence, int mask)
{
    Prepared prepared;
    prepared.notice = sentence + keptServicesClause (mask) + ".";
    prepared.keptNetAllowMask = mask;
    return prepared;
}

// When a file that was not read whole cannot be moved aside, it stays as it is and nothing is
// ever saved over it.
Prepared leftInPlace (const juce::File& file, juce::PropertiesFile::Options& options, const juce::String& what)
{
    options.doNotSave = true;
    Prepared prepared;
    prepared.notice = "The settings file " + file.getFullPathName() + " " + what
                      + "; the defaults are used and nothing will be saved over it.";
    return prepared;
}

Prepared prepare (const juce::File& file, juce::PropertiesFile::Options& options, bool lastStartsUnfinished)
{
    const auto kept = damagedCopyName (file);
    if (lastStartsUnfinished)
    {
        if (! file.exists() && ! file.isSymbolicLink())
            return {};
        if (! file.moveFileTo (kept))
            return leftInPlace (file, options, "could not be moved aside after the last two starts ended before the window appeared");
        // The copy is read through the door like any settings file, for its allow mask alone.
        return setAside ("The last two starts ended before the window appeared; the settings file was kept as "
                             + kept.getFullPathName() + " and the defaults are used",
                         netAllowMaskOf (readSettings (kept).values));
    }

    auto reading = readSettings (file);
    if (reading.found == Reading::Found::nothing)
        return {};

    Prepared prepared;
    if (reading.found == Reading::Found::settings && ! reading.cut && ! reading.leftOut)
    {
        // Only the layout differs: the app's text goes in its place, unannounced. Where it cannot
        // be written, the file's values are used all the same and the file is left as it is.
        prepared.values = reading.values;
        if (reading.text.empty() || AtomicFile::tryReplaceWithData (file, reading.text.data(), reading.text.size()))
            return prepared;
        prepared.notice = "The settings file " + file.getFullPathName()
                          + " cannot be written; its settings are used, but no change is saved while it cannot be written.";
        prepared.writeFailing = true;
        return prepared;
    }

    // Damaged, or something was cut or left out: the whole file is kept aside, and the rest (if
    // any) is used and written in its place.
    const bool damaged = reading.found == Reading::Found::damaged;
    if (! file.moveFileTo (kept))
    {
        if (damaged)
            return leftInPlace (file, options, "could not be read and could not be moved aside");
        options.doNotSave = true;
        prepared.notice = "Part of the settings file " + file.getFullPathName()
                          + " could not be read and the file could not be moved aside; the rest is used and nothing will be saved over it.";
        prepared.values = reading.values;
        return prepared;
    }
    if (damaged)
        return setAside ("The settings file could not be read; it was kept as " + kept.getFullPathName()
                             + " and the defaults are used",
                         netAllowMaskOf (reading.values));

    prepared.notice = (reading.leftOut ? "Part of the settings file could not be read and was left out; the whole file was kept as "
                                       : "Part of the settings file was too long to read and was cut; the whole file was kept as ")
                      + kept.getFullPathName() + ".";
    prepared.values = reading.values;
    // When the rest cannot be written now, the next save tries again.
    prepared.unsaved = ! AtomicFile::tryReplaceWithData (file, reading.text.data(), reading.text.size());
    return prepared;
}

// Two instances starting at once take turns, from reading the file to handing its values to
// JUCE. A start waits for the other at most a few seconds (what the other does in its turn takes
// well under one).
constexpr int settingsTurnWaitMs = 5000;

// JUCE's PropertiesFile is given no file and never writes one: Store::write() does.
juce::PropertiesFile::Options withoutJucesSave (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

juce::PropertiesFile::Options SettingsFile::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Velquorin";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

std::string SettingsFile::fileTextOf (const juce::StringPairArray& values)
{
    // The values written as elements count toward the door's caps on the whole file, which the
    // next start reads it under; should they break one together, every value goes in as text
    // (a VALUE with two attributes each, well within the caps), which reads back the same.
    for (const bool elements : { true, false })
    {
        juce::XmlElement root ("PROPERTIES");
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& value = values.getAllValues()[i];
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", values.getAllKeys()[i]);
            if (auto xml = elements ? plainXmlOf (value) : nullptr)
                element->addChildElement (xml.release());
            else
                element->setAttribute ("val", value);
        }
        auto text = root.toString().toStdString();
        if (! elements || OutsideText::parseXml (text.data(), text.size(), fileCaps()) != nullptr)
            return text;
    }
    return {};
}

SettingsFile::Store::Store (const juce::PropertiesFile::Options& settingsOptions, bool writeFailing)
    : juce::PropertiesFile (juce::File(), withoutJucesSave (settingsOptions)),
      target (settingsOptions.getDefaultFile()),
      delayMs (settingsOptions.millisecondsBeforeSaving),
      mayWrite (! settingsOptions.doNotSave),
      failing (writeFailing)
{
    addChangeListener (this);
}

SettingsFile::Store::~Store()
{
    removeChangeListener (this);
    delayedWrite.stopTimer();
}

void SettingsFile::Store::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (delayMs >= 0 && ! delayedWrite.isTimerRunning())
        delayedWrite.startTimer (juce::jmax (1, delayMs));
}

void SettingsFile::Store::DelayedWrite::timerCallback()
{
    stopTimer();
    store.write();
}

bool SettingsFile::Store::write()
{
    delayedWrite.stopTimer();
    if (! mayWrite)
        return false;

    std::string text;
    {
        const juce::ScopedLock valuesLock (getLock());
        if (! needsToBeSaved())
            return true;
        text = fileTextOf (getAllProperties());
    }
    if (AtomicFile::tryReplaceWithData (target, text.data(), text.size()))
    {
        setNeedsToBeSaved (false);
        failing = false;
        return true;
    }

    if (! failing)
        juce::Logger::writeToLog ("Could not write the settings file " + target.getFullPathName());
    failing = true;
    return false;
}

SettingsFile::Opened SettingsFile::open (juce::PropertiesFile::Options& options, bool lastStartsUnfinished)
{
    const auto file = options.getDefaultFile();
    const FolderLock turn (file.getParentDirectory(), settingsTurnWaitMs);
    if (turn.timedOut())
        juce::Logger::writeToLog ("Another start held the settings folder for 5 s; the settings are read without waiting longer.");
    const auto prepared = prepare (file, options, lastStartsUnfinished);

    Opened opened;
    opened.settings = std::make_unique<Store> (options, prepared.writeFailing);
    opened.settings->getAllProperties().addArray (prepared.values);
    opened.settings->setNeedsToBeSaved (prepared.unsaved);
    opened.notice = prepared.notice;
    opened.keptNetAllowMask = prepared.keptNetAllowMask;
    return opened;
}

juce::MemoryBlock SettingsFile::takeSavedState (juce::PropertiesFile& settings)
{
    const auto encoded = settings.getValue ("filterState");
    auto block = readableState (encoded);
    if (encoded.isNotEmpty() && block.isEmpty())
        settings.removeValue ("filterState");
    return block;
}
