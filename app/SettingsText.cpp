#include "app/SettingsText.h"

#include "app/MidiInputs.h"
#include "common/Base64Block.h"
#include "common/OutsideText.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// The door's caps for the file: at most maxEntries elements under the root.
OutsideText::XmlCaps fileCaps()
{
    OutsideText::XmlCaps caps;
    caps.children = SettingsText::maxEntries;
    return caps;
}

// A value that is XML sits two levels down in the file (PROPERTIES, VALUE).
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

// The values the app and the standalone wrapper write: kept first when not all values fit.
bool isOwnName (const juce::String& name)
{
    for (const auto* own : { SettingsText::savedStateKey, SettingsText::audioSetupKey, "shouldMuteInput", "windowX",
                             "windowY", "lastStateFile", MidiInputOpener::settingsKey })
        if (name == own)
            return true;
    return false;
}

// The audio setup as the wrapper's device manager will read it with JUCE's reader: XML that
// passed the door, its channel masks no longer than maxChannelMaskDigits, and no attribute value
// that JUCE's reader would take seconds for (each is cut to a cheap start). Empty when it is not
// XML.
juce::String audioSetupOf (std::unique_ptr<juce::XmlElement> xml, SettingsText::Reading& reading)
{
    if (xml == nullptr)
        return {};
    for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
    {
        const auto digits = xml->getStringAttribute (mask);
        if (digits.length() > SettingsText::maxChannelMaskDigits)
        {
            xml->setAttribute (mask, digits.getLastCharacters (SettingsText::maxChannelMaskDigits));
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

// The values of a PROPERTIES document, as JUCE's PropertiesFile::loadAsXml reads them, but with
// the audio setup through the door and the saved state checked.
void readValues (const void* utf8, std::size_t size, SettingsText::Reading& reading)
{
    const auto root = OutsideText::parseXml (utf8, size, fileCaps(), &reading.changed);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return;

    for (auto* element : root->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("VALUE"))
            continue;
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        if (name.length() > SettingsText::maxNameLength)
        {
            reading.leftOut = true;
            continue;
        }

        auto* first = element->getFirstChildElement();
        const bool isXml = first != nullptr && ! first->isTextElement();
        auto value = isXml ? juce::String() : element->getStringAttribute ("val");
        // The wrapper stores an empty audio setup when no device is set up.
        if (name == SettingsText::audioSetupKey && (isXml || value.isNotEmpty()))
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

        if (reading.values.containsKey (name))
            reading.leftOut = true;
        reading.values.set (name, value);
    }

    const auto state = reading.values[SettingsText::savedStateKey];
    reading.savedState = SettingsText::readableState (state);
    reading.isSettings = state.isEmpty() || ! reading.savedState.isEmpty();
}

// JUCE's binary forms ("PROP", and "CPRP" before gzip), which the app never wrote.
bool isJucesBinaryForm (const void* data, std::size_t size)
{
    return size >= 4 && (std::memcmp (data, "PROP", 4) == 0 || std::memcmp (data, "CPRP", 4) == 0);
}

// The value as a child element of its VALUE when it is plain XML (elements and attributes, no
// text, which the file's layout would indent) that reads back as the very same text.
std::unique_ptr<juce::XmlElement> plainXmlOf (const juce::String& value)
{
    if (! value.startsWithChar ('<'))
        return nullptr;
    auto xml = OutsideText::parseXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), valueCaps());
    if (xml == nullptr || holdsText (*xml) || valueTextOf (*xml) != value)
        return nullptr;
    return xml;
}

// JUCE's layout, as PropertiesFile::saveAsXml writes it; every value but the audio setup as text,
// whatever it starts with.
std::string textOf (const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& name = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        if (auto xml = name == SettingsText::audioSetupKey ? plainXmlOf (value) : nullptr)
            element->addChildElement (xml.release());
        else
            element->setAttribute ("val", value);
    }
    return root.toString().toStdString();
}

bool sameValues (const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.getAllKeys()[i] != b.getAllKeys()[i] || a.getAllValues()[i] != b.getAllValues()[i])
            return false;
    return true;
}

bool readsBack (const std::string& text, const juce::StringPairArray& values)
{
    const auto back = SettingsText::read (text.data(), text.size());
    return back.isSettings && ! back.cut && ! back.leftOut && ! back.changed && sameValues (back.values, values);
}
} // namespace

