// The sky snapshot's JSON reader: the saved state's "astroSnapshotJson" and sky preset files.

#include "common/OutsideText.h"
#include "tests/fuzz/AstroStateChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the saved state and the preset store make text of outside bytes.
    const auto text = OutsideText::fromBytes (data, size);
    checkAstroState (AstroState::fromJson (text));
    return 0;
}
