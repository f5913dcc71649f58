// The sky snapshot's JSON reader: the saved state's "astroSnapshotJson" and sky preset files.

#include "tests/fuzz/AstroStateChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    checkAstroState (AstroState::fromJson (text));
    return 0;
}
