#pragma once

#include "feeds/NetFetch.h"
#include "sky/AstroEngine.h"
#include "tests/common/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Stand-in feed readers for the sky engine: they count their calls, answer with live values from
// a chosen call on, can hold the first solar-wind call until released, and hand out queued
// imagery. The clock is fixed unless a test moves it, and counts its reads: while the engine
// follows the present it reads the clock once per turn of its loop, so two reads after a change
// prove that a whole turn has seen it.
struct FakeSkyFeeds
{
    static constexpr std::int64_t startMs = 1709888700000;   // 2024-03-08 09:05:00 UTC

    std::atomic<std::int64_t> now { startMs };
    std::atomic<int> clockReads { 0 };
    std::atomic<int> solarWindCalls { 0 }, magFieldCalls { 0 }, kpCalls { 0 }, xrayCalls { 0 },
                     solarCycleCalls { 0 }, weatherCalls { 0 };
    std::atomic<int> answerFromRound { 0 };   // 0 never; n: the nth solar-wind call on answers
    std::atomic<bool> holdSolarWind { false };
    std::atomic<bool> solarWindHeld { false };

    std::mutex imageryLock;
    std::vector<bool> imageryCalls;                       // the full flag of each call
    std::deque<AstroEngine::ImageryFetch> imageryQueue;   // handed out one per call

    AstroEngine::Services services (int retryWaitMs = 40)
    {
        AstroEngine::Services s;
        s.nowMs = [this]
        {
            ++clockReads;
            return now.load();
        };
        s.fetchSolarWind = [this] (AstroState& st)
        {
            const int call = ++solarWindCalls;
            while (holdSolarWind.load() && ! juce::Thread::currentThreadShouldExit())
            {
                solarWindHeld = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            if (answerFromRound.load() > 0 && call >= answerFromRound.load())
            {
                st.solarWindSpeed = 520.0f;
                st.solarWindDensity = 7.0f;
            }
        };
        s.fetchMagField = [this] (AstroState&) { ++magFieldCalls; };
        s.fetchKpIndex = [this] (AstroState&) { ++kpCalls; };
        s.fetchXrayFlux = [this] (AstroState&) { ++xrayCalls; };
        s.fetchSolarCycle = [this] (AstroState&) { ++solarCycleCalls; };
        s.fetchWeather = [this] (double, double, AstroState&) { ++weatherCalls; };
        s.fetchImageryFeeds = [this] (bool full)
        {
            const std::lock_guard<std::mutex> lock (imageryLock);
            imageryCalls.push_back (full);
            AstroEngine::ImageryFetch fetch;
            if (! imageryQueue.empty())
            {
                fetch = std::move (imageryQueue.front());
                imageryQueue.pop_front();
            }
            return fetch;
        };
        s.retryWaitMs = retryWaitMs;
        s.liveWaitMs = 2;
        s.idleWaitMs = 2;
        return s;
    }

    int imageryCallCount()
    {
        const std::lock_guard<std::mutex> lock (imageryLock);
        return static_cast<int> (imageryCalls.size());
    }
};

// Every engine test runs in a temporary home with every network service off.
class AstroEngineTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        savedMask = netAllowedMask.load();
        netAllowedMask = 0;
    }

    void TearDown() override
    {
        netAllowedMask = savedMask;
        TempHomeTest::TearDown();
    }

    // Waits for a condition that another thread brings about, without running the message loop.
    static bool waitFor (const std::function<bool()>& done, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return done();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    static juce::String status (AstroEngine& engine)
    {
        const juce::ScopedLock sl (engine.displayLock);
        return engine.statusText;
    }

    // Lets the engine's loop make whole turns: each turn is asked to fetch imagery, which the
    // loop serves after any pending sample and before it looks at the live cadence. After two
    // turns, everything the loop would have done on its own up to now is done.
    static bool engineTurns (AstroEngine& engine, int turns = 2)
    {
        for (int i = 0; i < turns; ++i)
        {
            const int before = engine.imageryVersion.load();
            engine.imageryRequested = true;
            engine.wake();
            if (! waitFor ([&] { return engine.imageryVersion.load() > before; }, 5000))
                return false;
        }
        return true;
    }

    static void requestSample (AstroEngine& engine)
    {
        engine.atPresent = true;
        engine.resampleRequested = true;
        engine.wake();
    }

    FakeSkyFeeds feeds;

private:
    int savedMask = 0;
};
