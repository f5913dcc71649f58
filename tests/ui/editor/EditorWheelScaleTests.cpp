// The sky wheel in the window at the canvas's scales: a planet dragged around the wheel, with the
// ticks repainting what moved and the window painting each batch as the Linux peer does, leaves
// the picture one full paint of the window gives.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/MouseEvents.h"
#include "tests/ui/OffscreenWindow.h"
#include "tests/ui/editor/EditorFixture.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

// 2024-04-10 00:00 UTC.
constexpr std::int64_t april2024 = 1712707200000;

// The standalone window's own frame around the editor: a 4-pixel border and a 26-pixel title bar.
constexpr int border = 4, titleBar = 26;

// The editor where the standalone window puts it, in a window of the editor's size plus the frame.
class Framed : public juce::Component
{
public:
    Framed (juce::Component& editor, int width, int height) : shown (editor)
    {
        setSize (width + 2 * border, height + 2 * border + titleBar);
        addAndMakeVisible (shown);
        shown.setBounds (border, border + titleBar, width, height);
    }

    ~Framed() override { removeChildComponent (&shown); }

private:
    juce::Component& shown;
};

// The pixels of the disc inscribed in the square that differ by more than a few steps in a
// channel. (The orrery's knobs stand in the corners of the wheel's square.)
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> square)
{
    const auto centre = square.toFloat().getCentre();
    const float radius = (float) square.getWidth() / 2.0f;
    int count = 0;
    for (int y = square.getY(); y < square.getBottom(); ++y)
        for (int x = square.getX(); x < square.getRight(); ++x)
        {
            if (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) > radius)
                continue;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (! ImageProbe::near (p, q, 3) || std::abs (p.getAlpha() - q.getAlpha()) > 3)
                ++count;
        }
    return count;
}
} // namespace

TEST_F (EditorTest, ADraggedPlanetRepaintedPieceByPieceLeavesWhatAFullPaintShowsAtEveryScale)
{
    struct View
    {
        const char* name;
        bool orrery;
    };
    for (const double scale : { 0.7, 0.85, 1.23, 1.5 })
        for (const auto& view : { View { "grid", false }, View { "orrery", true } })
        {
            SCOPED_TRACE (juce::String (view.name) + " at " + juce::String (scale));
            state().setProperty ("orreryView", view.orrery, nullptr);
            state().setProperty ("nightTheme", false, nullptr);
            auto& e = build();
            e.setPage (0);
            const int width = (int) std::lround (MorvanelEditor::canvasWidth * scale);
            const int height = (int) std::lround (MorvanelEditor::canvasHeight * scale);
            Framed frame (e, width, height);
            OffscreenWindow window (frame, frame.getWidth(), frame.getHeight());
            window.paintPassesAsLinux();

            processor->astroEngine.setSkyTime (april2024);
            e.astroPanel.refreshSky();
            auto& wheel = e.astroPanel.wheel;
            window.paintPending();
            window.resetCounts();

            // The Sun taken along the body ring, a tick's repaint after each step and a paint of
            // what they asked for, then let go.
            const auto centre = wheel.getLocalBounds().toFloat().getCentre();
            const auto sun = wheel.bodyPos (0, 0.355f * (float) std::min (wheel.getWidth(), wheel.getHeight()));
            const auto along = [&] (float turn) { return centre + (sun - centre).rotatedAboutOrigin (turn); };
            const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            wheel.mouseDown (MouseEvents::at (wheel, sun, held));
            for (int step = 1; step <= 6; ++step)
            {
                wheel.mouseDrag (MouseEvents::at (wheel, along (0.15f * (float) step), held, 1, sun));
                for (int tick = 0; tick < 4; ++tick)
                {
                    // Each box the wheel names reaches the window as at least every physical pixel it touches.
                    for (const auto& box : wheel.advance())
                    {
                        wheel.repaint (box);
                        EXPECT_TRUE (window.requested().containsRectangle (window.windowAreaOf (wheel, box))) << box.toString();
                    }
                    window.paintPending();
                }
            }
            wheel.mouseUp (MouseEvents::at (wheel, along (0.9f), {}, 1, sun));
            window.paintPending();
            ASSERT_GT (window.paintCount(), 6);
            EXPECT_NE (wheel.state.skyTimeUtcMs, april2024);   // the drag moved the sky
            const auto pieces = window.image().createCopy();
            frame.repaint();
            window.paintPending();
            EXPECT_EQ (differingPixels (pieces, window.image(), window.windowAreaOf (wheel)), 0);
            editor.reset();
        }
}
