// The chart wheel's gestures as the callbacks report them: scrub steps, body drags with and
// without the bend key, restores, the sun-style click and the caption click.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/MouseEvents.h"

#include "ui/world/SkyWheel.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace
{
using Mods = juce::ModifierKeys;

class SkyWheelGestures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wheel.setSize (400, 400);   // m = 400, centre (200, 200), body ring 142 px
        for (auto& l : wheel.state.eclLongDeg)
            l = 200.0;
        wheel.state.eclLongDeg[4] = 90.0;   // Mars at the top: (200, 58)
        wheel.state.skyTimeUtcMs = 1710903982000;
        ImageProbe::paint (400, 400, [this] (juce::Graphics& g) { wheel.paint (g); });   // places the caption

        wheel.onScrub = [this] (double days) { scrubs.push_back (days); };
        wheel.onBodyDrag = [this] (int body, double longitude, bool bend) { drags.emplace_back (body, longitude, bend); };
        wheel.onBodyRestore = [this] (int body) { restores.push_back (body); };
        wheel.onCaptionClick = [this] { ++captionClicks; };
    }

    juce::MouseEvent event (juce::Point<float> at, Mods mods = {}, int clicks = 1)
    {
        return MouseEvents::at (wheel, at, mods, clicks, pressedAt);
    }

    void press (juce::Point<float> at, Mods mods = {})
    {
        pressedAt = at;
        wheel.mouseDown (event (at, mods.withFlags (Mods::leftButtonModifier)));
    }
    void drag (juce::Point<float> to, Mods mods = {}) { wheel.mouseDrag (event (to, mods.withFlags (Mods::leftButtonModifier))); }
    void release (juce::Point<float> at, Mods mods = {})
    {
        wheel.mouseUp (event (at, mods));
        pressedAt.reset();
    }

    SkyWheel wheel;
    std::optional<juce::Point<float>> pressedAt;
    std::vector<double> scrubs;
    std::vector<std::tuple<int, double, bool>> drags;
    std::vector<int> restores;
    int captionClicks = 0;
};
} // namespace

TEST_F (SkyWheelGestures, DraggingTheSkyScrubsByTheHorizontalPixels)
{
    struct Case
    {
        Mods mods;
        double daysPerPixel;
    };
    for (const auto& c : { Case { {}, 0.25 }, Case { Mods::shiftModifier, 1.0 / 144.0 }, Case { Mods::altModifier, 4.0 },
                           Case { Mods::commandModifier, 4.0 }, Case { Mods::altModifier | Mods::shiftModifier, 4.0 } })
    {
        scrubs.clear();
        press ({ 100.0f, 300.0f }, c.mods);
        drag ({ 102.0f, 330.0f }, c.mods);   // 2 px right (and 30 down, which does not count)
        drag ({ 102.0f, 310.0f }, c.mods);   // no horizontal move: nothing
        drag ({ 98.0f, 310.0f }, c.mods);    // 4 px back
        release ({ 98.0f, 310.0f }, c.mods);
        ASSERT_EQ (scrubs.size(), 2u);
        EXPECT_DOUBLE_EQ (scrubs[0], 2 * c.daysPerPixel);
        EXPECT_DOUBLE_EQ (scrubs[1], -4 * c.daysPerPixel);
    }
    EXPECT_TRUE (drags.empty());
    EXPECT_EQ (wheel.sunStyle, 1);

    // A drag of 4 px with Shift is 40 minutes; without modifiers one day.
    scrubs.clear();
    press ({ 100.0f, 300.0f }, Mods::shiftModifier);
    drag ({ 104.0f, 300.0f }, Mods::shiftModifier);
    press ({ 100.0f, 300.0f });
    drag ({ 104.0f, 300.0f });
    ASSERT_EQ (scrubs.size(), 2u);
    EXPECT_NEAR (scrubs[0] * 1440.0, 40.0, 1e-9);
    EXPECT_DOUBLE_EQ (scrubs[1], 1.0);
}

