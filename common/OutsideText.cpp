#include "common/OutsideText.h"

#include <cstddef>
#include <limits>

namespace
{
// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0 when the
// first byte does not start one: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate or a code point above U+10FFFF.
int sequenceLength (const unsigned char* s, std::size_t available) noexcept
{
    const unsigned char b = s[0];
    if (b < 0x80)
        return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xbf;   // the range of the second byte
    if (b >= 0xc2 && b <= 0xdf)
        length = 2;
    else if (b >= 0xe0 && b <= 0xef)
    {
        length = 3;
        if (b == 0xe0) low = 0xa0;           // overlong
        if (b == 0xed) high = 0x9f;          // surrogates
    }
    else if (b >= 0xf0 && b <= 0xf4)
    {
        length = 4;
        if (b == 0xf0) low = 0x90;           // overlong
        if (b == 0xf4) high = 0x8f;          // above U+10FFFF
    }
    else
        return 0;

    if (available < (std::size_t) length || s[1] < low || s[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

juce::String OutsideText::fromBytes (const void* data, std::size_t size)
{
    auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size == 0)
        return {};

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    // Well-formed text, the usual case, goes through unchanged.
    std::size_t firstBad = 0;
    while (firstBad < size)
    {
        const int n = sequenceLength (bytes + firstBad, size - firstBad);
        if (n == 0)
            break;
        firstBad += (std::size_t) n;
    }
    if (firstBad == size)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) juce::jmin<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));

    static constexpr char replacement[] = "\xef\xbf\xbd";
    juce::MemoryOutputStream repaired (size + 16);
    repaired.write (bytes, firstBad);
    for (std::size_t i = firstBad; i < size;)
    {
        const int n = sequenceLength (bytes + i, size - i);
        if (n == 0)
        {
            repaired.write (replacement, 3);
            ++i;
        }
        else
        {
            repaired.write (bytes + i, (std::size_t) n);
            i += (std::size_t) n;
        }
    }
    return repaired.toUTF8();
}

juce::String OutsideText::boundedName (const juce::String& name)
{
    return name.substring (0, maxNameLength);
}