SettingsText::Reading SettingsText::read (const void* data, std::size_t size)
{
    Reading reading;
    if ((juce::int64) size > maxBytes || isJucesBinaryForm (data, size))
        return reading;
    if (const auto utf16 = OutsideText::fromMarkedUtf16 (data, size))
    {
        reading.changed = utf16->replaced;
        readValues (utf16->utf8.data(), utf16->utf8.size(), reading);
    }
    else
    {
        readValues (data, size, reading);
    }
    return reading;
}

std::string SettingsText::write (const juce::StringPairArray& values, juce::StringArray& leftOut)
{
    auto text = textOf (values);
    if (readsBack (text, values))
        return text;

    // A value that does not read back alone is left out; the app's own values come first in the
    // order of keeping.
    std::vector<int> keeping, others;
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& name = values.getAllKeys()[i];
        juce::StringPairArray alone (false);
        alone.set (name, values.getAllValues()[i]);
        if (! readsBack (textOf (alone), alone))
            leftOut.add (name);
        else
            (isOwnName (name) ? keeping : others).push_back (i);
    }
    keeping.insert (keeping.end(), others.begin(), others.end());

    // The first n in the order of keeping, in the values' own order.
    const auto firstKept = [&] (std::size_t n)
    {
        std::vector<bool> kept ((std::size_t) values.size());
        for (std::size_t k = 0; k < n; ++k)
            kept[(std::size_t) keeping[k]] = true;
        juce::StringPairArray subset (false);
        for (int i = 0; i < values.size(); ++i)
            if (kept[(std::size_t) i])
                subset.set (values.getAllKeys()[i], values.getAllValues()[i]);
        return subset;
    };

    // The caps left to break count what all the values hold together (values, elements,
    // attributes, bytes): once a run breaks one, every longer run does. The longest that reads
    // back is found by halving, each step one reading of the file.
    std::size_t fits = 0, breaks = keeping.size();
    auto subset = firstKept (breaks);
    text = textOf (subset);
    if (readsBack (text, subset))
        return text;
    while (breaks - fits > 1)
    {
        const auto middle = (fits + breaks) / 2;
        subset = firstKept (middle);
        (readsBack (textOf (subset), subset) ? fits : breaks) = middle;
    }
    for (auto k = fits; k < keeping.size(); ++k)
        leftOut.add (values.getAllKeys()[keeping[k]]);
    return textOf (firstKept (fits));
}

juce::MemoryBlock SettingsText::survivingSavedState (const void* data, std::size_t size)
{
    const auto utf16 = OutsideText::fromMarkedUtf16 (data, size);
    const auto text = utf16.has_value() ? std::string_view (utf16->utf8) : std::string_view (static_cast<const char*> (data), size);

    // From the end: the last whole one decides, as the last of a name does when a file is read.
    // A few tries bound the work on a file that names the state over and over.
    const std::string_view key (savedStateKey);
    int tries = 0;
    for (auto at = text.rfind (key); at != std::string_view::npos && tries < 8;
         at = at == 0 ? std::string_view::npos : text.rfind (key, at - 1), ++tries)
    {
        // The VALUE's start tag around the name, closed where it is not (its XML child form,
        // which JUCE never writes for the state, then reads as no state).
        const auto open = text.rfind ('<', at);
        const auto close = text.find ('>', at);
        if (open == std::string_view::npos || close == std::string_view::npos)
            continue;
        std::string tag (text.substr (open, close + 1 - open));
        if (tag[tag.size() - 2] != '/')
            tag.insert (tag.size() - 1, 1, '/');
        const auto element = OutsideText::parseXml (tag.data(), tag.size(), valueCaps());
        if (element != nullptr && element->getTagName().equalsIgnoreCase ("VALUE")
            && element->getStringAttribute ("name") == savedStateKey)
            return readableState (element->getStringAttribute ("val"));
    }
    return {};
}

juce::MemoryBlock SettingsText::readableState (const juce::String& encoded)
{
    juce::MemoryBlock block;
    if (! Base64Block::decode (encoded, block)
        || MorvanelProcessor::readStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        block.reset();
    return block;
}