TEST_F (SkyWheelGestures, DraggingABodyReportsThePointersLongitudeOnEveryMove)
{
    press ({ 203.0f, 60.0f });   // 3.6 px from Mars
    EXPECT_EQ (wheel.dragBody, 4);
    drag ({ 201.0f, 59.0f });                        // within the click slop: reported all the same
    drag ({ 60.0f, 200.0f });                        // left: 0 deg
    drag ({ 300.0f, 300.0f }, Mods::altModifier);    // lower right: 225 deg, bent
    drag ({ 100.0f, 300.0f });                       // lower left: 315 deg
    release ({ 100.0f, 300.0f });
    EXPECT_EQ (wheel.dragBody, -1);

    ASSERT_EQ (drags.size(), 4u);
    const double expected[] { 180.0 - std::atan2 (141.0, 1.0) * 180.0 / juce::MathConstants<double>::pi, 0.0, 225.0, 315.0 };
    const bool bent[] { false, false, true, false };
    for (size_t i = 0; i < drags.size(); ++i)
    {
        EXPECT_EQ (std::get<0> (drags[i]), 4);
        EXPECT_NEAR (std::get<1> (drags[i]), expected[i], 1e-9) << i;
        EXPECT_EQ (std::get<2> (drags[i]), bent[i]) << i;
        EXPECT_GE (std::get<1> (drags[i]), 0.0);
        EXPECT_LT (std::get<1> (drags[i]), 360.0);
    }
    EXPECT_TRUE (scrubs.empty());
}

TEST_F (SkyWheelGestures, ClicksNearTheCentreStepTheSunStyle)
{
    wheel.advance();
    ASSERT_TRUE (wheel.plasma.isValid());

    // Within 0.1 m (40 px) of the centre and moving no more than 3 px: 1, 2, 3, 0, 1.
    for (const int expected : { 2, 3, 0, 1 })
    {
        press ({ 220.0f, 230.0f });
        drag ({ 222.0f, 232.0f });
        release ({ 222.0f, 232.0f });
        EXPECT_EQ (wheel.sunStyle, expected);
        EXPECT_FALSE (wheel.plasma.isValid());
        EXPECT_EQ (wheel.plasmaTick, 0);
        wheel.advance();
    }
    EXPECT_EQ (scrubs.size(), 4u);   // the small drags scrubbed, as drags on the sky do

    // Farther out, a press that wandered, or a click on a body: no change.
    press ({ 200.0f, 245.0f });
    release ({ 200.0f, 245.0f });
    press ({ 200.0f, 200.0f });
    drag ({ 200.0f, 204.0f });
    release ({ 200.0f, 200.0f });
    press ({ 200.0f, 58.0f });
    release ({ 200.0f, 58.0f });
    EXPECT_EQ (wheel.sunStyle, 1);
    EXPECT_TRUE (wheel.plasma.isValid());
}

TEST_F (SkyWheelGestures, DoubleClickOnABodyRestoresIt)
{
    wheel.mouseDoubleClick (event ({ 200.0f, 62.0f }, {}, 2));
    wheel.mouseDoubleClick (event ({ 300.0f, 62.0f }, {}, 2));   // empty sky
    EXPECT_EQ (restores, std::vector<int> { 4 });
}

TEST_F (SkyWheelGestures, TheCaptionIsClickedNotDragged)
{
    // The caption sits below the centre at cy + 0.2604 m.
    const auto caption = wheel.captionBounds.toFloat();
    ASSERT_FALSE (caption.isEmpty());
    EXPECT_EQ (wheel.captionBounds.getY(), (int) (200.0f + 0.2604f * 400.0f) - 5);
    EXPECT_NEAR (caption.getCentreX(), 200.0f, 1.0f);

    press (caption.getCentre());
    EXPECT_TRUE (wheel.downOnCaption);
    EXPECT_EQ (wheel.dragBody, -1);
    release (caption.getCentre() + juce::Point<float> (2.0f, 1.0f));
    EXPECT_EQ (captionClicks, 1);
    EXPECT_FALSE (wheel.downOnCaption);

    // Dragged off and back, released outside, or moved more than 3 px: no click, no scrub.
    press (caption.getCentre());
    drag (caption.getCentre() + juce::Point<float> (40.0f, 0.0f));
    release (caption.getCentre());
    press (caption.getCentre());
    release (caption.getBottomRight() + juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (captionClicks, 1);
    EXPECT_TRUE (scrubs.empty());
    EXPECT_EQ (wheel.sunStyle, 1);
}

TEST_F (SkyWheelGestures, TheMouseWheelScrubsInLargerSteps)
{
    const auto turn = [this] (float dy, Mods mods)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = dy;
        wheel.mouseWheelMove (event ({ 100.0f, 100.0f }, mods), details);
    };
    turn (0.5f, {});
    turn (-0.5f, Mods::shiftModifier);
    turn (0.25f, Mods::altModifier);
    turn (0.25f, Mods::commandModifier);
    turn (0.0f, {});
    ASSERT_EQ (scrubs.size(), 4u);
    EXPECT_DOUBLE_EQ (scrubs[0], 15.0);
    EXPECT_DOUBLE_EQ (scrubs[1], -0.75);
    EXPECT_DOUBLE_EQ (scrubs[2], 150.0);
    EXPECT_DOUBLE_EQ (scrubs[3], 150.0);
}
