/*
 * Turns typed text into a UTC moment or a latitude and longitude. Both parsers trim and check the
 * text's shape before converting fields through the saturating helpers, and report failure through
 * the result's ok flag.
 */
#include "ui/world/TypedEntry.h"

#include "common/SaturatingParse.h"
#include "sky/SkyTime.h"

#include <algorithm>
#include <cmath>

namespace
{
int intValue (const juce::String& token)
{
    return SaturatingParse::parseInt (token.toStdString());
}

double numberValue (const juce::String& token)
{
    return SaturatingParse::parseNumber (token.toStdString());
}

// The framework's token split: every separator ends a token, so two in a row give an empty one.
juce::StringArray split (const juce::String& text, const char* separator)
{
    return juce::StringArray::fromTokens (text, separator, "");
}
} // namespace

namespace TypedEntry
{
Moment parseMoment (const juce::String& text)
{
    // Unifying separators first lets one split path serve both spellings: "2024/05/01T18:30"
    // becomes "2024-05-01 18:30".
    const auto normalised = text.trim().replaceCharacter ('/', '-').replaceCharacter ('T', ' ');
    const auto parts = split (normalised, " ");
    const auto date = split (parts[0], "-");

    if (date.size() < 3)
        return { false, 0, "use YYYY-MM-DD HH:MM" };

    // Noon survives only without a second token; "2024-05-01 18" gives 18:00.
    int hour = 12, minute = 0;
    if (parts.size() > 1)
    {
        const auto time = split (parts[1], ":");
        hour = time.size() > 0 ? intValue (time[0]) : 0;
        minute = time.size() > 1 ? intValue (time[1]) : 0;
    }

    const int year = intValue (date[0]);
    // The year is rejected, not clamped, so an overlong one held at the int limit fails here.
    if (year < 1 || year > 4000)
        return { false, 0, "year out of range" };

    const int month = std::clamp (intValue (date[1]), 1, 12);
    const int day = std::clamp (intValue (date[2]), 1, 31);
    return { true, SkyTime::utcMsFromCivil (year, month, day, std::clamp (hour, 0, 23), std::clamp (minute, 0, 59)), {} };
}

Coordinates parseCoordinates (const juce::String& text)
{
    const auto t = text.trim();
    // Runs before any number is read, so "Paris, France" fails on its letters.
    if (! t.containsChar (',') || ! t.containsOnly ("0123456789.,+- "))
        return {};

    const auto latitude = numberValue (t.upToFirstOccurrenceOf (",", false, false).trim());
    const auto longitude = numberValue (t.fromFirstOccurrenceOf (",", false, false).trim());
    // The limits are inclusive: "90, 180" passes, "91, 0" does not.
    if (std::abs (latitude) > 90.0 || std::abs (longitude) > 180.0)
        return {};
    return { true, latitude, longitude };
}
} // namespace TypedEntry
