// The app's settings file, read at start: the check that keeps a damaged file aside, then JUCE's
// reader and the saved processor state inside it.

#include "app/SettingsFile.h"
#include "processor/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto options = SettingsFile::options();
    options.doNotSave = true;
    const auto file = options.getDefaultFile();
    file.getParentDirectory().createDirectory();
    FuzzSupport::check (file.replaceWithData (data, size), "the settings file could not be written");

    if (! SettingsFile::isReadable (file, options))
        return 0;

    // What the check lets through, the app reads: every value, and the state block decoded and
    // read as a restore reads it.
    juce::PropertiesFile settings (file, options);
    FuzzSupport::check (settings.isValidFile(), "a settings file passed the check but JUCE could not read it");
    const auto encoded = settings.getValue ("filterState");
    if (encoded.isNotEmpty())
    {
        juce::MemoryBlock block;
        FuzzSupport::check (block.fromBase64Encoding (encoded), "a state passed the check but does not decode");
        FuzzSupport::check (MorvanelProcessor::readStateBlock (block.getData(), (int) block.getSize()) != nullptr,
                            "a state passed the check but cannot be restored");
    }
    return 0;
}
