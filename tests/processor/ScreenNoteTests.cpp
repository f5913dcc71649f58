// Notes played on the screen (the on-screen keyboard, the computer keys, the drum pads: whatever
// presses keys in the processor's keyboard state) reach the audio thread through a lock-free
// ring; notes from MIDI input come back to the keyboard state for display. The audio thread
// never takes the keyboard state's lock.

#include "tests/common/AllocationCounter.h"
#include "tests/common/ParameterSetter.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The drum hits of the last block, as note numbers: in drum mode every note-on the audio thread
// takes in becomes one.
std::vector<int> hitsOf (MorvanelProcessor& p)
{
    std::vector<int> notes;
    for (const auto m : p.drumHitMidi)
        notes.push_back (m.data[1]);
    return notes;
}

// Holds the keyboard state's lock from inside its listener call until released (or 10 s pass).
struct LockHolder final : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
    {
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    std::atomic<bool> holding { false }, release { false };
};
} // namespace

class ScreenNoteIntake : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        host = std::make_unique<ProcessorHost>();
        setParameter (p(), "engine_mode", 1.0f);
        host->renderBlock();
    }

    void TearDown() override
    {
        host.reset();
        TempHomeTest::TearDown();
    }

    MorvanelProcessor& p() { return host->as<MorvanelProcessor>(); }

    std::unique_ptr<ProcessorHost> host;
};

TEST_F (ScreenNoteIntake, ABlockRendersWhileTheKeyboardStateIsLocked)
{
    p().keyboardState.noteOn (10, 38, 0.8f);
    LockHolder holder;
    p().keyboardState.addListener (&holder);
    std::thread presser ([this] { p().keyboardState.noteOn (10, 42, 0.8f); });   // takes the lock
    ASSERT_TRUE (pumpMessagesUntil ([&] { return holder.holding.load(); }, 5000));

    std::atomic<bool> rendered { false };
    std::thread audio ([&] { host->renderBlock(); rendered = true; });
    const bool renderedWhileLocked = pumpMessagesUntil ([&] { return rendered.load(); }, 5000);
    holder.release = true;
    presser.join();
    audio.join();
    p().keyboardState.removeListener (&holder);

    EXPECT_TRUE (renderedWhileLocked);
    EXPECT_EQ (hitsOf (p()), (std::vector<int> { 38 }));   // the key pressed before the lock was taken
}

TEST_F (ScreenNoteIntake, KeysPlayAndMidiInputShowsWithoutPlayingTwice)
{
    // A key pressed on the screen plays in the next block, once, without allocating.
    p().keyboardState.noteOn (10, 38, 0.8f);
    {
        AllocationCounter::Scope scope;
        host->renderBlock();
        EXPECT_EQ (scope.count(), 0);
    }
    EXPECT_EQ (hitsOf (p()), (std::vector<int> { 38 }));
    p().keyboardState.noteOff (10, 38, 0.0f);
    host->renderBlock();
    EXPECT_TRUE (hitsOf (p()).empty());

    // A note from MIDI input plays once and shows in the keyboard state.
    host->queue (juce::MidiMessage::noteOn (1, 60, 1.0f));
    host->renderBlock();
    EXPECT_EQ (hitsOf (p()), (std::vector<int> { 36 }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p().keyboardState.isNoteOn (1, 60); }, 5000));
    host->renderBlock();
    EXPECT_TRUE (hitsOf (p()).empty());   // showing it did not send it back to the audio thread

    // All notes off from MIDI input clears the keys of its channel.
    host->queue (juce::MidiMessage::allNotesOff (1));
    host->renderBlock();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p().keyboardState.isNoteOn (1, 60); }, 5000));
}
