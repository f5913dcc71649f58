#include "app/StateAutosave.h"

#include <gtest/gtest.h>

#include <vector>

// The periodic save on a clock of the test's own, polled every 50 ms, whose millisecond counter
// wraps a few seconds in. Saves come delayMs after the first change since the last save, later
// changes ride along, nothing is saved without a change, what the save itself changes does not
// call for another one, and a save declined (the tour holds the instrument) is tried again.
TEST (StateAutosave, SavesAFewSecondsAfterAChangeAndNeverCloserTogether)
{
    const juce::uint32 start = 0xFFFFF000u;
    juce::uint32 now = start, changes = 7;
    bool mayTakeIt = true, saveChangesState = false;
    std::vector<juce::uint32> saves;   // ms since start

    StateAutosave autosave ([&] { return changes; }, [&]
    {
        if (! mayTakeIt)
            return false;
        saves.push_back (now - start);
        if (saveChangesState)
            ++changes;
        return true;
    });
    const auto runUntil = [&] (juce::uint32 ms)
    {
        for (; (juce::int32) (now - (start + ms)) < 0; now += 50)
            autosave.poll (now);
    };
    constexpr juce::uint32 delay = StateAutosave::delayMs;

    runUntil (10000);
    EXPECT_TRUE (saves.empty()) << "saved without a change";

    ++changes;
    runUntil (10000 + delay + 1000);
    EXPECT_EQ (saves, (std::vector<juce::uint32> { 10000 + delay }));

    // A change every half second for 4 s: one save after the first, one after the rest.
    saves.clear();
    for (juce::uint32 t = 20000; t < 24000; t += 500)
    {
        runUntil (t);
        ++changes;
    }
    runUntil (30000);
    EXPECT_EQ (saves, (std::vector<juce::uint32> { 20000 + delay, 23500 + delay }));

    saves.clear();
    saveChangesState = true;
    ++changes;
    runUntil (40000);
    EXPECT_EQ (saves, (std::vector<juce::uint32> { 30000 + delay }));

    saves.clear();
    mayTakeIt = false;
    ++changes;
    runUntil (50000);
    EXPECT_TRUE (saves.empty());
    mayTakeIt = true;
    runUntil (51000);
    EXPECT_EQ (saves, (std::vector<juce::uint32> { 50000 }));
}
