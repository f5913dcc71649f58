#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A save cut off by a kill or a power cut leaves its hidden temporary file beside the file it
// was to replace (common/AtomicFile), where nothing would ever remove it: a large settings file
// left 2 MiB in ~/.config at every such kill, a take's MIDI snapshot a file in Recordings. Each
// start removes the leftovers of the app's own saves, on a thread of its own (a Recordings folder
// may hold many thousands of files), in the folders the app writes by itself: the settings
// file's folder (its own leftovers alone: other programs keep their settings there too),
// SkyPresets, and Recordings, Exports, Patches and Patterns in the Documents folder. A leftover
// that another running instance still writes is locked and left alone.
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

private:
    void run() override;

    const juce::File settingsFile;
    std::atomic<bool> done { false };
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (LeftoverSweep)
};
