#include "common/SaturatingParse.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace SaturatingParse
{
namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

size_t skipSpace (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && isSpace (text[i]))
        ++i;
    return i;
}
} // namespace

int parseInt (std::string_view text) noexcept
{
    size_t i = skipSpace (text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Accumulate towards the limit of the sign and stop there: digits past it change nothing.
    const long long limit = negative ? -(long long) std::numeric_limits<int>::min()
                                     : (long long) std::numeric_limits<int>::max();
    long long magnitude = 0;
    for (; i < text.size() && isDigit (text[i]); ++i)
        magnitude = std::min (limit, magnitude * 10 + (text[i] - '0'));

    return (int) (negative ? -magnitude : magnitude);
}

double parseNumber (std::string_view text) noexcept
{
    size_t i = skipSpace (text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // The longest prefix of the form digits [. digits] [e [sign] digits], with at least one
    // digit in the mantissa; an "e" without digits after it is not part of the number.
    const size_t start = i;
    size_t mantissaDigits = 0;
    while (i < text.size() && isDigit (text[i]))
        ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit (text[i]); ++i)
            ++mantissaDigits;
    if (mantissaDigits == 0)
        return 0.0;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit (text[j]))
        {
            while (j < text.size() && isDigit (text[j]))
                ++j;
            i = j;
        }
    }

    // from_chars is locale-independent and takes neither "+" nor white space, both handled above.
    double value = 0.0;
    const auto result = std::from_chars (text.data() + start, text.data() + i, value,
                                         std::chars_format::general);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return 0.0;
    return negative ? -value : value;
}
} // namespace SaturatingParse
