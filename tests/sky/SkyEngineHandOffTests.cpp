#include "tests/common/AllocationCounter.h"
#include "tests/sky/AstroEngineTestRig.h"

#include "sky/SkyValueHandOff.h"

#include <thread>

namespace
{
// Writer w publishes sets whose 22 values and glide all encode one number, so a set mixed from
// two publications shows up as values that disagree.
void fill (float (&values)[SkyValueHandOff::numValues], int code)
{
    for (int i = 0; i < SkyValueHandOff::numValues; ++i)
        values[i] = static_cast<float> (code) + static_cast<float> (i) * 0.001f;
}
} // namespace

TEST (SkyValueHandOff, TwoWritersNeverHandTheReaderATornSet)
{
    SkyValueHandOff handOff;
    std::atomic<bool> stop { false };

    const auto writer = [&] (int first)
    {
        float values[SkyValueHandOff::numValues];
        for (int code = first; ! stop.load(); code += 2)
        {
            fill (values, code % 100000);
            handOff.publishSkyValues (values, code % 100000);
        }
    };
    std::thread a (writer, 1), b (writer, 2);

    int reads = 0, torn = 0, oddVersions = 0;
    float out[SkyValueHandOff::numValues] {};
    // Reads until 500 have succeeded; the time-out only ends a reader that two busy writers
    // starve for good (a seqlock reader retries, so a slow machine just takes longer).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (reads < 500 && std::chrono::steady_clock::now() < deadline)
    {
        int glide = -1, version = -1;
        if (! handOff.readSkyValues (out, glide, version) || version == 0)
            continue;   // nothing published yet
        ++reads;
        oddVersions += (version & 1);
        float expected[SkyValueHandOff::numValues];
        fill (expected, glide);
        for (int i = 0; i < SkyValueHandOff::numValues; ++i)
            torn += (out[i] != expected[i]) ? 1 : 0;
    }
    stop = true;
    a.join();
    b.join();

    EXPECT_EQ (reads, 500);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (oddVersions, 0);
    EXPECT_EQ (handOff.feedVersion.load() & 1, 0);
}

TEST_F (AstroEngineTest, AudioSideReadsAllocateNothing)
{
    AstroEngine engine (feeds.services());
    SkyValueHandOff::Set set;
    float values[AstroMapping::numFeeds] {};
    int glide = 0, version = 0, setVersion = -1;

    AllocationCounter::Scope scope;
    const bool readValues = engine.readSkyValues (values, glide, version);
    const bool readSet = engine.readSkySet (set, setVersion);
    const auto allocations = scope.count();

    EXPECT_TRUE (readValues);
    EXPECT_TRUE (readSet);
    EXPECT_EQ (allocations, 0);

    // The set carries the shown sky's aspect list, which the constellation is drawn from.
    const auto shown = engine.getDisplayState();
    EXPECT_EQ (setVersion, version);
    ASSERT_EQ ((size_t) set.numAspects, shown.aspects.size());
    for (int i = 0; i < set.numAspects; ++i)
    {
        EXPECT_EQ (set.aspects[i].a, shown.aspects[(size_t) i].a);
        EXPECT_EQ (set.aspects[i].b, shown.aspects[(size_t) i].b);
        EXPECT_EQ (set.aspects[i].type, shown.aspects[(size_t) i].type);
        EXPECT_EQ (set.aspects[i].strength, shown.aspects[(size_t) i].strength);
    }
}

TEST_F (AstroEngineTest, EngineThreadAndMessageThreadPublishWholeSets)
{
    // Live passes on the engine thread while the message thread relocates and bends the sky,
    // with a reader on a third thread: every set it keeps carries a glide of a real cause and
    // values in range (run under the thread sanitizer this also proves the writers' locking).
    feeds.answerFromRound = 1;
    AstroEngine engine (feeds.services());
    engine.liveFollow = true;
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, badGlides { 0 }, outOfRange { 0 };

    std::thread reader ([&]
    {
        float values[AstroMapping::numFeeds];
        while (! stop.load())
        {
            int glide = 0, version = 0;
            if (! engine.readSkyValues (values, glide, version))
                continue;
            ++reads;
            if (glide != 5000 && glide != 30 && glide != 20 && glide != 50)
                ++badGlides;
            for (float v : values)
                outOfRange += (v < 0.0f || v > 1.0f) ? 1 : 0;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        feeds.now = feeds.now.load() + 55000;
        engine.setLocation (-60.0 + i * 0.5, i * 1.7, "Moving", false);
        engine.bodyOffsetDeg[i % 9] = i % 40;
        engine.rerenderGeometry();
        pumpMessages (1);
    }
    stop = true;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (badGlides.load(), 0);
    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_EQ (engine.feedVersion.load() & 1, 0);
}
