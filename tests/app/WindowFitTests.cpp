// The standalone window within its screen: the editor's limits in a room, and a window whose
// size the window system sets (as an X11 ConfigureNotify does, through the peer's
// handleMovedOrResized) ending inside the screen without a repaint beyond it reaching the peer.

#include "app/WindowFit.h"
#include "tests/params/ParamTestHost.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

constexpr double canvasAspect = 1300.0 / 960.0;
const WindowFit::Limits editorLimits { 910, 672, 2600, 1920, canvasAspect };

// An editor with the instrument's limits and aspect.
struct Editor final : juce::AudioProcessorEditor
{
    explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setResizeLimits (editorLimits.minWidth, editorLimits.minHeight, editorLimits.maxWidth, editorLimits.maxHeight);
        getConstrainer()->setFixedAspectRatio (canvasAspect);
        setSize (1300, 960);
    }
};

// The content as the standalone wrapper lays it out: the editor constrained to the content's
// size, and the content following the editor's.
struct Content final : juce::Component
{
    explicit Content (Editor& e) : editor (e)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }
    void resized() override { editor.setBoundsConstrained (getLocalBounds()); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    Editor& editor;
};

// A window peer without a display that records the repaints asked of it; the window system sets
// its bounds when the test says so.
class Peer final : public juce::ComponentPeer
{
public:
    using juce::ComponentPeer::ComponentPeer;

    // The window system gives the window new bounds, telling nobody first.
    void sizedByWindowSystem (R newBounds)
    {
        bounds = newBounds;
        handleMovedOrResized();
    }

    R largestRepaint;   // the bounds of everything asked for

    void setBounds (const R& newBounds, bool) override
    {
        bounds = newBounds;
        handleMovedOrResized();
    }
    R getBounds() const override { return bounds; }
    void repaint (const R& area) override { largestRepaint = largestRepaint.isEmpty() ? area : largestRepaint.getUnion (area); }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void performAnyPendingRepaintsNow() override {}
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (P p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (P, juce::TextInputTarget&) override {}

private:
    R bounds;
};

// A window with a border and a title bar around the content, kept on one display as the app's
// window keeps itself.
class Window final : public juce::DocumentWindow
{
public:
    Window (Editor& e, const juce::Displays::Display& d)
        : juce::DocumentWindow ("window", juce::Colours::black, juce::DocumentWindow::closeButton, false),
          editor (e), display (d), content (e)
    {
        setResizable (true, false);
        setContentNonOwned (&content, true);
        setTopLeftPosition (149, 106);
        addToDesktop (getDesktopWindowStyleFlags());
        setVisible (true);
    }

    ~Window() override { clearContentComponent(); }

    void resized() override
    {
        if (keeper.keep (&editor, &display))
            juce::DocumentWindow::resized();
    }

    void moved() override
    {
        juce::DocumentWindow::moved();
        keeper.keep (&editor, &display);
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }
    Peer& peer() { return *dynamic_cast<Peer*> (getPeer()); }

    Editor& editor;
    const juce::Displays::Display& display;
    Content content;
    WindowFit::Keeper keeper { *this };
};

juce::Displays::Display displayOf (R total, R user)
{
    juce::Displays::Display d;
    d.totalArea = total;
    d.userArea = user;
    return d;
}

class WindowOnScreen : public ::testing::Test
{
protected:
    ParamTestHost processor;
    Editor editor { processor };
};
} // namespace

