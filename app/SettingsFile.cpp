#include "app/SettingsFile.h"

#include "common/Base64Block.h"
#include "common/OutsideText.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <string>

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

// JUCE hands a settings file that is not in its binary form to its XML reader as it stands, and
// that reader cannot take every text (OutsideText): malformed UTF-8 is read past its end, deep
// nesting overflows the stack, a processing instruction inside the document hangs it.
bool xmlReaderCanTake (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto* text = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 4 && (std::memcmp (text, "PROP", 4) == 0 || std::memcmp (text, "CPRP", 4) == 0))
        return true;   // JUCE's binary forms (its reader takes them before trying XML)
    return juce::CharPointer_UTF8::isValidString (text, (int) size) && OutsideText::xmlIsSafe (text, size);
}

// The file's text with every attribute value too costly for JUCE's XML reader cut short; empty
// when the file has another fault or none of that kind.
std::string withCostlyValuesCut (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || file.getSize() > SettingsFile::maxBytes || ! file.loadFileAsData (bytes))
        return {};
    std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()) || ! OutsideText::cutCostlyXmlValues (text))
        return {};
    return text;
}

// "Velquorin.settings.damaged-20260131-174502", with "-2", "-3"... when that name is taken.
juce::File damagedCopyName (const juce::File& file)
{
    const auto name = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto copy = file.getSiblingFile (name);
    for (int n = 2; copy.exists(); ++n)
        copy = file.getSiblingFile (name + "-" + juce::String (n));
    return copy;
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

bool SettingsFile::isReadable (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (! file.exists())
        return true;
    if (file.isDirectory() || file.getSize() > maxBytes || ! xmlReaderCanTake (file))
        return false;

    // JUCE's own reader decides, exactly as it will when the app reads the file.
    auto probeOptions = options;
    probeOptions.doNotSave = true;
    juce::PropertiesFile probe (file, probeOptions);
    return probe.isValidFile() && stateIsReadable (probe.getValue ("filterState"));
}

juce::String SettingsFile::keepDamaged (juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();
    if (isReadable (file, options))
        return {};

    const auto repaired = withCostlyValuesCut (file);
    const auto kept = damagedCopyName (file);
    if (file.moveFileTo (kept))
    {
        // A file whose only fault is a value too long to read (a list of MIDI inputs of
        // 150,000 lines) keeps everything else: the audio device, the window, the instrument.
        if (! repaired.empty() && file.replaceWithData (repaired.data(), repaired.size()))
        {
            if (isReadable (file, options))
                return "Part of the settings file was too long to read and was cut; the whole file was kept as "
                       + kept.getFullPathName() + ".";
            file.deleteFile();
        }
        return "The settings file could not be read; it was kept as " + kept.getFullPathName()
               + " and the defaults are used.";
    }

    options.doNotSave = true;
    return "The settings file " + file.getFullPathName()
           + " could not be read and could not be moved aside; the defaults are used and nothing will be saved over it.";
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
