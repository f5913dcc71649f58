// The wheel's gestures. The wheel only recognises them and reports them through its callbacks:
// a horizontal drag on the sky or the mouse wheel scrubs time, a drag on a body seeks its date
// (with Option/Alt: bends it), a double-click on a body restores it, a click near the centre
// changes the look of the sun and a click on the date caption opens the date editor.

#include "ui/world/SkyWheel.h"

#include "sky/AngleMath.h"
#include "ui/world/SkyWheelGeometry.h"

#include <cmath>

using namespace SkyWheelGeometry;

namespace
{
// A press that wanders no farther than this is still a click.
constexpr float clickSlop = 3.0f;

// Scrub steps: days per pixel of a drag, and per unit of the framework's wheel delta.
constexpr double dragDaysPerPixel = 0.25, dragDaysPerPixelFine = 1.0 / 144.0, dragDaysPerPixelCoarse = 4.0;
constexpr double wheelDays = 30.0, wheelDaysFine = 1.5, wheelDaysCoarse = 600.0;

bool coarse (const juce::ModifierKeys& mods)
{
    return mods.isAltDown() || mods.isCommandDown();
}
} // namespace

void SkyWheel::mouseDown (const juce::MouseEvent& e)
{
    lastDragX = e.x;
    downPos = e.position;
    dragMoved = false;
    downOnCaption = captionBounds.contains (e.getPosition());
    dragBody = downOnCaption ? -1 : bodyAt (e.position);
}

void SkyWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position.getDistanceFrom (downPos) > clickSlop)
        dragMoved = true;

    if (downOnCaption)
        return;

    if (dragBody >= 0)
    {
        // The pointer's longitude: the reverse of the wheel's placing of longitudes.
        const auto f = frameOf (*this);
        const auto p = e.position.toDouble();
        const double angle = std::atan2 (-(p.y - f.cy), p.x - f.cx) * AngleMath::radToDeg;
        const double longitude = AngleMath::reduceDegrees (180.0 - angle);
        if (onBodyDrag)
            onBodyDrag (dragBody, longitude, e.mods.isAltDown());
        return;
    }

    const int dx = e.x - lastDragX;
    lastDragX = e.x;
    if (dx == 0)
        return;
    const double perPixel = coarse (e.mods) ? dragDaysPerPixelCoarse
                            : e.mods.isShiftDown() ? dragDaysPerPixelFine
                                                   : dragDaysPerPixel;
    if (onScrub)
        onScrub (dx * perPixel);
}

void SkyWheel::mouseUp (const juce::MouseEvent& e)
{
    if (downOnCaption)
    {
        downOnCaption = false;
        if (! dragMoved && captionBounds.contains (e.getPosition()) && onCaptionClick)
            onCaptionClick();
        return;
    }

    const auto f = frameOf (*this);
    if (! dragMoved && dragBody < 0 && e.position.getDistanceFrom ({ f.cx, f.cy }) < 0.1f * f.m)
    {
        // A click on the sun changes its look; the next tick renders the new plasma.
        sunStyle = (sunStyle + 1) % 4;
        plasma = {};
        plasmaTick = 0;
        repaint();
    }
    dragBody = -1;
}

void SkyWheel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int body = bodyAt (e.position);
    if (body >= 0 && onBodyRestore)
        onBodyRestore (body);
}

void SkyWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double dy = wheel.deltaY;
    if (dy == 0.0 || ! std::isfinite (dy))
        return;
    const double days = coarse (e.mods) ? wheelDaysCoarse : e.mods.isShiftDown() ? wheelDaysFine : wheelDays;
    if (onScrub)
        onScrub (dy * days);
}
