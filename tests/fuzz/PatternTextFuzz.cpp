// The step sequencer's pattern text: the saved state's "seqPattern" and the pattern-file loader.

#include "common/OutsideText.h"
#include "tests/fuzz/SeqPatternChecks.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto pattern = std::make_unique<SeqPattern>();
    // As the saved state and the pattern-file loader make text of outside bytes.
    const auto text = OutsideText::fromBytes (data, size);

    SeqPatternText::read (text, *pattern);
    checkSeqPattern (*pattern);

    // Once written, the text is stable: what a save writes reads back to the same text.
    const auto written = SeqPatternText::write (*pattern);
    SeqPatternText::read (written, *pattern);
    checkSeqPattern (*pattern);
    FuzzSupport::check (SeqPatternText::write (*pattern) == written, "the pattern text does not read back to itself");
    return 0;
}
