#pragma once

#include <algorithm>
#include <cmath>

// How rough a stretch of one channel is at its worst, in two senses:
// - step: the largest change from one sample to the next. A gain taken once per block jumps the
//   sound it multiplies by this much at the block edge.
// - bend: the largest second difference, x[n+1] - 2 x[n] + x[n-1]. Behind a low-pass (the drum
//   kit's tone filter, the rain's output filter) a gain taken once per block cannot jump the
//   output, but it still breaks its slope, which this sees.
// A gain moved across the block leaves both as they are with the setting held.
struct Roughness
{
    float step = 0.0f;
    float bend = 0.0f;

    // Over [start, start + length); both differences stay inside the stretch.
    static Roughness of (const float* x, int start, int length)
    {
        Roughness r;
        for (int i = start + 1; i < start + length; ++i)
        {
            r.step = std::max (r.step, std::abs (x[i] - x[i - 1]));
            if (i + 1 < start + length)
                r.bend = std::max (r.bend, std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));
        }
        return r;
    }
};
