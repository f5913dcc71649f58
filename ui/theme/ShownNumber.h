#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// Numbers as the window shows them: a value that is not finite reads "—" (never "nan" or "inf"),
// and a clamp into a shown range sends NaN to the lower bound. [any thread]
namespace ShownNumber
{
// The dash shown in place of a value that is not finite.
inline juce::String dash()
{
    return juce::String::fromUTF8 ("\xe2\x80\x94");
}

// The value with exactly `decimals` decimals (1 or more), or the dash.
inline juce::String fixed (double value, int decimals)
{
    return std::isfinite (value) ? juce::String (value, decimals) : dash();
}

// The value in the framework's general notation (like "%g": six significant digits, no trailing
// zeros, so 412.7 reads "412.7" and 1e-7 reads "1e-07"), or the dash.
inline juce::String general (double value)
{
    return std::isfinite (value) ? juce::String (value) : dash();
}

// The value with exactly `decimals` decimals and its sign always written: "+0.4", "-1.2". A value
// that rounds to zero reads "+0.0", never "-0.0" or "+-0.0". Not finite: the dash.
inline juce::String signedFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return dash();
    auto text = juce::String (value, decimals);
    if (text.startsWithChar ('-'))
    {
        if (text.substring (1).containsAnyOf ("123456789"))
            return text;
        text = text.substring (1);
    }
    return "+" + text;
}

// The value kept within low ... high; NaN gives low.
template <typename T>
T clamp (T value, T low, T high) noexcept
{
    if (! (value >= low))
        return low;
    return value > high ? high : value;
}
} // namespace ShownNumber
