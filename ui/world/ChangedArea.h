#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The area a widget's tick changed, handed to the window as a few boxes. [message thread]
//
// The window paints a repaint region box by box, and clips every component it paints to the
// region, taking each opaque child out of it: each box costs far more than its pixels, and a
// hundred small boxes cost more than repainting their bounds. So the boxes of everything that
// moved are merged, the pair whose common box adds the fewest pixels first, for as long as a
// merge adds no pixels (the two overlap at least as much as their common box wastes) or there
// are more than a handful.
namespace ChangedArea
{
std::vector<juce::Rectangle<int>> fewBoxes (std::vector<juce::Rectangle<int>> boxes, int maxBoxes = 8);

// The boxes as a region, the largest whole and the others cut where they overlap it.
juce::RectangleList<int> regionOf (std::vector<juce::Rectangle<int>> boxes);
} // namespace ChangedArea
