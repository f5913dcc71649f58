#pragma once

// A picture kept up to date the way the window keeps it: after a change only the area a widget
// names is cleared and painted again. Compared with a fresh picture of the whole widget, it shows
// whether the area named covered everything that changed (ImageProbe::differingPixels).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace RepaintProbe
{
using Painter = std::function<void (juce::Graphics&)>;

// The whole widget painted over a ground colour.
inline juce::Image fresh (int width, int height, juce::Colour ground, const Painter& paint)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (ground);
    paint (g);
    return picture;
}

// Paints the widget again inside the area only, over the ground colour.
inline void repaintArea (juce::Image& picture, const juce::RectangleList<int>& area, juce::Colour ground,
                         const Painter& paint)
{
    if (area.isEmpty())
        return;
    juce::Graphics g (picture);
    g.reduceClipRegion (area);
    g.fillAll (ground);
    paint (g);
}

// The number of pixels an area covers.
inline int pixelsIn (const juce::RectangleList<int>& area)
{
    int n = 0;
    for (const auto& r : area)
        n += r.getWidth() * r.getHeight();
    return n;
}
} // namespace RepaintProbe
