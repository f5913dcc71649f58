/*
 * Turns raw bytes into text that JUCE can take. One judge of a single UTF-8 sequence serves both
 * the measuring of well-formed text and its repair, so the two agree on which bytes are bad.
 * Repair drops the byte-order mark, measures the good start, and walks sequence by sequence only
 * from the first bad byte. Marked UTF-16 takes a separate path, decoded unit by unit into UTF-8
 * with a flag for anything replaced.
 */
#include "common/OutsideText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0 when the
// first byte does not start one: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate or a code point above U+10FFFF.
int sequenceLength (const unsigned char* s, std::size_t available) noexcept
{
    // Reads the first byte unchecked, so `available` must be at least 1; both callers loop only
    // while bytes remain.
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

    // The length test comes first, so a sequence cut short by the end is refused before its
    // missing bytes are read.
    if (available < (std::size_t) length || s[1] < low || s[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

std::size_t OutsideText::wellFormedLength (const void* data, std::size_t size) noexcept
{
    auto* bytes = static_cast<const unsigned char*> (data);
    std::size_t length = 0;
    while (length < size)
    {
        // ASCII, most of any text, eight bytes at a time.
        if (size - length >= 8)
        {
            std::uint64_t eight;
            // memcpy allows any alignment, and the mask tests the top bit of every byte, so byte
            // order does not matter.
            std::memcpy (&eight, bytes + length, 8);
            if ((eight & 0x8080808080808080ull) == 0)
            {
                length += 8;
                continue;
            }
        }
        const int n = sequenceLength (bytes + length, size - length);
        if (n == 0)
            break;
        length += (std::size_t) n;
    }
    return length;
}

std::string_view OutsideText::withoutByteOrderMark (const void* data, std::size_t size) noexcept
{
    auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr)
        return {};
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        return { bytes + 3, size - 3 };
    return { bytes, size };
}

juce::String OutsideText::fromBytes (const void* data, std::size_t size)
{
    const auto text = withoutByteOrderMark (data, size);
    auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    size = text.size();
    // Covers null data, zero size and a text that was nothing but the byte-order mark.
    if (bytes == nullptr || size == 0)
        return {};

    // Well-formed text, the usual case, goes through unchanged.
    const auto firstBad = wellFormedLength (bytes, size);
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
            // Only one byte is passed over, so the next is judged afresh: E2 82 41 gives two
            // U+FFFD and then "A", keeping the letter after the broken sequence.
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

std::optional<OutsideText::Utf16Text> OutsideText::fromMarkedUtf16 (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    // The size is tested before the bytes, so empty or one-byte input is never read.
    const bool little = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool big = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    if (! little && ! big)
        return std::nullopt;

    const auto unitAt = [bytes, little] (std::size_t i) -> std::uint32_t
    {
        return little ? (std::uint32_t) (bytes[i] | (bytes[i + 1] << 8)) : (std::uint32_t) ((bytes[i] << 8) | bytes[i + 1]);
    };

    Utf16Text text;
    // Each unit of two bytes takes at most three in UTF-8, a pair of them four.
    text.utf8.reserve (size / 2 * 3 + 3);
    const auto put = [&text] (std::uint32_t c)
    {
        char encoded[4];
        juce::CharPointer_UTF8 end (encoded);
        // write moves `end` past the bytes it stores and adds no terminator, so the distance from
        // `encoded` is the encoded length.
        end.write ((juce::juce_wchar) c);
        text.utf8.append (encoded, (std::size_t) (end.getAddress() - encoded));
    };
    const auto putReplacement = [&]
    {
        put (0xfffd);
        text.replaced = true;
    };

    std::size_t i = 2;
    for (; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);
        if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < size)
        {
            const auto low = unitAt (i + 2);
            if (low >= 0xdc00 && low < 0xe000)
            {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step below, with
                // the loop's own, passes both units.
                put (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        // A high surrogate without its partner uses up only itself; the unit after it is decoded
        // on its own in the next round.
        if (unit >= 0xd800 && unit < 0xe000)
            putReplacement();
        else
            put (unit);
    }
    // The loop stops with one byte left only when the size is odd.
    if (i < size)
        putReplacement();
    return text;
}
