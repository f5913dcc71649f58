// What the wheel's gestures do to the sky through the processor's own sky engine and LIVE
// parameter: scrubbing, the date seek, bending and restoring, with their status texts.

#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "sky/AngleMath.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"
#include "ui/world/DateSeek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using SkyTime::msPerDay;

std::int64_t utcMs (int year, int month, int day, int hour = 0, int minute = 0)
{
    return SkyTime::daysFromCivil (year, month, day) * msPerDay + (hour * 60 + minute) * 60000LL;
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class DateSeekTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        p = std::make_unique<MorvanelProcessor>();
        live = p->apvts.getParameter ("astro_live");
        ASSERT_NE (live, nullptr);
        setLive (true);
        engine().setSkyTime (start);
    }

    void TearDown() override
    {
        p.reset();
        TempHomeTest::TearDown();
    }

    AstroEngine& engine() { return p->astroEngine; }
    AstroState shown() { return engine().getDisplayState(); }

    void setLive (bool on) { live->setValueNotifyingHost (on ? 1.0f : 0.0f); }
    bool isLive() const { return p->apvts.getRawParameterValue ("astro_live")->load() > 0.5f; }

    const std::int64_t start = utcMs (2024, 4, 10);
    std::unique_ptr<MorvanelProcessor> p;
    juce::RangedAudioParameter* live = nullptr;
};
} // namespace

TEST_F (DateSeekTest, ScrubMovesTheSkyByWholeMillisecondsAndLeavesLive)
{
    struct Step
    {
        double days;
        std::int64_t movedMs;
    };
    // A drag of 4 px with Shift (4/144 day), one without modifiers (4 x 0.25 day), a wheel notch
    // back with Shift (1.5 day) and with Alt or Ctrl (600 days).
    for (const auto& step : { Step { 4.0 / 144.0, 2400000 }, Step { 1.0, msPerDay }, Step { -1.5, -129600000 },
                              Step { 600.0, 600 * msPerDay } })
    {
        setLive (true);
        const auto before = shown().skyTimeUtcMs;
        DateSeek::scrub (engine(), *live, step.days);
        EXPECT_EQ (shown().skyTimeUtcMs - before, step.movedMs) << step.days;
        EXPECT_FALSE (isLive());
        EXPECT_FALSE (engine().liveFollow.load());
    }

    // A third of a millisecond is truncated towards zero, either way.
    const auto before = shown().skyTimeUtcMs;
    DateSeek::scrub (engine(), *live, 2.5 / 86400000.0);
    DateSeek::scrub (engine(), *live, -1.5 / 86400000.0);
    EXPECT_EQ (shown().skyTimeUtcMs, before + 2 - 1);
}

TEST_F (DateSeekTest, ScrubStaysWithinTheCalendarAndIgnoresNonFiniteSteps)
{
    DateSeek::scrub (engine(), *live, 1.0e12);
    EXPECT_EQ (shown().skyTimeUtcMs, AstroState::latestUtcMs);
    DateSeek::scrub (engine(), *live, -std::numeric_limits<double>::max());
    EXPECT_EQ (shown().skyTimeUtcMs, AstroState::earliestUtcMs);

    setLive (true);
    DateSeek::scrub (engine(), *live, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (shown().skyTimeUtcMs, AstroState::earliestUtcMs);
    EXPECT_TRUE (isLive());
}

TEST_F (DateSeekTest, DraggingABodySeeksTheDateItStoodThere)
{
    const auto text = DateSeek::dragBody (engine(), *live, 0, 0.0, false);
    EXPECT_EQ (text, "Sun leads the sky through time");
    EXPECT_FALSE (isLive());

    // The March equinox of 2024 (PyEphem: 2024-03-20 03:06:22 UTC), within a day.
    EXPECT_LT (std::llabs (shown().skyTimeUtcMs - (utcMs (2024, 3, 20, 3, 6) + 22000)), msPerDay);
    EXPECT_LT (std::abs (AngleMath::signedDifference (shown().naturalLongDeg[0], 0.0)), 0.02);
}

TEST_F (DateSeekTest, TheSeekLooksForTheNaturalPlaceUnderABentBody)
{
    // Mars bent 30 deg ahead: the pointer at 100 deg asks for Mars's natural 70 deg.
    engine().bodyOffsetDeg[4] = 30.0;
    engine().rerenderGeometry();
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 4, 100.0, false), "Mars leads the sky through time");
    const auto s = shown();
    EXPECT_LT (std::abs (AngleMath::signedDifference (s.naturalLongDeg[4], 70.0)), 0.02);
    EXPECT_LT (std::abs (AngleMath::signedDifference (s.eclLongDeg[4], 100.0)), 0.02);
    EXPECT_EQ (engine().bodyOffsetDeg[4].load(), 30.0);
}

TEST_F (DateSeekTest, APlaceTheBodyNeverReachesChangesOnlyTheLiveMode)
{
    // Near the end of the calendar Neptune cannot move 170 deg on any more.
    const auto late = utcMs (3995, 1, 1);
    engine().setSkyTime (late);
    setLive (true);
    const double target = shown().naturalLongDeg[8] + 170.0;

    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 8, target, false),
               "Neptune can never stand there (hold Alt to bend reality)");
    EXPECT_EQ (shown().skyTimeUtcMs, late);
    EXPECT_FALSE (isLive());
}

TEST_F (DateSeekTest, BendingDisplacesTheBodyAndRestoringTakesItBack)
{
    setLive (true);
    const double natural = shown().naturalLongDeg[4];

    // 200 deg ahead of its natural place is 160 deg behind it.
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 4, AngleMath::reduceDegrees (natural + 200.0), true),
               utf8 ("Mars displaced -160\xc2\xb0  (double-click to restore)"));
    EXPECT_NEAR (engine().bodyOffsetDeg[4].load(), -160.0, 1e-9);
    auto s = shown();
    EXPECT_NEAR (AngleMath::signedDifference (s.eclLongDeg[4], natural), -160.0, 1e-9);
    EXPECT_EQ (s.skyTimeUtcMs, start);
    EXPECT_TRUE (isLive());   // bending is no move through time

    // The offset is shown in six significant digits.
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 4, AngleMath::reduceDegrees (natural + 12.3456789), true),
               utf8 ("Mars displaced 12.3457\xc2\xb0  (double-click to restore)"));

    EXPECT_EQ (DateSeek::restoreBody (engine(), 4), "Mars restored to the true sky");
    EXPECT_EQ (engine().bodyOffsetDeg[4].load(), 0.0);
    s = shown();
    EXPECT_EQ (s.eclLongDeg[4], s.naturalLongDeg[4]);

    // A body that was never bent is restored all the same.
    EXPECT_EQ (DateSeek::restoreBody (engine(), 1), "Moon restored to the true sky");
}

TEST_F (DateSeekTest, NoBodyOrNoLongitudeChangesNothing)
{
    setLive (true);
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 9, 10.0, false), "");
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, -1, 10.0, true), "");
    EXPECT_EQ (DateSeek::dragBody (engine(), *live, 2, std::numeric_limits<double>::quiet_NaN(), false), "");
    EXPECT_EQ (DateSeek::restoreBody (engine(), 9), "");
    EXPECT_TRUE (isLive());
    EXPECT_EQ (shown().skyTimeUtcMs, start);
}