TEST (WindowFit, TheEditorsLimitsInARoomKeepTheAspectAndTheMinimumUnderTheMaximum)
{
    struct Case
    {
        const char* name;
        WindowFit::Limits own;
        P room;
        WindowFit::Limits expected;
    };
    const WindowFit::Limits free { 100, 100, 500, 400, 0.0 };
    const Case cases[] {
        { "1600 x 1200 less the frame: the height decides", editorLimits, { 1592, 1166 }, { 910, 672, 1579, 1166, canvasAspect } },
        { "a room larger than the limits", editorLimits, { 4000, 3000 }, editorLimits },
        { "a wide, low room", editorLimits, { 3000, 700 }, { 910, 672, 948, 700, canvasAspect } },
        { "under the minimum: one size", editorLimits, { 800, 600 }, { 800, 591, 800, 591, canvasAspect } },
        { "no aspect", free, { 300, 1000 }, { 100, 100, 300, 400, 0.0 } },
        { "no room at all", editorLimits, { 0, -5 }, { 1, 1, 1, 1, canvasAspect } },
    };
    for (const auto& c : cases)
    {
        const auto got = WindowFit::inRoom (c.own, c.room);
        EXPECT_EQ (got, c.expected) << c.name << ": " << got.minWidth << " x " << got.minHeight << " .. " << got.maxWidth
                                    << " x " << got.maxHeight;
    }
}

TEST_F (WindowOnScreen, ASizeBeyondTheScreenEndsInsideItAtTheAspectAndNeverReachesThePeer)
{
    const auto screen = displayOf ({ 0, 0, 1600, 1200 }, { 0, 0, 1600, 1200 });
    Window window (editor, screen);
    ASSERT_EQ (window.getBounds(), R (149, 106, 1308, 994));

    for (const int side : { 32767, 20000 })
    {
        SCOPED_TRACE (side);
        window.peer().largestRepaint = {};
        window.peer().sizedByWindowSystem ({ 149, 106, side, side });

        // The largest window at the aspect that 1600 x 1200 holds with a 4-pixel border and a
        // 26-pixel title bar, moved inside the screen.
        EXPECT_EQ (window.getBounds(), R (13, 0, 1587, 1200));
        EXPECT_EQ (window.peer().getBounds(), window.getBounds());
        EXPECT_EQ (editor.getBounds().getWidth(), 1579);
        EXPECT_EQ (editor.getBounds().getHeight(), 1166);
        EXPECT_TRUE (R (0, 0, 1600, 1200).contains (window.peer().largestRepaint)) << window.peer().largestRepaint.toString();
    }

    // Back to a size the screen holds: as asked, at the aspect.
    window.peer().sizedByWindowSystem ({ 149, 106, 1308, 994 });
    EXPECT_EQ (window.getBounds(), R (149, 106, 1308, 994));
    EXPECT_EQ (editor.getWidth(), 1300);
}

TEST_F (WindowOnScreen, AWindowCoveringTheScreenIsFilledByTheEditorAndTheAspectReturnsAfterIt)
{
    // A panel takes the bottom 40 pixels: full screen covers it, maximise does not.
    const auto screen = displayOf ({ 0, 0, 1600, 1200 }, { 0, 0, 1600, 1160 });
    Window window (editor, screen);
    for (const auto& covered : { R (0, 0, 1600, 1200), R (0, 0, 1600, 1160) })
    {
        SCOPED_TRACE (covered.toString());
        window.peer().sizedByWindowSystem (covered);
        EXPECT_EQ (window.getBounds(), covered);
        EXPECT_EQ (editor.getBounds(), R (0, 0, covered.getWidth() - 8, covered.getHeight() - 34));
    }

    window.peer().sizedByWindowSystem ({ 149, 106, 1000, 1000 });
    EXPECT_TRUE (screen.userArea.contains (window.getBounds())) << window.getBounds().toString();
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), canvasAspect, 0.002);
    EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), canvasAspect);
}

TEST_F (WindowOnScreen, AScreenSmallerThanTheMinimumStillHoldsTheWindow)
{
    const auto screen = displayOf ({ 0, 0, 800, 600 }, { 0, 0, 800, 600 });
    Window window (editor, screen);
    window.peer().sizedByWindowSystem ({ 10, 10, 1400, 1000 });
    EXPECT_TRUE (R (0, 0, 800, 600).contains (window.getBounds())) << window.getBounds().toString();
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), canvasAspect, 0.003);
    EXPECT_EQ (editor.getBounds(), R (0, 0, 766, 566));   // 566: 600 less the border and the title bar
}
