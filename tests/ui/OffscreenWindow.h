#pragma once

// A component in a desktop window of its own that needs no display. The window's peer does what
// the platform's repaint manager does, minus the display: it gathers every repaint request into
// a region and paints that region through the software renderer, clipped to it, on a frame timer
// while regions are pending (so a run of the message loop paints after the timers repaint, as a
// real window does) or when asked. It counts the paints and the pixels painted, so tests see
// which regions a tick repaints and the benchmark sees the work of the window at rest. A
// minimised window reports it as the window system would (the peer's isMinimised(), so
// Component::isShowing() is false) and still paints what is requested of it, as a real one does:
// "a minimised window paints nothing" is then a fact about its components.
//
// A pass paints at the window's own origin unless paintPassesAsLinux() was called: then, as the
// Linux peer does, each pass paints into an image the size of the region's bounds that starts at
// the region's top left, copied into the window afterwards. A drawing that depends on where the
// pass's image starts shows it there: a picture drawn scaled without smoothing, whose device
// pixels on a texel's edge take the texel on one side or the other, or (by a few steps of
// anti-aliasing) a large curve, whose flattening into lines is decided in device coordinates.
//
// Regions are in the window's physical pixels: logical window pixels times the pixel scale.
// OnScreen::canBeSeen keeps a window's minimised state for OnScreen::answerLifetimeMs: step
// the clock past that after setMinimised before a timer is expected to see it. [message thread]

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <memory>

class OffscreenWindow
{
public:
    // Puts content into a window of width x height logical pixels, filling it. pixelScale is the
    // display's physical pixels per logical pixel. The window is painted whole as it appears
    // (as the framework asks of a new window on Linux); the counts start from there.
    OffscreenWindow (juce::Component& content, int width, int height, double pixelScale = 1.0)
        : holder (pixelScale), shown (content)
    {
        holder.setSize (width, height);
        holder.addAndMakeVisible (shown);
        shown.setBounds (holder.getLocalBounds());
        holder.setVisible (true);
        holder.addToDesktop (0);
    }

    ~OffscreenWindow()
    {
        holder.removeFromDesktop();
        holder.removeChildComponent (&shown);
    }

    // Paints the pending regions now, as the frame timer would. Returns false when none were.
    bool paintPending() { return windowPeer().paintPending(); }

    // The window as last painted, at the physical scale (ARGB; never-painted pixels are clear).
    const juce::Image& image() const { return windowPeer().pixels; }

    void setMinimised (bool minimised) { windowPeer().setMinimised (minimised); }
    bool isMinimised() const { return windowPeer().isMinimised(); }

    // Every region requested since the last reset, painted or not (physical pixels).
    const juce::RectangleList<int>& requested() const { return windowPeer().requestedSinceReset; }

    // The regions requested and not painted yet.
    const juce::RectangleList<int>& pending() const { return windowPeer().pendingRegion; }

    // Every region painted since the last reset, as one region.
    const juce::RectangleList<int>& painted() const { return windowPeer().paintedSinceReset; }

    // Paint passes since the last reset, and the pixels they painted (a pixel painted twice counts twice).
    int paintCount() const { return windowPeer().paints; }
    juce::int64 paintedArea() const { return windowPeer().pixelsPainted; }

    void resetCounts()
    {
        auto& p = windowPeer();
        p.requestedSinceReset.clear();
        p.paintedSinceReset.clear();
        p.paints = 0;
        p.pixelsPainted = 0;
    }

    // The physical window pixels that an area of a component inside the window covers (the
    // smallest whole-pixel rectangle, through any transforms on the way).
    juce::Rectangle<int> windowAreaOf (const juce::Component& component, juce::Rectangle<int> area) const
    {
        const auto logical = holder.getLocalArea (&component, area.toFloat());
        return (logical * (float) holder.scale).getSmallestIntegerContainer();
    }

    juce::Rectangle<int> windowAreaOf (const juce::Component& component) const
    {
        return windowAreaOf (component, component.getLocalBounds());
    }

    juce::ComponentPeer& peer() { return windowPeer(); }

