#include "ui/world/ChangedArea.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
std::int64_t pixelsOf (juce::Rectangle<int> r)
{
    return static_cast<std::int64_t> (r.getWidth()) * r.getHeight();
}
} // namespace

std::vector<juce::Rectangle<int>> ChangedArea::fewBoxes (std::vector<juce::Rectangle<int>> boxes, int maxBoxes)
{
    boxes.erase (std::remove_if (boxes.begin(), boxes.end(), [] (const auto& r) { return r.isEmpty(); }), boxes.end());
    const auto most = static_cast<size_t> (std::max (1, maxBoxes));

    while (boxes.size() > 1)
    {
        size_t bestI = 0, bestJ = 1;
        auto bestCost = std::numeric_limits<std::int64_t>::max();
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
            {
                const auto cost = pixelsOf (boxes[i].getUnion (boxes[j])) - pixelsOf (boxes[i]) - pixelsOf (boxes[j]);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    bestI = i;
                    bestJ = j;
                }
            }
        if (bestCost > 0 && boxes.size() <= most)
            break;
        boxes[bestI] = boxes[bestI].getUnion (boxes[bestJ]);
        boxes.erase (boxes.begin() + static_cast<std::ptrdiff_t> (bestJ));
    }
    return boxes;
}

juce::RectangleList<int> ChangedArea::regionOf (std::vector<juce::Rectangle<int>> boxes)
{
    // The largest first, so that it stays whole: an image drawn scaled under a clip is sampled
    // from each clip box's own left edge, and a seam through the sun disc could pick other texels.
    std::sort (boxes.begin(), boxes.end(), [] (const auto& a, const auto& b) { return pixelsOf (a) > pixelsOf (b); });
    juce::RectangleList<int> region;
    for (const auto& r : boxes)
        region.add (r);
    return region;
}
