#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>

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

// The value with at most six significant digits and no trailing zeros (120, 92.5), or the dash.
inline juce::String significant (double value)
{
    if (! std::isfinite (value))
        return dash();
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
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
