#include "common/OutsideText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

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

namespace
{
// A forward-only reader of the XML grammar that xmlIsSafe accepts. It never recurses, so no
// text can exhaust its stack.
class XmlScanner
{
public:
    // With `costlyValues`, an attribute value too costly for JUCE's reader is noted there (its
    // first character and its end) instead of refusing the text.
    XmlScanner (const char* text, std::size_t size, std::vector<std::pair<std::size_t, std::size_t>>* costlyValues = nullptr)
        : xml (text, size), costly (costlyValues) {}

    bool accepts (int limit)
    {
        // Before the root: white space, the XML declaration and other processing instructions,
        // comments.
        for (;;)
        {
            skipSpace();
            if (startsWith ("<?"))
            {
                if (! skipPast ("?>")) return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->")) return false;
            }
            else
                break;
        }

        int depth = 0;
        if (! readTag (depth, limit))
            return false;

        while (depth > 0)
        {
            if (i >= xml.size())
                return false;                        // unclosed elements
            if (xml[i] != '<')
            {
                const auto next = xml.find ('<', i);
                i = next == std::string_view::npos ? xml.size() : next;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->")) return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>")) return false;
            }
            else if (startsWith ("</"))
            {
                i += 2;
                if (! readName()) return false;
                skipSpace();
                if (! take ('>')) return false;
                --depth;
            }
            else if (startsWith ("<?") || startsWith ("<!"))
                return false;                        // an instruction or declaration inside
            else if (! readTag (depth, limit))
                return false;
        }
        return true;                                 // what follows the root is never read
    }

private:
    // An opening or empty tag at i: a name, attributes with quoted values (no '<' in them).
    bool readTag (int& depth, int limit)
    {
        if (! take ('<') || ! readName())
            return false;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                i += 2;
                return true;
            }
            if (take ('>'))
                return ++depth <= limit;
            if (! spaced || ! readName())
                return false;
            skipSpace();
            if (! take ('='))
                return false;
            skipSpace();
            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
                return false;
            const char quote = xml[i++];
            const auto end = xml.find (quote, i);
            if (end == std::string_view::npos)
                return false;
            const auto value = xml.substr (i, end - i);
            if (value.find ('<') != std::string_view::npos)
                return false;
            if (! attributeValueIsCheap (value))
            {
                if (costly == nullptr)
                    return false;
                costly->emplace_back (i, end);
            }
            i = end + 1;
        }
    }

    // JUCE's reader builds an attribute value piece by piece (the text between entity references,
    // then each reference), and every piece copies and measures the whole value read so far: the
    // cost is the number of pieces times the value's length. 150,000 lines in one value (each
    // line break written "&#10;") took minutes; at this budget a value takes a few tenths of a
    // second. Every value the instrument and JUCE write stays far below it (a list of 512 MIDI
    // inputs: under a tenth).
    static constexpr std::size_t costBudget = std::size_t (1) << 28;

    static bool isCheap (std::size_t references, std::size_t length) noexcept
    {
        return 2 * references + 1 <= costBudget / std::max<std::size_t> (length, 1);
    }

    static bool attributeValueIsCheap (std::string_view value) noexcept
    {
        return isCheap ((std::size_t) std::count (value.begin(), value.end(), '&'), value.size());
    }

public:
    // The length of the longest start of a costly value that is cheap and ends before an entity
    // reference (so no reference is cut in half).
    static std::size_t cheapPrefix (std::string_view value) noexcept
    {
        std::size_t kept = 0, references = 0;
        for (auto at = value.find ('&'); at != std::string_view::npos && isCheap (references, at); at = value.find ('&', at + 1))
        {
            kept = at;
            ++references;
        }
        return kept;
    }

private:
    bool readName()
    {
        const auto start = i;
        while (i < xml.size())
        {
            const auto c = (unsigned char) xml[i];
            if (! (std::isalnum (c) || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80))
                break;
            ++i;
        }
        return i > start;
    }

    bool skipSpace()
    {
        const auto start = i;
        while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\r' || xml[i] == '\n'))
            ++i;
        return i > start;
    }

    bool startsWith (std::string_view s) const { return xml.substr (i, s.size()) == s; }

    bool take (char c)
    {
        if (i >= xml.size() || xml[i] != c)
            return false;
        ++i;
        return true;
    }

    bool skipPast (std::string_view end)
    {
        const auto at = xml.find (end, i);
        if (at == std::string_view::npos)
            return false;
        i = at + end.size();
        return true;
    }

    std::string_view xml;
    std::vector<std::pair<std::size_t, std::size_t>>* costly = nullptr;
    std::size_t i = 0;
};
} // namespace

bool OutsideText::xmlIsSafe (const char* text, std::size_t size, int limit) noexcept
{
    return XmlScanner (text, size).accepts (limit);
}

bool OutsideText::cutCostlyXmlValues (std::string& xml)
{
    std::vector<std::pair<std::size_t, std::size_t>> costly;
    if (! XmlScanner (xml.data(), xml.size(), &costly).accepts (maxNestingDepth) || costly.empty())
        return false;

    // From the last value back, so the earlier positions stay where they were.
    for (auto it = costly.rbegin(); it != costly.rend(); ++it)
    {
        const auto [start, end] = *it;
        const auto keep = XmlScanner::cheapPrefix (std::string_view (xml).substr (start, end - start));
        xml.erase (start + keep, end - start - keep);
    }
    return xmlIsSafe (xml.data(), xml.size());
}
