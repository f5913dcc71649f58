// The chart wheel's gestures on the sky panel: from the mouse on the wheel to the sky engine, the
// LIVE parameter, the wheel's data and the status line.

#include "tests/ui/MouseEvents.h"
#include "tests/ui/world/SkyPanelRig.h"

#include "sky/AngleMath.h"
#include "sky/SkyTime.h"

namespace
{
using Mods = juce::ModifierKeys;

class SkyPanelWheelTest : public SkyPanelTest
{
protected:
    void SetUp() override
    {
        SkyPanelTest::SetUp();
        engine().setSkyTime (april2024);
        panel->refreshSky();
        setLive (true);
    }

    SkyWheel& wheel() { return panel->wheel; }

    // A press on the wheel at a point, drags through the others and a release at the last.
    void gesture (std::initializer_list<juce::Point<float>> points, Mods mods = {})
    {
        const auto first = *points.begin();
        const auto held = mods.withFlags (Mods::leftButtonModifier);
        wheel().mouseDown (MouseEvents::at (wheel(), first, held));
        for (auto p : points)
            wheel().mouseDrag (MouseEvents::at (wheel(), p, held, 1, first));
        wheel().mouseUp (MouseEvents::at (wheel(), *(points.end() - 1), mods, 1, first));
    }

    // The point of a longitude on the wheel's body ring.
    juce::Point<float> ringPoint (double longitude)
    {
        const float m = (float) std::min (wheel().getWidth(), wheel().getHeight());
        const double theta = (180.0 - longitude) * AngleMath::degToRad;
        return { wheel().getWidth() / 2.0f + 0.355f * m * (float) std::cos (theta),
                 wheel().getHeight() / 2.0f - 0.355f * m * (float) std::sin (theta) };
    }

    juce::Point<float> bodyPoint (int body) { return wheel().bodyPos (body, 0.355f * (float) wheel().getWidth()); }

    static constexpr std::int64_t april2024 = 1712707200000;   // 2024-04-10 00:00 UTC
};
} // namespace

TEST_F (SkyPanelWheelTest, DraggingTheSkyMovesTimeAndLeavesLive)
{
    // Six hours a pixel: 4 px to the right is a day on.
    const auto start = juce::Point<float> (20.0f, 20.0f);
    gesture ({ start, start + juce::Point<float> (4.0f, 0.0f) });
    EXPECT_EQ (skyTime(), april2024 + SkyTime::msPerDay);
    EXPECT_EQ (wheel().state.skyTimeUtcMs, skyTime());
    EXPECT_FALSE (live());
    EXPECT_TRUE (status().contains ("11 Apr 2024")) << status();
}

TEST_F (SkyPanelWheelTest, DraggingTheSunSeeksTheDateItStoodThere)
{
    gesture ({ bodyPoint (0), ringPoint (30.0), ringPoint (0.0) });
    EXPECT_EQ (status(), "Sun leads the sky through time");
    EXPECT_FALSE (live());
    // The March equinox of 2024 (PyEphem: 2024-03-20 03:06:22 UTC), within a day.
    EXPECT_LT (std::llabs (skyTime() - 1710903982000LL), SkyTime::msPerDay);
    EXPECT_LT (std::abs (AngleMath::signedDifference (wheel().state.eclLongDeg[0], 0.0)), 0.5);
    EXPECT_EQ (wheel().dragBody, -1);
}

TEST_F (SkyPanelWheelTest, AltBendsABodyAndADoubleClickRestoresIt)
{
    const double natural = wheel().state.naturalLongDeg[4];
    const double target = AngleMath::reduceDegrees (natural + 90.0);
    gesture ({ bodyPoint (4), ringPoint (target) }, Mods::altModifier);
    EXPECT_TRUE (status().startsWith ("Mars displaced 9")) << status();
    EXPECT_TRUE (status().endsWith ("  (double-click to restore)")) << status();
    EXPECT_NEAR (wheel().state.bodyOffsetDeg[4], 90.0, 0.5);
    EXPECT_NEAR (AngleMath::signedDifference (wheel().state.eclLongDeg[4], target), 0.0, 1e-6);
    EXPECT_TRUE (live());   // bending is no move through time
    EXPECT_EQ (skyTime(), april2024);
    EXPECT_TRUE (wheel().chartDirty);

    wheel().mouseDoubleClick (MouseEvents::at (wheel(), bodyPoint (4), {}, 2));
    EXPECT_EQ (status(), "Mars restored to the true sky");
    EXPECT_EQ (wheel().state.bodyOffsetDeg[4], 0.0);
    EXPECT_EQ (engine().bodyOffsetDeg[4].load(), 0.0);
}

TEST_F (SkyPanelWheelTest, APlaceABodyNeverReachesIsSaidAndChangesOnlyLive)
{
    // Near the end of the calendar Neptune cannot move 170 deg on any more.
    const auto late = SkyTime::daysFromCivil (3995, 1, 1) * SkyTime::msPerDay;
    engine().setSkyTime (late);
    panel->refreshSky();
    setLive (true);
    const auto target = AngleMath::reduceDegrees (wheel().state.naturalLongDeg[8] + 170.0);
    ASSERT_TRUE (wheel().onBodyDrag != nullptr);
    wheel().onBodyDrag (8, target, false);
    EXPECT_EQ (status(), "Neptune can never stand there (hold Alt to bend reality)");
    EXPECT_EQ (skyTime(), late);
    EXPECT_FALSE (live());
}
