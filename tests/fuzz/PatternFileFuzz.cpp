// Pattern files, read as LOAD PTN reads them: the bytes as text, the file's JSON, then its cells
// as pattern text.

#include "common/OutsideText.h"
#include "tests/fuzz/SeqPatternChecks.h"
#include "ui/pages/PatternFile.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;

    PatternFile::Contents contents;
    contents.cells = "untouched";
    const auto result = PatternFile::parse (OutsideText::fromBytes (data, size), contents);
    if (result.failed())
    {
        check (contents.cells == "untouched", "a refused pattern file changed the contents");
        check (result.getErrorMessage().isNotEmpty(), "a refused pattern file without a message");
        return 0;
    }

    for (const auto* number : { &contents.swing, &contents.tempo, &contents.root, &contents.scale })
        check (! number->has_value() || std::isfinite (**number), "a pattern file number that is no number");

    static auto pattern = std::make_unique<SeqPattern>();
    SeqPatternText::read (contents.cells, *pattern);
    checkSeqPattern (*pattern);

    // What a save writes reads back to the same contents (a missing number is written as 0).
    PatternFile::Contents again;
    check (PatternFile::parse (PatternFile::toText (contents), again).wasOk(), "a saved pattern file does not read back");
    check (again.cells == contents.cells, "a saved pattern file's cells changed");
    const auto sameNumber = [] (const std::optional<double>& a, const std::optional<double>& b) { return b.has_value() && *b == a.value_or (0.0); };
    check (sameNumber (contents.swing, again.swing) && sameNumber (contents.tempo, again.tempo)
               && sameNumber (contents.root, again.root) && sameNumber (contents.scale, again.scale),
           "a saved pattern file's numbers changed");
    return 0;
}
