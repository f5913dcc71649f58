/*
 * Converts a pattern to JSON text and back, and locates the folder for such files. Both directions
 * walk the same key table and field table by index, so a number is read under the key it was
 * written with. Parsing checks the type first, then the cells, then the numbers, and stops at the
 * first failure with a message for the user.
 */
#include "ui/pages/PatternFile.h"

#include "common/OutsideText.h"
#include "common/UserFolders.h"

#include <cmath>

namespace
{
// The order must match the fields in numberField: index 1 is "tempo" here and C::tempo there.
constexpr const char* numberKeys[] = { "swing", "tempo", "root", "scale" };

std::optional<double> PatternFile::Contents::*numberField (int index)
{
    using C = PatternFile::Contents;
    static constexpr std::optional<double> C::*fields[] = { &C::swing, &C::tempo, &C::root, &C::scale };
    return fields[index];
}
} // namespace

juce::String PatternFile::toText (const Contents& contents)
{
    // A DynamicObject keeps its members in the order they were set: the order of the file.
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the raw object and frees it on return.
    juce::var root (object);
    object->setProperty ("type", type);
    object->setProperty ("version", 1);
    object->setProperty ("cells", contents.cells);
    // A field without a value is written as 0, so it reads back as a set 0.
    for (int i = 0; i < 4; ++i)
        object->setProperty (numberKeys[i], (contents.*numberField (i)).value_or (0.0));
    return juce::JSON::toString (root, false);
}

juce::Result PatternFile::parse (const juce::String& text, Contents& out)
{
    const auto notAPattern = juce::Result::fail ("This file is not a pattern.");

    const auto root = OutsideText::parseJson (text);
    auto* object = root.getDynamicObject();
    if (object == nullptr || root.isArray())
        return notAPattern;

    const auto& members = object->getProperties();
    const auto* kind = members.getVarPointer ("type");
    if (kind == nullptr || ! kind->isString())
        return notAPattern;
    if (const auto name = kind->toString(); name != type && name != legacyType)
        return notAPattern;

    // Filled separately so that a failure halfway leaves the caller's contents untouched. Members
    // absent from the text keep their defaults.
    Contents read;
    if (const auto* cells = members.getVarPointer ("cells"))
    {
        if (! cells->isString())
            return juce::Result::fail ("This pattern's cells are not pattern text.");
        read.cells = cells->toString();
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto* value = members.getVarPointer (numberKeys[i]);
        if (value == nullptr)
            continue;
        // Integers and doubles only: a bool or a string is not a number here.
        if (! (value->isInt() || value->isInt64() || value->isDouble()) || ! std::isfinite ((double) *value))
            return juce::Result::fail (juce::String ("This pattern's ") + numberKeys[i] + " is not a number.");
        read.*numberField (i) = (double) *value;
    }

    out = std::move (read);
    return juce::Result::ok();
}

juce::File PatternFile::folder()
{
    auto patterns = UserFolders::location (juce::File::userDocumentsDirectory)
                        .getChildFile ("Velquorin")
                        .getChildFile ("Patterns");
    // Called on each request, which leaves an existing folder as it is.
    patterns.createDirectory();
    return patterns;
}
