#include "app/SettingsFile.h"

#include "common/AtomicFile.h"
#include "common/Base64Block.h"
#include "common/FolderLock.h"
#include "common/OutsideText.h"
#include "common/RegularFile.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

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

bool stateIsReadable (const juce::String& encoded)
{
    return encoded.isEmpty() || readableState (encoded).getSize() > 0;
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

// One entry as JUCE's PropertiesFile keeps it: a name and a text, or XML, which JUCE keeps as the
// text its writer makes of it.
struct Entry
{
    juce::String name, text;
    std::unique_ptr<juce::XmlElement> xml;
};

// What reading the file found: nothing, a file that is not the app's settings, or the text
// JUCE's writer makes of the settings (with whether anything of the file was cut short or left
// out on the way).
struct Reading
{
    enum class Found { nothing, damaged, settings };
    Found found = Found::damaged;
    std::string text;
    bool cut = false, leftOut = false;
};

// The entries of the file's root, as JUCE's PropertiesFile::loadAsXml reads them: each VALUE
// element with a name gives the first child element as XML, else its "val" attribute; a later
// entry of the same name replaces an earlier one. Unlike JUCE, a text that its writer would
// store as XML (one that starts with '<') must pass the door, or it is left out.
std::vector<Entry> entriesOf (juce::XmlElement& root, Reading& reading)
{
    std::vector<Entry> entries;
    std::map<juce::String, std::size_t> byName;
    for (auto* element : root.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("VALUE"))
            continue;
        Entry entry;
        entry.name = element->getStringAttribute ("name");
        if (entry.name.isEmpty())
            continue;
        if (entry.name.length() > SettingsFile::maxNameLength)
        {
            reading.leftOut = true;
            continue;
        }

        if (auto* first = element->getFirstChildElement(); first != nullptr && ! first->isTextElement())
        {
            entry.xml = std::make_unique<juce::XmlElement> (*first);
        }
        else
        {
            entry.text = element->getStringAttribute ("val");
            // JUCE's writer tries its reader on every value at every save.
            if (entry.text.trimStart().startsWithChar ('<'))
            {
                entry.xml = OutsideText::parseXml (entry.text.toRawUTF8(), entry.text.getNumBytesAsUTF8(), valueCaps());
                if (entry.xml == nullptr)
                {
                    reading.leftOut = true;
                    continue;
                }
            }
        }

        if (const auto [at, added] = byName.emplace (entry.name, entries.size()); added)
            entries.push_back (std::move (entry));
        else
            entries[at->second] = std::move (entry);
    }
    return entries;
}

// The file as JUCE's PropertiesFile::saveAsXml writes these entries.
std::string juceTextOf (const std::vector<Entry>& entries)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& entry : entries)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", entry.name);
        if (entry.xml != nullptr)
            value->addChildElement (new juce::XmlElement (*entry.xml));
        else
            value->setAttribute ("val", entry.text);
    }
    return root.toString().toStdString();
}

Reading nothingFound()
{
    Reading reading;
    reading.found = Reading::Found::nothing;
    return reading;
}

Reading readSettings (const juce::File& file)
{
    juce::MemoryBlock bytes;
    const auto problem = RegularFile::read (file, SettingsFile::maxBytes, bytes);
    if (problem == RegularFile::Problem::missing)
        return nothingFound();
    if (problem != RegularFile::Problem::none)
        return {};

    // JUCE's binary forms ("PROP", "CPRP" and gzip) are not read: the app has always written XML.
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 4 && (std::memcmp (data, "PROP", 4) == 0 || std::memcmp (data, "CPRP", 4) == 0))
        return {};

    const auto root = OutsideText::parseXml (data, size, fileCaps());
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return {};

    Reading reading;
    reading.found = Reading::Found::settings;
    const auto entries = entriesOf (*root, reading);
    for (const auto& entry : entries)
        if (entry.name == "filterState" && ! stateIsReadable (entry.xml != nullptr ? entry.xml->toString() : entry.text))
            return {};

    reading.text = juceTextOf (entries);
    reading.cut = OutsideText::cutValuesCostlyForJuce (reading.text);

    // Values that were text are XML now: the whole must still pass the door, as it will at the
    // next start.
    if (OutsideText::parseXml (reading.text.data(), reading.text.size(), fileCaps()) == nullptr)
        return {};
    if (reading.text.size() == size && std::memcmp (reading.text.data(), data, size) == 0)
        reading.text.clear();   // already JUCE's text: nothing to write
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

