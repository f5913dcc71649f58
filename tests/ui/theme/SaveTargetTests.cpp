// The name a save dialog returns, completed with the extension the open dialogs list. (The
// question asked before a completed name replaces a file is tested with the choice sheet.)

#include "ui/theme/SaveTarget.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* patchFilter = "*.velquorin;*.brevarost";
} // namespace

TEST (SaveTarget, ANameWithoutAListedExtensionGetsOne)
{
    const auto folder = juce::File ("/tmp/patches");
    const struct { const char* typed; const char* written; } cases[] {
        { "mine", "mine.velquorin" },
        { "mine.velquorin", "mine.velquorin" },
        { "old.brevarost", "old.brevarost" },                 // the legacy extension is listed too
        { "take.2", "take.2.velquorin" },                     // an extension the dialog does not list
        { "Mine.VELQUORIN", "Mine.VELQUORIN.velquorin" },     // Linux lists names case-sensitively
        { "velquorin", "velquorin.velquorin" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SaveTarget::completed (folder.getChildFile (c.typed), ".velquorin", patchFilter),
                   folder.getChildFile (c.written))
            << c.typed;
}
