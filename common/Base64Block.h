#pragma once

#include <juce_core/juce_core.h>

// JUCE's base-64 text of a memory block, as MemoryBlock::toBase64Encoding writes it: the byte
// count in decimal, a dot, then six bits per character from JUCE's own alphabet (".", "A".."Z",
// "a".."z", "0".."9", "+"). The saved processor state travels in this form in the settings and in
// loop sessions.
//
// MemoryBlock::fromBase64Encoding trusts the count: it allocates whatever the text claims before
// reading a character, and reads the count with wrap-around, so "-1.AAAA" or "4294967295.AAAA"
// asks for gigabytes and ends the process with std::bad_alloc. Text from outside is decoded here
// instead.
namespace Base64Block
{
// No saved state comes near this (one is tens of kilobytes).
constexpr int maxBytes = 64 << 20;

// Decodes the text into out when it is exactly that form: digits only before the dot (no sign),
// a count of at most `limit` bytes, and after the dot exactly the characters that carry that many
// bytes, each from the alphabet. Anything else is refused before any memory is taken: false, with
// out empty. [any thread, allocates at most `limit` bytes]
bool decode (const juce::String& text, juce::MemoryBlock& out, int limit = maxBytes);
} // namespace Base64Block
