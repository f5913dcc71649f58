#include "app/StateAutosave.h"

StateAutosave::StateAutosave (std::function<juce::uint32()> count, std::function<bool()> saveState)
    : changeCount (std::move (count)), save (std::move (saveState)), savedCount (changeCount())
{
    startTimer (pollMs);
}

StateAutosave::~StateAutosave()
{
    stopTimer();
}

void StateAutosave::poll (juce::uint32 nowMs)
{
    if (! pending && changeCount() != savedCount)
    {
        pending = true;
        dueMs = nowMs + (juce::uint32) delayMs;
    }
    if (! pending || (juce::int32) (nowMs - dueMs) < 0)
        return;

    if (! save())
        return;
    // What changed while saving (the parameter tree taking the newest values) is in the save.
    pending = false;
    savedCount = changeCount();
}
