#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a cached picture into a paint. [message thread]
//
// The renderer makes a coverage table of an image's whole area before cutting it down to the
// clip, one pass per line and per hole in the clip: for a window-sized picture under the few
// small boxes a tick repaints, that costs many times the pixels copied. So only the part of the
// picture the clip's bounds reach (and two pixels round it, for smoothing) is drawn.
namespace ImageCopy
{
// As Graphics::drawImageTransformed at the given opacity (0..1) and the graphics' resampling
// quality: `placement` maps the image's pixels to the paint's coordinates.
void draw (juce::Graphics&, const juce::Image&, const juce::AffineTransform& placement, float opacity = 1.0f);

// The paint's physical pixels per logical pixel (the canvas's scale times the display's), within
// 0.25..8, for a picture cached at the paint's own resolution. Drawn back at 1 / that scale, such a
// picture is copied pixel for pixel (the renderer rounds a near-identity placement to whole pixels).
// One cached at another resolution is resampled: without smoothing, a device pixel that falls on
// a texel's edge takes the texel on one side or the other depending on where the pass's image
// starts, so a part repainted later can differ from the same part painted with the whole.
float pixelScale (juce::Graphics&);
} // namespace ImageCopy
