#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Saves the instrument's state a few seconds after it changed, so that a crash or a kill loses
// at most those seconds instead of everything since the app started. It watches a change count
// (MorvanelProcessor::stateChanges) on the message thread: the first change after a save starts
// the delay, later changes ride along with it, so a save follows a change within delayMs and
// saves never come closer together than that. Without a change nothing is serialised or written.
class StateAutosave : private juce::Timer
{
public:
    static constexpr int delayMs = 3000;
    static constexpr int pollMs = 250;

    // changeCount is read on every poll; save runs on the message thread when a save is due and
    // returns false when the state may not be saved now (it is then tried again at the next
    // poll). Starts polling at once; the count as it stands now counts as saved. [message thread]
    StateAutosave (std::function<juce::uint32()> changeCount, std::function<bool()> save);
    ~StateAutosave() override;

    // One look at the change count at time nowMs (a wrapping millisecond counter): notes a change
    // and runs the save when it is due. The timer calls it; tests call it with their own clock.
    // [message thread]
    void poll (juce::uint32 nowMs);

private:
    void timerCallback() override { poll (juce::Time::getMillisecondCounter()); }

    std::function<juce::uint32()> changeCount;
    std::function<bool()> save;
    juce::uint32 savedCount;
    bool pending = false;
    juce::uint32 dueMs = 0;

    JUCE_DECLARE_NON_COPYABLE (StateAutosave)
};
