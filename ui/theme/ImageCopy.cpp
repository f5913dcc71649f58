/*
 * Maps the clip's bounds back into the image through the inverse placement, draws just the crop
 * found there, and supplies the bounded scale at which such images can be cached.
 */
#include "ui/theme/ImageCopy.h"

#include <algorithm>
#include <cmath>

namespace ImageCopy
{
void draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& placement, float opacity)
{
    if (! image.isValid() || placement.isSingularity())
        return;

    const auto reached = g.getClipBounds().toFloat().transformedBy (placement.inverted()).getSmallestIntegerContainer().expanded (2);
    const auto part = reached.getIntersection (image.getBounds());
    if (part.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    // The crop's pixels start again at 0, 0, so a part cut at 100, 40 is first moved by that much
    // and then placed.
    g.drawImageTransformed (image.getClippedImage (part),
                            juce::AffineTransform::translation (static_cast<float> (part.getX()), static_cast<float> (part.getY()))
                                .followedBy (placement));
}

float pixelScale (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Tested before clamping, since a clamp lets NaN through.
    return std::isfinite (scale) ? std::clamp (scale, 0.25f, 8.0f) : 1.0f;
}
} // namespace ImageCopy
