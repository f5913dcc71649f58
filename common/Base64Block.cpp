#include "common/Base64Block.h"

namespace
{
bool isAlphabet (juce::juce_wchar c) noexcept
{
    return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
} // namespace

bool Base64Block::decode (const juce::String& text, juce::MemoryBlock& out, int limit)
{
    out.reset();

    // The count: at most ten digits, so that it cannot overflow while it is read.
    auto p = text.getCharPointer();
    juce::int64 bytes = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (++digits > 10)
            return false;
        bytes = bytes * 10 + (*p - '0');
    }
    if (digits == 0 || *p != '.' || bytes > limit)
        return false;
    ++p;

    // Six bits per character: the count decides how many characters follow, and the text must
    // hold exactly those, so the block is never larger than the text says.
    const auto expected = (bytes * 8 + 5) / 6;
    juce::int64 characters = 0;
    for (; ! p.isEmpty(); ++p, ++characters)
        if (characters >= expected || ! isAlphabet (*p))
            return false;
    if (characters != expected)
        return false;

    if (! out.fromBase64Encoding (text) || (juce::int64) out.getSize() != bytes)
    {
        out.reset();
        return false;
    }
    return true;
}
