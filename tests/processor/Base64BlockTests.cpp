#include "common/Base64Block.h"

#include <gtest/gtest.h>

// What JUCE writes comes back byte for byte, at every length the six-bit packing treats apart.
TEST (Base64Block, DecodesWhatTheFrameworkWrites)
{
    juce::Random random (7);
    for (const int size : { 0, 1, 2, 3, 4, 5, 6, 100, 18127 })
    {
        juce::MemoryBlock original ((size_t) size);
        random.fillBitsRandomly (original.getData(), original.getSize());
        juce::MemoryBlock decoded;
        ASSERT_TRUE (Base64Block::decode (original.toBase64Encoding(), decoded)) << size;
        EXPECT_TRUE (decoded == original) << size;
    }
}

// A count that does not match the text is refused before anything is allocated; the framework's
// own decoder would ask for gigabytes (or wrap round) and end the process.
TEST (Base64Block, RefusesACountTheTextDoesNotCarry)
{
    const char* const refused[] = {
        "-1.AAAA",
        "4294967295.AAAA",
        "99999999999999999999.AAAA",
        "2000000000.ABCD",
        "+3.AAAA",
        " 3.AAAA",
        "3.AAA",        // one character short
        "3.AAAAA",      // one too many
        "3.A AA",       // a character outside the alphabet
        "3.AA=A",
        "3",
        ".AAAA",
        "",
    };
    for (const char* text : refused)
    {
        juce::MemoryBlock out ("left over", 9);
        EXPECT_FALSE (Base64Block::decode (text, out)) << text;
        EXPECT_EQ (out.getSize(), 0u) << text;
    }

    // The cap holds for a text that matches its count.
    juce::MemoryBlock four ("abcd", 4), out;
    EXPECT_TRUE (Base64Block::decode (four.toBase64Encoding(), out, 4));
    EXPECT_FALSE (Base64Block::decode (four.toBase64Encoding(), out, 3));
}
