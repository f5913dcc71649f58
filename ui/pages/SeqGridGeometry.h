#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <optional>

// Where the sequencer page's grid sits and which cell a point falls in. Drawing and the mouse
// use this one rectangle, so a click always edits the cell drawn under it.
//
// The grid runs from x = 54 (the lane names sit left of it) to 12 px before the right edge,
// and from y = 26 down to 8 px above the control strip (which begins 152 px above the page's
// bottom edge), so no control lies over a lane. Rows count from the top: row r shows lane
// 7 - r, so the SYNTH lane is the top row and KICK the bottom one. [any thread]
struct SeqGridGeometry
{
    static constexpr int numLanes = 8;
    static constexpr float left = 54.0f;
    static constexpr float top = 26.0f;
    static constexpr float rightMargin = 12.0f;
    static constexpr float controlStrip = 152.0f;   // the controls' height above the bottom edge
    static constexpr float gapAboveControls = 8.0f;

    struct Cell
    {
        int lane = 0;
        int step = 0;
    };

    SeqGridGeometry (int pageWidth, int pageHeight, int numSteps) noexcept
        : steps (std::clamp (numSteps, 1, 32)),
          width (std::max (0.0f, (float) pageWidth - left - rightMargin)),
          height (std::max (0.0f, (float) pageHeight - controlStrip - gapAboveControls - top)),
          stepWidth (width / (float) steps),
          laneHeight (height / (float) numLanes)
    {
    }

    int steps;
    float width, height, stepWidth, laneHeight;

    juce::Rectangle<float> area() const noexcept { return { left, top, width, height }; }

    static int laneOfRow (int row) noexcept { return numLanes - 1 - row; }
    static int rowOfLane (int lane) noexcept { return numLanes - 1 - lane; }

    // The cell at a point inside the grid; none outside it.
    std::optional<Cell> cellAt (juce::Point<float> p) const noexcept
    {
        if (! (p.x >= left && p.x < left + width && p.y >= top && p.y < top + height))
            return std::nullopt;
        return Cell { laneOfRow (rowAt (p.y)), std::clamp ((int) ((p.x - left) / stepWidth), 0, steps - 1) };
    }

    // The lane whose name is at a point of the name column (left of the grid, within its rows).
    std::optional<int> laneNameAt (juce::Point<float> p) const noexcept
    {
        if (! (p.x < left && p.y >= top && p.y < top + height))
            return std::nullopt;
        return laneOfRow (rowAt (p.y));
    }

    // A cell's box, inset 1.5 px on every side.
    juce::Rectangle<float> cellBox (int row, int step) const noexcept
    {
        return { left + (float) step * stepWidth + 1.5f, top + (float) row * laneHeight + 1.5f,
                 std::max (stepWidth - 3.0f, 0.0f), std::max (laneHeight - 3.0f, 0.0f) };
    }

private:
    int rowAt (float y) const noexcept
    {
        return laneHeight > 0.0f ? std::clamp ((int) ((y - top) / laneHeight), 0, numLanes - 1) : 0;
    }
};
