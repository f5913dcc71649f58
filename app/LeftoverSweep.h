#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ctime>
#include <functional>

// A save cut off by a kill or a power cut leaves its hidden temporary file beside the file it
// was to replace (common/AtomicFile), where nothing would ever remove it: a large settings file
// leaves megabytes in ~/.config at every such kill, a take's MIDI snapshot a file in Recordings.
// Each start removes the leftovers of the app's own saves, on a thread of its own (a Recordings
// folder may hold many thousands of files), in the folders the app writes by itself and of the
// files it writes there alone: in the settings file's folder, which other programs share, those
// of the settings file and its kept copies; in SkyPresets and in Recordings, Exports, Patches and
// Patterns in the Documents folder, those of the kinds of file the app saves into each. A folder
// that is a link is not swept. A leftover is a file of the exact temporary form, last changed
// before this process started: a file changed since is being written now (by another program,
// which may hold no lock), and another running instance holds its own temporary files locked.
class LeftoverSweep final : private juce::Thread
{
public:
    // Starts the sweep. [message thread]
    explicit LeftoverSweep (const juce::File& settingsFile);

    // Stops the sweep before its next folder and waits for it. [message thread]
    ~LeftoverSweep() override;

    // Whether it has ended, and how many files it removed. [any thread]
    bool finished() const noexcept { return done.load(); }
    int removed() const noexcept { return count.load(); }

    // The sweep itself: the leftovers changed before changedBefore, in the settings file's folder
    // and the folders UserFolders finds now. Asks shouldStop before each folder, when given.
    // Returns how many it removed. [any thread; does I/O]
    static int sweep (const juce::File& settingsFile, const timespec& changedBefore,
                      const std::function<bool()>& shouldStop = {});

    // The moment this program was loaded (CLOCK_REALTIME), less a tick of the clock that stamps
    // file times, which may lag the real one by a tick: a file changed after the start never
    // looks older. [any thread]
    static timespec processStart();

private:
    void run() override;

    const juce::File settingsFile;
    std::atomic<bool> done { false };
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (LeftoverSweep)
};
