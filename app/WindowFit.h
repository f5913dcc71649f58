#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the standalone window within the screen it is on, whatever size the window system or a
// request gives it. [message thread]
//
// The window system may size a window without asking anyone: on X11 a ConfigureNotify reaches
// ComponentPeer::handleMovedOrResized, which takes the new size as it is, asks for a repaint of
// all of it and only then tells the window, whose content asks the editor's constrainer. The
// Linux peer paints through one image the size of the area asked for and keeps it for the next
// paints: a window made 20000 x 20000 for a moment kept 1.6 GB afterwards, and at 32767 x 32767
// that image's byte count (131,068 bytes a line times 32,767 lines) overflowed an int, and the
// paint wrote outside the block it got. So:
// - every repaint the window asks of its peer is cut to the largest window its screen holds,
//   before the peer sees it (RepaintBound);
// - the editor's constrainer gets limits that fit the screen's user area less the window's frame,
//   at the canvas's aspect (the resizer, the wrapper's content layout and the window's own
//   constrainer all ask it), and a window the window system made larger than that gets the
//   largest size that fits, inside the user area;
// - a window that covers its screen (JUCE's full screen, or the display's whole or user area, as
//   a window manager's full screen or maximise makes it) keeps what it was given and the editor
//   fills it, the canvas centred on its shadow: a window of the canvas's aspect would leave the
//   desktop showing beside it, and a window manager holding the window full screen would not let
//   it shrink anyway.
namespace WindowFit
{
// An editor's size limits and the aspect (width / height) its constrainer keeps, 0 for none.
struct Limits
{
    int minWidth = 1, minHeight = 1, maxWidth = 1, maxHeight = 1;
    double aspect = 0.0;

    bool operator== (const Limits&) const = default;
};

// The largest size of the aspect within the room, at least 1 x 1 (the room itself for no aspect).
juce::Point<int> largestWithin (juce::Point<int> room, double aspect);

// An editor's limits in a room: its maximum cut down to the room at its aspect, its minimum never
// above that maximum.
Limits inRoom (const Limits& own, juce::Point<int> room);

// Whether a window of these bounds covers the display, as a full-screen or maximised one does.
bool coversDisplay (juce::Rectangle<int> window, const juce::Displays::Display&);

// Cuts every repaint a window asks of its peer to an area of the window (its reach), then asks the
// peer itself. Installed as the window's CachedComponentImage, which JUCE asks before each repaint
// of the window reaches the peer (every child's repaint goes through its window's); the window
// paints as ever, directly.
class RepaintBound final : public juce::CachedComponentImage
{
public:
    explicit RepaintBound (juce::Component& window);

    // The part of the window repaints may reach, in its own coordinates; empty (as at first) for
    // the whole window.
    void setReach (juce::Rectangle<int> area) { reach = area; }

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& window;
    juce::Rectangle<int> reach;
};

// Keeps one window that shows an editor within the display it is on. Call keep() from the window's
// resized() and moved(), before the window lays out its content.
class Keeper
{
public:
    // Installs a RepaintBound on the window.
    explicit Keeper (juce::ResizableWindow&);

    // Bounds the window's repaints by the display, sets the editor's limits for it and, when the
    // window is larger than the display's user area allows (and does not cover the display), gives
    // it the largest bounds that fit inside the user area. Returns false when it gave the window
    // new bounds: the layout for those has run already. A null display or editor bounds nothing.
    bool keep (juce::AudioProcessorEditor* editor, const juce::Displays::Display* display);

private:
    // What the window adds around the editor: its border and title bar, and whatever its content
    // shows beside the editor.
    juce::Point<int> frameAround (const juce::Component& editor);

    juce::ResizableWindow& window;
    RepaintBound* bound = nullptr;   // owned by the window
    juce::Component::SafePointer<juce::Component> lastEditor;
    Limits own;   // the editor's limits as its constrainer had them when it first came here
};
} // namespace WindowFit