// What open() does before JUCE reads: a sentence, and whether JUCE may read the file now.
struct Prepared
{
    juce::String notice;
    bool juceMayRead = true;
};

// When the file cannot be moved aside or rewritten, it stays as it is, unread: the defaults are
// used and never saved over it.
Prepared leftInPlace (const juce::File& file, juce::PropertiesFile::Options& options, const juce::String& what)
{
    options.doNotSave = true;
    return { "The settings file " + file.getFullPathName() + " " + what
                 + "; the defaults are used and nothing will be saved over it.",
             false };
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
        return { "The last two starts ended before the window appeared; the settings file was kept as "
                 + kept.getFullPathName() + " and the defaults are used." };
    }

    const auto reading = readSettings (file);
    if (reading.found == Reading::Found::nothing || (reading.found == Reading::Found::settings && reading.text.empty()))
        return {};
    if (reading.found == Reading::Found::settings && ! reading.cut && ! reading.leftOut)
    {
        // Only the layout differs: JUCE's text goes in its place, unannounced.
        if (AtomicFile::replaceWithData (file, reading.text.data(), reading.text.size()))
            return {};
        return leftInPlace (file, options, "could not be rewritten");
    }

    // Damaged, or something was cut or left out: the whole file is kept aside, and the rest (if
    // any) written in its place.
    if (! file.moveFileTo (kept))
        return leftInPlace (file, options, "could not be read and could not be moved aside");
    if (reading.found == Reading::Found::damaged
        || ! AtomicFile::replaceWithData (file, reading.text.data(), reading.text.size()))
        return { "The settings file could not be read; it was kept as " + kept.getFullPathName() + " and the defaults are used." };
    if (reading.leftOut)
        return { "Part of the settings file could not be read and was left out; the whole file was kept as "
                 + kept.getFullPathName() + "." };
    return { "Part of the settings file was too long to read and was cut; the whole file was kept as "
             + kept.getFullPathName() + "." };
}

// Two instances starting at once take turns, from reading the file to JUCE's reading of it. A
// start waits for the other at most a few seconds (what the other does in its turn takes well
// under one).
constexpr int settingsTurnWaitMs = 5000;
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

SettingsFile::Opened SettingsFile::open (juce::PropertiesFile::Options& options, bool lastStartsUnfinished)
{
    const auto file = options.getDefaultFile();
    const FolderLock turn (file.getParentDirectory(), settingsTurnWaitMs);
    if (turn.timedOut())
        juce::Logger::writeToLog ("Another start held the settings folder for 5 s; the settings are read without waiting longer.");
    const auto prepared = prepare (file, options, lastStartsUnfinished);

    // JUCE reads the file in the constructor. When outside text is still in its place, JUCE gets
    // no file at all (and, with doNotSave, writes none).
    Opened opened;
    opened.settings = std::make_unique<juce::PropertiesFile> (prepared.juceMayRead ? file : juce::File(), options);
    opened.notice = prepared.notice;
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

bool SettingsFile::save (juce::PropertiesFile& settings, const juce::PropertiesFile::Options& options, bool logFailure)
{
    if (options.doNotSave)
        return false;
    if (settings.saveIfNeeded())
        return true;

    if (logFailure)
        juce::Logger::writeToLog ("Could not write the settings file " + settings.getFile().getFullPathName());
    return false;
}
