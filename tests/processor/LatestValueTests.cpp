// The latest-value slot that hands states between threads (sky values, orbit data, the display
// snapshot), and the orbit data handed from the processor's sky callback to the audio thread.

#include "tests/common/AllocationCounter.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "common/LatestValue.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"
#include "sky/Brevarost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// A record of many words whose every word encodes one number: a copy mixed from two
// publications shows up as words that disagree.
struct Record
{
    std::int64_t words[40] {};

    static Record of (std::int64_t code)
    {
        Record r;
        for (auto& w : r.words)
            w = code;
        return r;
    }

    bool whole() const
    {
        for (auto w : words)
            if (w != words[0])
                return false;
        return true;
    }
};

bool sameOrbitData (const Orbit::Sky& a, const Orbit::Sky& b)
{
    return std::memcmp (&a, &b, sizeof (Orbit::Sky)) == 0;
}
} // namespace

TEST (LatestValue, ReadersGetWholeValuesInPublicationOrder)
{
    LatestValue<Record> slot;
    Record got;
    int version = -1;
    ASSERT_TRUE (slot.read (got, &version));
    EXPECT_EQ (version, 0);
    EXPECT_TRUE (got.whole());

    constexpr int publications = 200000;
    std::thread writer ([&]
    {
        for (int code = 1; code <= publications; ++code)
            slot.publish (Record::of (code));
    });

    // Reads until the writer is done; the time-out only ends a reader on a starved machine.
    int reads = 0, torn = 0, backwards = 0;
    std::int64_t lastCode = 0;
    int lastVersion = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (lastCode < publications && std::chrono::steady_clock::now() < deadline)
    {
        if (! slot.read (got, &version))
            continue;
        ++reads;
        torn += got.whole() ? 0 : 1;
        backwards += (got.words[0] < lastCode || version < lastVersion || (version & 1) != 0) ? 1 : 0;
        lastCode = got.words[0];
        lastVersion = version;
    }
    writer.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    ASSERT_TRUE (slot.read (got, &version));
    EXPECT_EQ (got.words[0], publications);
    EXPECT_EQ (version, 2 * publications);
    EXPECT_EQ (slot.version(), 2 * publications);

    AllocationCounter::Scope scope;
    slot.publish (Record::of (7));
    slot.read (got);
    EXPECT_EQ (scope.count(), 0);
}

// The newest constellation built on one thread reaches another whole, without a lock.
TEST (LatestValue, HandsOverTheNewestConstellation)
{
    enum Body { sun = 0 };
    const auto build = [] (int i)
    {
        AstroState sky;
        sky.aspects = { { sun, 1 + i % 8, i % 5, 0.9f } };
        return SkyToSound::constellation (sky, 0.15f);
    };

    LatestValue<Constellation> slot;
    std::thread writer ([&] {
        for (int i = 0; i < 1000; ++i)
            slot.publish (build (i));
    });
    Constellation got;
    for (int taken = 0; taken < 1000000; ++taken)
    {
        if (slot.read (got) && got.lineCount != 0)
        {
            ASSERT_EQ (got.lineCount, 1);
        }
    }
    writer.join();

    ASSERT_TRUE (slot.read (got));
    EXPECT_EQ (got.lines[0].b, 1 + 999 % 8);
    EXPECT_EQ (got.lines[0].type, 999 % 5);
}

class OrbitDataHandOff : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
    }
};

// Two sky states in quick succession never hand the audio thread orbit data mixed from both:
// the message thread runs the sky callback over and over while another thread reads the orbit
// data as the audio thread does.
TEST_F (OrbitDataHandOff, QuickSkyStatesArriveWhole)
{
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();

    AstroState a, b;
    a.skyTimeUtcMs = 1717243200000;
    b.skyTimeUtcMs = 1420070400000;
    Brevarost::computeAll (a);
    Brevarost::computeAll (b);
    const auto orbitA = SkyToSound::orbitData (a);
    const auto orbitB = SkyToSound::orbitData (b);
    ASSERT_FALSE (sameOrbitData (orbitA, orbitB));

    p.handleSkyState (a);
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, mixed { 0 };
    std::thread audio ([&]
    {
        Orbit::Sky got;
        while (! stop.load())
        {
            if (! p.orbitSky.read (got))
                continue;
            ++reads;
            if (! sameOrbitData (got, orbitA) && ! sameOrbitData (got, orbitB))
                ++mixed;
        }
    });

    for (int i = 0; i < 400; ++i)
        p.handleSkyState (i % 2 == 0 ? b : a);
    stop = true;
    audio.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (mixed.load(), 0);
    Orbit::Sky last;
    ASSERT_TRUE (p.orbitSky.read (last));
    EXPECT_TRUE (sameOrbitData (last, orbitA));
}
