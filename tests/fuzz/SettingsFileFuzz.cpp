// The app's settings file, read at start: the door reads it and leaves the app's own text of it
// in its place (or keeps it aside, with the defaults or the rest of its values in its place),
// never without the network switches of a saved state it read; then the values as the app and
// the standalone wrapper read them, the saved processor state restored, and the app's save, whose
// text must read back the same.

#include "app/SettingsFile.h"
#include "common/RegularFile.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <limits>

namespace
{
// The file's bytes (read at once: File::loadFileAsData grows its block as it reads, copying a
// file near the cap several times over).
juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    RegularFile::read (file, std::numeric_limits<int>::max(), block);
    return block;
}

// Whether the file holds these bytes, read a piece at a time.
bool holds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() != (juce::int64) bytes.getSize())
        return false;
    juce::HeapBlock<char> piece (1 << 20);
    for (std::size_t at = 0; at < bytes.getSize();)
    {
        const auto n = in.read (piece.get(), 1 << 20);
        if (n <= 0 || std::memcmp (piece.get(), static_cast<const char*> (bytes.getData()) + at, (std::size_t) n) != 0)
            return false;
        at += (std::size_t) n;
    }
    return true;
}

int netAllowMaskOf (const juce::MemoryBlock& state)
{
    return MorvanelProcessor::startUpNetAllowMask (state.getData(), (int) state.getSize());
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
    // An empty input is an empty file (replaceWithData would remove the file instead).
    FuzzSupport::check (size == 0 ? file.create().wasOk() : file.replaceWithData (data, size), "the settings file could not be written");
    FuzzSupport::inputInPlace();

    // The switches of the saved state in the input, when it is settings with a readable state.
    const auto maskRead = [&]
    {
        const auto reading = SettingsText::read (data, size);
        return reading.isSettings && reading.savedState.getSize() > 0 ? netAllowMaskOf (reading.savedState) : -1;
    }();

    auto opened = SettingsFile::open (options);
    auto& settings = *opened.settings;
    FuzzSupport::check (settings.isValidFile(), "JUCE could not read what the door left in place");
    FuzzSupport::check (! options.doNotSave, "a file in a writable folder was left unread");

    // What the door left in place is settings, and reads as it stands: the next start says
    // nothing, uses the same values and leaves the file as it is.
    const auto placed = contents (file);
    const auto startsWithoutAWord = [&] (const juce::StringPairArray& values)
    {
        auto again = SettingsFile::options();
        const auto reopened = SettingsFile::open (again);
        return reopened.notice.isEmpty() && SettingsText::sameValues (reopened.settings->getAllProperties(), values) && holds (file, placed);
    };
    FuzzSupport::check (startsWithoutAWord (settings.getAllProperties()), "the door's own text did not read as it stands");

    // The audio setup as the wrapper reads it, through JUCE's reader; every other value is text.
    settings.getXmlValue (SettingsText::audioSetupKey);

    // The saved state, decoded as the wrapper decodes it and restored.
    const auto state = SettingsFile::takeSavedState (settings);
    // Kept before every other value, or where even it would not fit, its switches in its place.
    FuzzSupport::check (maskRead < 0 || (state.getSize() > 0 && netAllowMaskOf (state) == maskRead),
                        "the start lost the network switches of the saved state it read");
    if (state.getSize() > 0)
    {
        netAllowedMask = 0;
        FuzzSupport::check (FuzzSupport::processor().restoreState (state.getData(), (int) state.getSize(),
                                                                  MorvanelProcessor::StateOrigin::file),
                            "a saved state the door let through cannot be restored");
        FuzzSupport::check (netAllowedMask.load() == 0, "a restored state switched a network service on");
    }

    // What the app writes of these values, its next start reads back the same, without a word.
    // A text that is the door's own, byte for byte, was just shown to; only another is opened
    // again (a file near the cap takes a tenth of a second to read).
    const auto values = settings.getAllProperties();
    settings.setNeedsToBeSaved (true);
    FuzzSupport::check (settings.write(), "the settings could not be written");
    if (! holds (file, placed))
    {
        auto again = SettingsFile::options();
        const auto reopened = SettingsFile::open (again);
        FuzzSupport::check (reopened.notice.isEmpty() && SettingsText::sameValues (reopened.settings->getAllProperties(), values),
                            "the settings the app wrote did not read back the same");
    }

    static int runs = 0;
    if (++runs % 16 == 0)
        FuzzSupport::pumpMessages();
    return 0;
}
