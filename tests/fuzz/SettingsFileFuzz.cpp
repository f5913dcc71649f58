// The app's settings file, read at start: the door reads it and leaves JUCE's own text of it in
// its place (or moves it aside); then what JUCE reads from that text, as the app and the
// standalone wrapper read it, the saved processor state restored, and JUCE's save, which tries
// its XML reader on every value.

#include "app/SettingsFile.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        file.loadFileAsData (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp (true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto options = SettingsFile::options();
    const auto file = options.getDefaultFile();
    const auto folder = file.getParentDirectory();
    folder.deleteRecursively();   // no kept copies pile up from input to input
    folder.createDirectory();
    FuzzSupport::check (file.replaceWithData (data, size), "the settings file could not be written");
    FuzzSupport::inputInPlace();

    auto opened = SettingsFile::open (options);
    auto& settings = *opened.settings;
    FuzzSupport::check (settings.isValidFile(), "JUCE could not read what the door left in place");
    FuzzSupport::check (! options.doNotSave, "a file in a writable folder was left unread");

    // What the door left in place reads as it stands.
    const auto placed = contents (file);
    {
        auto again = SettingsFile::options();
        const auto reopened = SettingsFile::open (again);
        FuzzSupport::check (reopened.notice.isEmpty() && contents (file) == placed, "the door's own text did not read as it stands");
    }

    // Every value as the app and the wrapper read it (an XML value through JUCE's reader).
    const auto keys = settings.getAllProperties().getAllKeys();
    for (const auto& key : keys)
        settings.getXmlValue (key);

    // The saved state, decoded as the wrapper decodes it and restored.
    const auto state = SettingsFile::takeSavedState (settings);
    if (state.getSize() > 0)
    {
        netAllowedMask = 0;
        FuzzSupport::check (FuzzSupport::processor().restoreState (state.getData(), (int) state.getSize(),
                                                                  MorvanelProcessor::StateOrigin::file),
                            "a saved state the door let through cannot be restored");
        FuzzSupport::check (netAllowedMask.load() == 0, "a restored state switched a network service on");
    }

    // JUCE's save tries its reader on every value and writes the text the door left in place.
    auto saveOptions = SettingsFile::options();
    saveOptions.millisecondsBeforeSaving = -1;
    const auto copy = folder.getChildFile ("copy.settings");
    juce::PropertiesFile saved (copy, saveOptions);
    saved.addAllPropertiesFrom (settings);
    FuzzSupport::check (saved.save(), "JUCE could not save the settings it read");
    if (placed.getSize() > 0)
        FuzzSupport::check (contents (copy) == placed, "JUCE saved other text than the door left in place");

    static int runs = 0;
    if (++runs % 16 == 0)
        FuzzSupport::pumpMessages();
    return 0;
}
