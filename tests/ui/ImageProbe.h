#pragma once

// Drawing into images and reading them back, for the tests of the window's components.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace ImageProbe
{
// Runs a paint routine on a fresh ARGB image cleared to transparent black.
inline juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& routine)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    routine (g);
    return image;
}

// A component and its children as they paint, over transparent black.
inline juce::Image render (juce::Component& component)
{
    return paint (component.getWidth(), component.getHeight(),
                  [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

// Opacity of one pixel, 0..1.
inline float alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getFloatAlpha();
}

// Mean opacity over the pixels of an area.
inline float coverage (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0f;
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += alphaAt (image, x, y);
    return static_cast<float> (sum / area.getWidth() / area.getHeight());
}

// True when the red, green and blue bytes differ by at most tolerance each (alpha ignored).
inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Pixels of the area whose opacity is above minAlpha and whose colour is near the given one.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance,
                      float minAlpha = 0.5f)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getFloatAlpha() > minAlpha && near (p, colour, tolerance))
                ++n;
    return n;
}

// The smallest largest-channel distance from the colour among the opaque-enough pixels of the
// area (255 when there are none): how close the nearest pixel comes to that colour.
inline int closestTo (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float minAlpha = 0.5f)
{
    area = area.getIntersection (image.getBounds());
    int best = 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getFloatAlpha() > minAlpha)
                best = std::min (best, std::max ({ std::abs (p.getRed() - colour.getRed()),
                                                   std::abs (p.getGreen() - colour.getGreen()),
                                                   std::abs (p.getBlue() - colour.getBlue()) }));
    return best;
}

// Pixels of the area that are not near the colour (for marks drawn over an opaque ground).
inline int countAway (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground, int tolerance)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), ground, tolerance))
                ++n;
    return n;
}

// Pixels whose ARGB bytes differ by more than tolerance between two images of one size.
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 8)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getAlpha() - q.getAlpha()) > tolerance || ! near (p, q, tolerance))
                ++n;
        }
    return n;
}

// Saves an image as a PNG for people to look at: into $VELQUORIN_E2E_ARTIFACTS when it is set,
// else into e2e-artifacts of the build folder that holds the test program. Returns the file, or
// a null file when it could not be written.
inline juce::File saveArtifact (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("VELQUORIN_E2E_ARTIFACTS", {}));
    if (folder == juce::File())
    {
        auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        while (dir.getParentDirectory() != dir && ! dir.getChildFile ("CMakeCache.txt").existsAsFile())
            dir = dir.getParentDirectory();
        folder = dir.getChildFile ("e2e-artifacts");
    }
    if (! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

// Leftmost and rightmost columns of the area holding a pixel above minAlpha; -1 when none.
inline std::pair<int, int> inkedColumns (const juce::Image& image, juce::Rectangle<int> area, float minAlpha = 0.1f)
{
    area = area.getIntersection (image.getBounds());
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (alphaAt (image, x, y) > minAlpha)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}
} // namespace ImageProbe
