#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

// A PCM WAV file whose header claims `claimedDataBytes` of data while the file holds
// `realDataBytes` (a quiet ramp, so that a clip made from it is not silent): a header that says
// what the test wants, true or not.
inline juce::File rawWav (const juce::File& file, juce::uint32 rate, int channels, int bits,
                          juce::uint32 claimedDataBytes, int realDataBytes)
{
    juce::MemoryOutputStream out;
    const auto put32 = [&out] (juce::uint32 v) { out.writeInt ((int) v); };
    const auto put16 = [&out] (int v) { out.writeShort ((short) v); };
    out.write ("RIFF", 4);
    put32 ((juce::uint32) std::min<juce::uint64> ((juce::uint64) claimedDataBytes + 36, 0xFFFFFFFFu));
    out.write ("WAVEfmt ", 8);
    put32 (16);
    put16 (1);
    put16 (channels);
    put32 (rate);
    put32 (rate * (juce::uint32) (channels * bits / 8));
    put16 (channels * bits / 8);
    put16 (bits);
    out.write ("data", 4);
    put32 (claimedDataBytes);
    for (int i = 0; i < realDataBytes; ++i)
        out.writeByte ((char) (i % 64));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// The file of the report: 1 KB whose header claims 10 MHz and a 4 GB data chunk.
inline juce::File craftedWav (const juce::File& file)
{
    return rawWav (file, 10000000, 2, 16, 0xFFFFFFF0u, 1024 - 44);
}
