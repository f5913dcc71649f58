#include "app/LeftoverSweep.h"

#include "app/SettingsFile.h"
#include "common/AtomicFile.h"
#include "common/UserFolders.h"

#include <time.h>

namespace
{
// The moment the program was loaded: this process's start, as near as the sweep needs it.
const timespec loaded = []
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return now;
}();
} // namespace

LeftoverSweep::LeftoverSweep (const juce::File& settings) : juce::Thread ("Velquorin leftover sweep"), settingsFile (settings)
{
    startThread (juce::Thread::Priority::background);
}

LeftoverSweep::~LeftoverSweep()
{
    // One folder's listing at most is left to finish.
    stopThread (10000);
}

timespec LeftoverSweep::processStart()
{
    // Twice the longest tick of the file times' clock (10 ms, at 100 Hz).
    constexpr long clockTickNs = 20000000;
    auto start = loaded;
    start.tv_nsec -= clockTickNs;
    if (start.tv_nsec < 0)
    {
        start.tv_nsec += 1000000000;
        --start.tv_sec;
    }
    return start;
}

int LeftoverSweep::sweep (const juce::File& settings, const timespec& changedBefore, const std::function<bool()>& shouldStop)
{
    const auto settingsName = settings.getFileName();
    int removed = AtomicFile::removeLeftovers (settings.getParentDirectory(), [&settingsName] (const juce::String& target)
    {
        return target == settingsName || SettingsFile::isKeptCopyName (target, settingsName);
    }, changedBefore);

    // The kinds of file the app saves through a temporary file into each folder: sky presets
    // (SkyPresetStore); a take's MIDI and its snapshots, and a take or its MIDI exported where
    // the export dialog opens, beside the take (LoopPanel::exportFileTo); a layer's MIDI export;
    // patches and patterns under either extension their save dialogs keep.
    const auto documents = UserFolders::location (juce::File::userDocumentsDirectory).getChildFile ("Velquorin");
    const auto appData = UserFolders::location (juce::File::userApplicationDataDirectory).getChildFile ("Velquorin");
    const struct
    {
        juce::File folder;
        juce::StringArray extensions;
    } folders[] = {
        { appData.getChildFile ("SkyPresets"), { ".vlqsky" } },
        { documents.getChildFile ("Recordings"), { ".mid", ".wav" } },
        { documents.getChildFile ("Exports"), { ".mid" } },
        { documents.getChildFile ("Patches"), { ".velquorin", ".brevarost" } },
        { documents.getChildFile ("Patterns"), { ".vlqbeat", ".brvbeat" } },
    };
    for (const auto& f : folders)
    {
        if (shouldStop && shouldStop())
            break;
        removed += AtomicFile::removeLeftovers (f.folder, [&f] (const juce::String& target)
        {
            return f.extensions.contains (target.fromLastOccurrenceOf (".", true, false));
        }, changedBefore);
    }
    return removed;
}

void LeftoverSweep::run()
{
    const int removed = sweep (settingsFile, processStart(), [this] { return threadShouldExit(); });
    if (removed > 0)
        juce::Logger::writeToLog ("Removed " + juce::String (removed) + (removed == 1 ? " temporary file" : " temporary files")
                                  + " left by a save that was cut off.");
    count = removed;
    done = true;
}
