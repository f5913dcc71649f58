#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What the listener types for the sky's moment and place, read into values. Numbers are read
// with the saturating reader (an optional sign, then digits; a run of digits too long for an int
// stays at the int's limit instead of wrapping), never with the framework's wrapping readers.
// [any thread, may allocate]
namespace TypedEntry
{
struct Moment
{
    bool ok = false;
    std::int64_t utcMs = 0;   // when ok
    juce::String problem;     // when not ok: the sentence for the status line
};

// "YYYY-MM-DD HH:MM" in UTC, also with "/" for "-" and "T" for the blank; the time may be left
// out (12:00). The year must lie within 1..4000; the other fields are clamped (month 1..12, day
// 1..31 counting on into the next month, hour 0..23, minute 0..59).
Moment parseMoment (const juce::String& text);

struct Coordinates
{
    bool ok = false;          // the text is "lat, lon" with both within range
    double latitude = 0.0;
    double longitude = 0.0;
};

// "lat, lon" in degrees: only digits, ".", ",", "+", "-" and blanks, with at least one comma.
// Coordinates out of range are not coordinates (the text is then a place name to look up).
Coordinates parseCoordinates (const juce::String& text);
} // namespace TypedEntry
