#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

// A linear glide from the current value to a target over a fixed number of samples, one step per
// value read. Unlike juce::SmoothedValue in JUCE 7, a new target that is approximately equal to the
// current target (within one relative epsilon) does nothing: a setting recomputed every block with
// a rounding difference never restarts a glide that is under way.
//
// Plain value type: no allocation, no locking. Every method runs on the thread that owns the ramp
// ([audio thread] in the sound engine; reset while audio is stopped, in prepare).
template <typename FloatType>
class LinearRamp
{
    static_assert (std::is_floating_point_v<FloatType>);

public:
    LinearRamp() noexcept = default;
    explicit LinearRamp (FloatType initialValue) noexcept : current (initialValue), target (initialValue) {}

    // Sets the ramp length in samples (<= 0: new targets are taken at once) and lands the value on
    // its current target.
    void reset (int rampLengthSamples) noexcept
    {
        rampLength = std::max (0, rampLengthSamples);
        setCurrentAndTarget (target);
    }

    // The ramp length is the integer part of seconds x sample rate.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        reset ((int) std::floor (rampSeconds * sampleRate));
    }

    // Jumps to a value: no glide is under way afterwards.
    void setCurrentAndTarget (FloatType value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    // The next setTarget jumps to its target instead of gliding there: a setting whose first
    // value after preparation is taken as it is.
    void jumpToNextTarget() noexcept { jumpNext = true; }

    // Starts a glide to a new target over the ramp length. A target approximately equal to the
    // present one is ignored; without a ramp length (or after jumpToNextTarget) the value jumps.
    void setTarget (FloatType newTarget) noexcept
    {
        if (std::exchange (jumpNext, false))
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        if (approximatelyEqual (newTarget, target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        target = newTarget;
        countdown = rampLength;
        step = (target - current) / (FloatType) countdown;
    }

    // The next value of the glide; after the last step the value is exactly the target.
    FloatType getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    // Advances by n values at once.
    FloatType skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTarget (target);
            return target;
        }

        current += step * (FloatType) numSamples;
        countdown -= numSamples;
        return current;
    }

    // One block's straight line along the glide: the value at its first sample and the value
    // after its last.
    struct Line
    {
        FloatType start {}, end {};
    };

    // Takes the block's target (as setTarget) and moves the glide on by the block; a sound
    // multiplied by the line the block follows (AudioBuffer::applyGainRamp, addFromWithRamp)
    // moves from one setting to the next without a step at the block's edges, and a held
    // setting gives a line of one value.
    Line advanceBlock (FloatType newTarget, int numSamples) noexcept
    {
        setTarget (newTarget);
        const FloatType start = getCurrentValue();
        return { start, skip (numSamples) };
    }

    FloatType getCurrentValue() const noexcept { return countdown > 0 ? current : target; }
    FloatType getTargetValue() const noexcept { return target; }
    int getRampLength() const noexcept { return rampLength; }
    bool isGliding() const noexcept { return countdown > 0; }

    // Relative comparison with an absolute floor at the smallest normal number, so that 0 and a
    // subnormal count as equal; infinities and NaN compare exactly.
    static bool approximatelyEqual (FloatType a, FloatType b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);
        const auto scale = std::max (std::abs (a), std::abs (b));
        return diff <= std::max (std::numeric_limits<FloatType>::min(),
                                 std::numeric_limits<FloatType>::epsilon() * scale);
    }

private:
    FloatType current {}, target {}, step {};
    int countdown = 0;
    int rampLength = 0;
    bool jumpNext = false;
};