    // From now on, each pass paints into an image of its own that starts at the region's top left.
    void paintPassesAsLinux() { windowPeer().asLinux = true; }

private:
    class Peer final : public juce::ComponentPeer,
                       private juce::Timer
    {
    public:
        Peer (juce::Component& window, int styleWanted, double pixelScale)
            : juce::ComponentPeer (window, styleWanted), scale (pixelScale)
        {
        }

        ~Peer() override { stopTimer(); }

        bool paintPending()
        {
            if (pendingRegion.isEmpty())
                return false;

            const auto region = pendingRegion;
            pendingRegion.clear();
            for (const auto& r : region)
                pixelsPainted += (juce::int64) r.getWidth() * r.getHeight();
            paintedSinceReset.add (region);
            ++paints;

            if (asLinux)
            {
                paintAsLinux (region);
                return true;
            }
            for (const auto& r : region)
                pixels.clear (r);   // the window is semi-transparent: each pass starts clear
            juce::LowLevelGraphicsSoftwareRenderer context (pixels, {}, region);
            context.addTransform (juce::AffineTransform::scale ((float) scale));
            handlePaint (context);
            return true;
        }

        // The region painted into a clear image of its bounds, then copied into the window.
        void paintAsLinux (const juce::RectangleList<int>& region)
        {
            const auto total = region.getBounds();
            juce::Image pass (juce::Image::ARGB, total.getWidth(), total.getHeight(), true);
            auto inPass = region;
            inPass.offsetAll (-total.getX(), -total.getY());
            {
                juce::LowLevelGraphicsSoftwareRenderer context (pass, -total.getPosition(), inPass);
                context.addTransform (juce::AffineTransform::scale ((float) scale));
                handlePaint (context);
            }
            const juce::Image::BitmapData from (pass, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (pixels, juce::Image::BitmapData::writeOnly);
            for (const auto& r : region)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX() - total.getX(), y - total.getY()),
                                 (size_t) r.getWidth() * (size_t) to.pixelStride);
        }

        // The image is sized to the bounds at the physical scale; a new size exposes it all.
        void setBounds (const juce::Rectangle<int>& newBounds, bool isNowFullScreen) override
        {
            const auto corrected = newBounds.withSize (juce::jmax (1, newBounds.getWidth()), juce::jmax (1, newBounds.getHeight()));
            if (corrected == bounds && isNowFullScreen == fullScreen)
                return;
            const bool resized = corrected.getWidth() != bounds.getWidth() || corrected.getHeight() != bounds.getHeight();
            bounds = corrected;
            fullScreen = isNowFullScreen;
            if (resized)
            {
                pixels = juce::Image (juce::Image::ARGB, physical (bounds.getWidth()), physical (bounds.getHeight()), true);
                pendingRegion.clear();
                expose();
            }
            handleMovedOrResized();
        }

        juce::Rectangle<int> getBounds() const override { return bounds; }
        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        double getPlatformScaleFactor() const noexcept override { return scale; }

        void setMinimised (bool shouldBeMinimised) override
        {
            if (shouldBeMinimised == minimised)
                return;
            minimised = shouldBeMinimised;
            // As the X11 peer does: the window mapped again is brought to the front, then exposed.
            if (! minimised)
            {
                handleBroughtToFront();
                expose();
            }
        }

        bool isMinimised() const override { return minimised; }

        void repaint (const juce::Rectangle<int>& area) override
        {
            const auto inWindow = (area.toFloat() * (float) scale).getSmallestIntegerContainer().getIntersection (pixels.getBounds());
            if (inWindow.isEmpty())
                return;
            pendingRegion.add (inWindow);
            requestedSinceReset.add (inWindow);
            if (! isTimerRunning())
                startTimer (frameMs);
        }

        void performAnyPendingRepaintsNow() override { paintPending(); }

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setFullScreen (bool shouldBeFullScreen) override { fullScreen = shouldBeFullScreen; }
        bool isFullScreen() const override { return fullScreen; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> localPos, bool) const override { return bounds.withZeroOrigin().contains (localPos); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool takeKeyboardFocus) override
        {
            if (takeKeyboardFocus)
                grabFocus();
        }
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return focused; }
        void grabFocus() override
        {
            if (focused)
                return;
            focused = true;
            handleFocusGain();
        }
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        const double scale;
        bool asLinux = false;
        juce::Image pixels { juce::Image::ARGB, 1, 1, true };
        juce::RectangleList<int> pendingRegion, requestedSinceReset, paintedSinceReset;
        int paints = 0;
        juce::int64 pixelsPainted = 0;

    private:
        // The display's frame period: pending regions are painted at most this often.
        static constexpr int frameMs = 16;

        int physical (int logical) const { return juce::jmax (1, (int) std::ceil (logical * scale)); }

        // What the window system's expose of the whole window asks for.
        void expose() { repaint (bounds.withZeroOrigin()); }

        void timerCallback() override
        {
            paintPending();
            if (pendingRegion.isEmpty())
                stopTimer();
        }

        juce::Rectangle<int> bounds;
        bool minimised = false, fullScreen = false, focused = false;
    };

    class Holder final : public juce::Component
    {
    public:
        explicit Holder (double pixelScale) : scale (pixelScale) {}

        juce::ComponentPeer* createNewPeer (int styleWanted, void*) override
        {
            return new Peer (*this, styleWanted, scale);
        }

        const double scale;
    };

    Peer& windowPeer() const
    {
        auto* p = dynamic_cast<Peer*> (holder.getPeer());
        jassert (p != nullptr);
        return *p;
    }

    Holder holder;
    juce::Component& shown;
};
