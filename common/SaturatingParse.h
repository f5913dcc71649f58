#pragma once

#include <string_view>

// Readers of numbers in text that comes from outside (files, the network). Unlike JUCE's
// String::getIntValue they never wrap on overflow, accept a leading "+", and do not depend on the
// process locale.
namespace SaturatingParse
{
// The decimal integer at the start of the text after optional white space and a sign; 0 when
// there is none. Saturates at the int range instead of wrapping. [any thread]
int parseInt (std::string_view text) noexcept;

// The decimal number (optional sign, fraction and exponent) at the start of the text after
// optional white space; 0 when there is none or when it is out of the double range. [any thread]
double parseNumber (std::string_view text) noexcept;
} // namespace SaturatingParse
