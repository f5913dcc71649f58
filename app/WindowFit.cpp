#include "app/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace WindowFit
{
juce::Point<int> largestWithin (juce::Point<int> room, double aspect)
{
    room = { std::max (1, room.x), std::max (1, room.y) };
    if (! (aspect > 0.0) || ! std::isfinite (aspect))
        return room;

    // The full height when the width it asks for fits, else the full width.
    const auto widthForHeight = std::llround (room.y * aspect);
    if (widthForHeight <= room.x)
        return { (int) std::max (1LL, widthForHeight), room.y };
    return { room.x, (int) std::clamp (std::llround (room.x / aspect), 1LL, (long long) room.y) };
}

Limits inRoom (const Limits& own, juce::Point<int> room)
{
    const auto most = largestWithin ({ std::min (own.maxWidth, room.x), std::min (own.maxHeight, room.y) }, own.aspect);
    return { std::min (own.minWidth, most.x), std::min (own.minHeight, most.y), most.x, most.y, own.aspect };
}

bool coversDisplay (juce::Rectangle<int> window, const juce::Displays::Display& display)
{
    return window == display.totalArea || window == display.userArea;
}

//==============================================================================================
RepaintBound::RepaintBound (juce::Component& w) : window (w) {}

void RepaintBound::paint (juce::Graphics& g)
{
    // Only a window painted inside another component asks this; it paints as it would without.
    window.paintEntireComponent (g, false);
}

bool RepaintBound::invalidateAll()
{
    return invalidate (window.getLocalBounds());
}

bool RepaintBound::invalidate (const juce::Rectangle<int>& area)
{
    auto* peer = window.getPeer();
    if (area.isEmpty() || peer == nullptr || window.getWidth() <= 0 || window.getHeight() <= 0)
        return false;

    // As Component::internalRepaintUnchecked hands a window's repaint to its peer: scaled by the
    // peer's size over the window's. Cut after that: while the window takes a new size, it has it
    // before its peer does, and the ratio of the two may be anything.
    const auto peerBounds = peer->getBounds();
    const auto scaled = area * juce::Point<float> ((float) peerBounds.getWidth() / (float) window.getWidth(),
                                                   (float) peerBounds.getHeight() / (float) window.getHeight());
    const auto asked = window.isTransformed() ? scaled.transformedBy (window.getTransform()) : scaled;
    const auto cut = reach.isEmpty() ? asked : asked.getIntersection (reach);
    if (! cut.isEmpty())
        peer->repaint (cut);
    return false;
}

//==============================================================================================
Keeper::Keeper (juce::ResizableWindow& w) : window (w)
{
    bound = new RepaintBound (window);
    window.setCachedComponentImage (bound);
}

juce::Point<int> Keeper::frameAround (const juce::Component& editor)
{
    const auto border = window.getContentComponentBorder();
    juce::Point<int> frame (border.getLeftAndRight(), border.getTopAndBottom());
    if (const auto* content = window.getContentComponent(); content != nullptr && content != &editor)
        frame += juce::Point<int> (std::max (0, content->getWidth() - editor.getWidth()),
                                   std::max (0, content->getHeight() - editor.getHeight()));
    return frame;
}

bool Keeper::keep (juce::AudioProcessorEditor* editor, const juce::Displays::Display* display)
{
    if (display == nullptr)
        return true;

    // No window on this display is larger than its whole area.
    bound->setReach (display->totalArea.withZeroOrigin());

    auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (constrainer == nullptr)
        return true;
    if (lastEditor.getComponent() != editor)
    {
        lastEditor = editor;
        own = { constrainer->getMinimumWidth(), constrainer->getMinimumHeight(), constrainer->getMaximumWidth(),
                constrainer->getMaximumHeight(), constrainer->getFixedAspectRatio() };
    }

    const auto frame = frameAround (*editor);
    const auto userArea = display->userArea;
    const auto limits = inRoom (own, juce::Point<int> (userArea.getWidth(), userArea.getHeight()) - frame);
    const auto bounds = window.getBounds();

    if (window.isFullScreen() || coversDisplay (bounds, *display))
    {
        // Letterboxed: the editor takes the whole window, whose size is the window system's.
        constrainer->setFixedAspectRatio (0.0);
        constrainer->setSizeLimits (limits.minWidth, limits.minHeight, std::max (limits.minWidth, bounds.getWidth() - frame.x),
                                    std::max (limits.minHeight, bounds.getHeight() - frame.y));
        return true;
    }

    constrainer->setFixedAspectRatio (own.aspect);
    constrainer->setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    if (bounds.getWidth() <= userArea.getWidth() && bounds.getHeight() <= userArea.getHeight())
        return true;

    // Larger than the screen holds: the largest window that fits, moved inside the user area.
    window.setBounds (bounds.withSize (limits.maxWidth + frame.x, limits.maxHeight + frame.y).constrainedWithin (userArea));
    return false;
}
} // namespace WindowFit
