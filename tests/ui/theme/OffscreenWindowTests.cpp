// The display-less window of the repaint tests: what a repaint asks for is what gets painted, at
// the window's pixel scale and through a parent's transform, on the message loop as a real window
// paints; a minimised window is not showing and comes back whole.

#include "tests/common/TestEnvironment.h"
#include "tests/ui/OffscreenWindow.h"

#include <gtest/gtest.h>

namespace
{
struct Filled : juce::Component
{
    explicit Filled (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

// A plain root holding a canvas that may be scaled into it, with one small child on the canvas.
struct Scene : juce::Component
{
    Scene()
    {
        addAndMakeVisible (canvas);
        canvas.addAndMakeVisible (child);
        canvas.setBounds (0, 0, 200, 100);
        child.setBounds (10, 20, 30, 40);
    }

    Filled canvas { juce::Colours::black }, child { juce::Colours::red };
};

juce::int64 areaOf (const juce::RectangleList<int>& region)
{
    juce::int64 sum = 0;
    for (const auto& r : region)
        sum += (juce::int64) r.getWidth() * r.getHeight();
    return sum;
}
} // namespace

TEST (OffscreenWindow, aChildsRepaintPaintsJustItsPixelsOnTheMessageLoop)
{
    struct Case
    {
        float canvasScale;
        double pixelScale;
    };
    for (const auto c : { Case { 1.0f, 1.0 }, Case { 1.25f, 1.0 }, Case { 1.0f, 2.0 }, Case { 1.5f, 1.5 } })
    {
        SCOPED_TRACE (juce::String (c.canvasScale) + " canvas scale, " + juce::String (c.pixelScale) + " pixel scale");
        Scene scene;
        scene.canvas.setTransform (juce::AffineTransform::scale (c.canvasScale));
        OffscreenWindow window (scene, 300, 200, c.pixelScale);
        ASSERT_EQ (window.image().getWidth(), (int) (300 * c.pixelScale));

        // The window is painted whole as it appears.
        EXPECT_EQ (window.paintCount(), 1);
        EXPECT_EQ (window.paintedArea(), (juce::int64) window.image().getWidth() * window.image().getHeight());
        window.resetCounts();

        scene.child.repaint();
        const auto childArea = window.windowAreaOf (scene.child);
        EXPECT_EQ (window.requested().getBounds(), childArea);
        EXPECT_EQ (window.paintCount(), 0) << "painted before the message loop ran";

        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.pending().isEmpty(); }, 5000));
        EXPECT_EQ (window.paintCount(), 1);
        EXPECT_EQ (window.paintedArea(), areaOf (window.requested()));
        EXPECT_EQ (window.painted().getBounds(), childArea);
        const auto middle = childArea.getCentre();
        EXPECT_EQ (window.image().getPixelAt (middle.x, middle.y), juce::Colour (juce::Colours::red));

        // Nothing asked, nothing painted.
        pumpMessages (60);
        EXPECT_EQ (window.paintCount(), 1);
    }
}

TEST (OffscreenWindow, aMinimisedWindowIsNotShowingAndComesBackWhole)
{
    Scene scene;
    OffscreenWindow window (scene, 300, 200);
    window.resetCounts();

    window.setMinimised (true);
    EXPECT_TRUE (window.isMinimised());
    EXPECT_FALSE (scene.child.isShowing());
    EXPECT_FALSE (window.paintPending());

    window.setMinimised (false);
    EXPECT_TRUE (scene.child.isShowing());
    EXPECT_TRUE (window.paintPending());
    EXPECT_EQ (window.painted().getBounds(), window.image().getBounds());
}
