#pragma once

#include "sound/OnePole.h"
#include "sound/VectorLanes.h"

#include <cmath>

// A stereo DC blocker: the first-order high-pass y[n] = x[n] - x[n-1] + R y[n-1], a zero at DC
// and a pole at R = exp(-2 pi fc / fs) just inside it. With a corner of a few hertz it takes out
// a signal's offset (a narrow pulse's 2w - 1, say) and leaves everything audible: 0.3 dB down at
// 20 Hz for a 5 Hz corner. The states are doubles: with R this close to 1, float rounding of the
// feedback would add a wandering offset of its own.
//
// Plain data; audio thread only; nothing allocates.
class DcBlocker
{
public:
    // [audio thread, or before playback] The corner for a sample rate; states cleared.
    void prepare (double sampleRate, double cornerHz) noexcept
    {
        pole = OnePole::decayFactor (sampleRate / (juce::MathConstants<double>::twoPi * cornerHz));
        reset();
    }

    // [audio thread]
    void reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
            previousIn[c] = previousOut[c] = 0.0;
    }

    // [audio thread] Nothing left to ring out: the next silent input gives silent output.
    bool atRest() const noexcept
    {
        return previousIn[0] == 0.0 && previousIn[1] == 0.0 && previousOut[0] == 0.0 && previousOut[1] == 0.0;
    }

    // [audio thread] Filters n samples of both channels in place, the two channels as the lanes
    // of one vector (their recursions then overlap). Once the input is silent and the output has
    // decayed below anything audible (1e-9), the states are set to 0, so the filter comes to
    // rest instead of running on through the subnormal range.
    void process (float* left, float* right, int n) noexcept
    {
        using Pair = VectorLanes::DoublePair;
        Pair x1 { previousIn[0], previousIn[1] }, y1 { previousOut[0], previousOut[1] };
        for (int i = 0; i < n; ++i)
        {
            const Pair in { (double) left[i], (double) right[i] };
            y1 = in - x1 + pole * y1;
            x1 = in;
            left[i] = (float) y1[0];
            right[i] = (float) y1[1];
        }
        for (int c = 0; c < 2; ++c)
        {
            previousIn[c] = x1[c];
            previousOut[c] = x1[c] == 0.0 && std::abs (y1[c]) < 1.0e-9 ? 0.0 : y1[c];
        }
    }

private:
    double pole = 0.0;
    double previousIn[2] {};
    double previousOut[2] {};
};
