#include "common/OutsideText.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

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

bool OutsideText::jsonNestsWithin (const char* text, std::size_t size, int limit) noexcept
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

namespace
{
int hexValue (std::string_view four) noexcept
{
    int value = 0;
    for (const char c : four)
    {
        const int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

// JUCE's JSON writer escapes a character beyond U+FFFF as a UTF-16 surrogate pair
// ("\ud83c\udf19"), and its reader takes each half as a character of its own, so such a
// character (an emoji in a preset's name) came back as two invalid ones. In strings, an escaped
// pair becomes the character itself, and an escaped half without its partner becomes U+FFFD.
std::string joinSurrogateEscapes (std::string_view json)
{
    std::string out;
    out.reserve (json.size());
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i)
    {
        const char c = json[i];
        if (! inString)
        {
            inString = c == '"';
            out += c;
            continue;
        }
        if (c == '"')
        {
            inString = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= json.size())
        {
            out += c;
            continue;
        }
        const int unit = json[i + 1] == 'u' && i + 6 <= json.size() ? hexValue (json.substr (i + 2, 4)) : -1;
        if (unit < 0xD800 || unit > 0xDFFF)
        {
            out.append (json.substr (i, 2));   // any other escape, kept as it is
            ++i;
            continue;
        }
        const int low = unit <= 0xDBFF && json.substr (i + 6, 2) == "\\u" && i + 12 <= json.size()
                            ? hexValue (json.substr (i + 8, 4)) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            appendUtf8 (out, 0x10000 + (((std::uint32_t) unit - 0xD800) << 10) + ((std::uint32_t) low - 0xDC00));
            i += 11;
        }
        else
        {
            appendUtf8 (out, 0xFFFD);
            i += 5;
        }
    }
    return out;
}
} // namespace

juce::var OutsideText::parseJson (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    if (! jsonNestsWithin (utf8, size))
        return {};
    const auto joined = joinSurrogateEscapes ({ utf8, size });
    return juce::JSON::parse (juce::String::fromUTF8 (joined.data(), (int) joined.size()));
}
