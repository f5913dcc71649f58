/*
 * Runs the shared test helpers on cases whose result is known beforehand: the allocation and lock
 * counters, the message pump, the temporary home, the audio measurements and the processor host.
 * Both counters work as a pair of calls, where arm() opens a window and disarm() closes it and
 * returns the count. Their tests first cause events that must be counted, then let a second thread
 * act inside the window and expect 0.
 */
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/LockTrap.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

TEST (AllocationCounter, CountsOnlyWhileArmedOnThisThread)
{
    AllocationCounter::arm();
    auto p = std::make_unique<int> (7);
    std::vector<float> v (100);
    // One allocation for the int and one for the vector's buffer; a lower bound, as a library may
    // allocate more.
    EXPECT_GE (AllocationCounter::disarm(), 2);

    AllocationCounter::arm();
    int x = *p + (int) v.size();
    EXPECT_EQ (AllocationCounter::disarm(), 0) << x;

    // Another thread's allocations are not counted.
    std::atomic<bool> go { false }, done { false };
    // Started before arm(), because creating a thread can itself allocate on this thread. It spins
    // on go until the window is open, and done holds the window open until its allocation has
    // happened.
    std::thread other ([&] {
        while (! go) std::this_thread::yield();
        auto q = std::make_unique<double> (1.0);
        done = true;
    });
    AllocationCounter::arm();
    go = true;
    while (! done) std::this_thread::yield();
    EXPECT_EQ (AllocationCounter::disarm(), 0);
    other.join();
}

TEST (LockTrap, CountsBlockingLocksOnlyWhileArmedOnThisThread)
{
    if (! LockTrap::available())
        GTEST_SKIP() << "the sanitizer runtime owns the pthread lock calls in this build";

    juce::CriticalSection section;
    std::mutex mutex;
    LockTrap::arm();
    {
        const juce::ScopedLock lock (section);
        const std::lock_guard<std::mutex> guard (mutex);
    }
    // One for the CriticalSection and one for the std::mutex; releasing them at the end of the
    // scope adds nothing.
    EXPECT_EQ (LockTrap::disarm(), 2);

    // A try-lock never waits; another thread's locks are not counted.
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go) std::this_thread::yield();
        const std::lock_guard<std::mutex> guard (mutex);
        done = true;
    });
    LockTrap::arm();
    {
        // Nobody else holds the section, so the attempt succeeds, and even a lock taken this way
        // must count 0.
        const juce::ScopedTryLock attempt (section);
        EXPECT_TRUE (attempt.isLocked());
    }
    go = true;
    while (! done) std::this_thread::yield();
    EXPECT_EQ (LockTrap::disarm(), 0);
    other.join();
}

TEST (MessageLoop, PumpRunsAsyncCallsAndTimers)
{
    bool called = false;
    juce::MessageManager::callAsync ([&] { called = true; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return called; }, 2000));

    int ticks = 0;
    struct Ticker : juce::Timer
    {
        int& n;
        explicit Ticker (int& c) : n (c) {}
        void timerCallback() override { ++n; }
    } ticker (ticks);
    // Three ticks at 10 ms need about 30 ms; the 2000 ms is only the limit for a loaded machine.
    ticker.startTimer (10);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ticks >= 3; }, 2000));
    ticker.stopTimer();

    // A predicate that never holds returns false once the time-out has passed; the upper bound
    // leaves room for any load and still catches a time-out read in the wrong unit.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (pumpMessagesUntil ([] { return false; }, 100));
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE (elapsed, 100u);
    EXPECT_LT (elapsed, 10000u);
}

// Adds nothing to the fixture; TEST_F takes the suite's name from the class.
class TempHomeCheck : public TempHomeTest {};

TEST_F (TempHomeCheck, RedirectsHomeAndFolders)
{
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), documents());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), config());
    EXPECT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable ("MORVANEL_LOG_DIR", {})).isDirectory());
    EXPECT_TRUE (home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
}

TEST (AudioMeasure, MeasuresASine)
{
    const double sr = 48000.0;
    juce::AudioBuffer<float> b (2, 48000);
    b.clear();
    for (int i = 12000; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sr));

    // Frame 12000 is the sine of 110 whole turns, practically 0. The next is about 0.5 * sin
    // (0.0576) = 0.029, the first above the 0.01 threshold.
    EXPECT_EQ (AudioMeasure::onsetSample (b, 0, 0.01f), 12000 + 1);
    EXPECT_NEAR (AudioMeasure::peak (b, 0), 0.5f, 1e-3f);
    // The 36000 frames from 12000 on hold exactly 330 periods of 440 Hz, so the RMS is the
    // amplitude over the root of 2, with no part period to shift it.
    EXPECT_NEAR (AudioMeasure::rms (b, 0, 12000), 0.5 / std::sqrt (2.0), 1e-3);
    EXPECT_NEAR (AudioMeasure::zeroCrossingFrequency (b.getReadPointer (0, 12000), 36000, sr), 440.0, 0.01);
    EXPECT_NEAR (AudioMeasure::dominantFrequency (b.getReadPointer (0, 12000), 36000, sr, 100, 1000), 440.0, 0.2);
    EXPECT_NEAR (AudioMeasure::dftMagnitude (b.getReadPointer (0, 12000), 36000, sr, 440.0), 0.5, 0.01);
    EXPECT_TRUE (AudioMeasure::allFinite (b));
}

TEST (ProcessorHost, RendersTheProcessorWithoutAllocating)
{
    ProcessorHost host (48000.0, 512);
    auto& proc = host.as<MorvanelProcessor>();
    EXPECT_EQ (proc.getName(), "Velquorin");

    // Queued before arm(), so that the counted window holds nothing but the rendering of the 16
    // blocks.
    host.queue (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    AllocationCounter::arm();
    for (int i = 0; i < 16; ++i)
        host.renderBlock();
    EXPECT_EQ (AllocationCounter::disarm(), 0);

    EXPECT_EQ (proc.processedBlocks.load(), 16);
    const auto out = host.render (48000);
    EXPECT_TRUE (AudioMeasure::allFinite (out));
    // render() goes on in whole blocks: 48000 / 512 = 93.75, rounded up to 94, so the position
    // ends at 110 * 512 = 56320.
    EXPECT_EQ (host.position(), 16 * 512 + 94 * 512);
}
