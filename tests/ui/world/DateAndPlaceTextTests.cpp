// What the listener types and reads for the sky's moment and place: typed moments, typed
// coordinates, the date text, degrees and minutes, and which date card a click lands on.

#include "sky/SkyTime.h"
#include "ui/world/DateFlip.h"
#include "ui/world/LocationPlate.h"
#include "ui/world/TypedEntry.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
std::int64_t utc (std::int64_t year, int month, int day, int hour, int minute)
{
    return SkyTime::utcMsFromCivil (year, month, day, hour, minute);
}

juce::MouseEvent clickAt (juce::Component& component, float x, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (x, 10.0f);
    const auto down = dragged ? at.translated (-20.0f, 0.0f) : at;
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, down, now, 1, dragged };
}
} // namespace

TEST (TypedMoment, Table)
{
    struct Case
    {
        const char* text;
        std::int64_t expected;   // -1: refused
        const char* problem;
    };
    const Case cases[] {
        { "2024-03-10", utc (2024, 3, 10, 12, 0), "" },                   // no time: noon
        { "2024/03/10T06:30", utc (2024, 3, 10, 6, 30), "" },
        { "  2024-03-10 06:30  ", utc (2024, 3, 10, 6, 30), "" },
        { "2024-03-10 25:99", utc (2024, 3, 10, 23, 59), "" },            // clamped
        { "2024-13-40 10:00", utc (2024, 12, 31, 10, 0), "" },            // month and day clamped
        { "2023-02-31 08:00", utc (2023, 3, 3, 8, 0), "" },               // day 31 of February counts on
        { "2024-03-10  10:00", utc (2024, 3, 10, 0, 0), "" },             // two blanks: the time is empty
        { "2024-03-10 7", utc (2024, 3, 10, 7, 0), "" },
        { "+5-01-01 00:00", utc (5, 1, 1, 0, 0), "" },                    // "+5" is 5
        { "2024-+3-+5", utc (2024, 3, 5, 12, 0), "" },
        { "4000-12-31 23:59", utc (4000, 12, 31, 23, 59), "" },
        { "1-01-01 00:00", utc (1, 1, 1, 0, 0), "" },
        { "2024-03-10 -5:-7", utc (2024, 3, 10, 0, 0), "" },
        { "0-01-01", -1, "year out of range" },
        { "4001-01-01", -1, "year out of range" },
        { "4294967297-01-01", -1, "year out of range" },                  // saturates, never wraps to 1
        { "-2024-01-01", -1, "year out of range" },
        { "abc-01-01", -1, "year out of range" },
        { "2024-03", -1, "use YYYY-MM-DD HH:MM" },
        { "", -1, "use YYYY-MM-DD HH:MM" },
        { "yesterday", -1, "use YYYY-MM-DD HH:MM" },
    };

    for (const auto& c : cases)
    {
        const auto moment = TypedEntry::parseMoment (c.text);
        EXPECT_EQ (moment.ok, c.expected != -1) << c.text;
        if (c.expected != -1)
            EXPECT_EQ (moment.utcMs, c.expected) << c.text;
        else
            EXPECT_EQ (moment.problem, c.problem) << c.text;
    }
}

TEST (TypedPlace, CoordinatesOrANameToLookUp)
{
    struct Case
    {
        const char* text;
        bool coordinates;
        double latitude, longitude;
    };
    const Case cases[] {
        { "51.5, -0.12", true, 51.5, -0.12 },
        { "-33.9, 151.2", true, -33.9, 151.2 },
        { " +10 ,  -20.5 ", true, 10.0, -20.5 },
        { "90, 180", true, 90.0, 180.0 },
        { "95, 10", false, 0, 0 },           // out of range: a name to search
        { "10, 181", false, 0, 0 },
        { "51.5 -0.12", false, 0, 0 },       // no comma
        { "Paris, TX", false, 0, 0 },        // letters
        { "1e2, 3", false, 0, 0 },
        { "99999999999999999999999, 1", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto typed = TypedEntry::parseCoordinates (c.text);
        EXPECT_EQ (typed.ok, c.coordinates) << c.text;
        if (c.coordinates)
        {
            EXPECT_DOUBLE_EQ (typed.latitude, c.latitude) << c.text;
            EXPECT_DOUBLE_EQ (typed.longitude, c.longitude) << c.text;
        }
    }
}

TEST (DateText, FormatUtc)
{
    EXPECT_EQ (formatUtc (0), "1970-01-01 00:00");
    EXPECT_EQ (formatUtc (utc (5, 3, 10, 6, 30)), "5-03-10 06:30");
    EXPECT_EQ (formatUtc (utc (4000, 12, 31, 23, 59) + 59999), "4000-12-31 23:59");
    EXPECT_EQ (formatUtc (utc (1969, 12, 31, 23, 59)), "1969-12-31 23:59");
}

TEST (DegreeText, RoundedBeforeItIsSplit)
{
    const auto deg = juce::String::fromUTF8 ("\xc2\xb0");
    const auto min = juce::String::fromUTF8 ("\xe2\x80\xb2");
    struct Case
    {
        double value;
        const char* text;   // with D for the degree sign and M for the minute sign
    };
    const Case cases[] {
        { 51.4779, "51D 28.7M N" },
        { 0.0, "0D 00.0M N" },
        { -33.9, "33D 54.0M S" },
        { 51.9995, "52D 00.0M N" },     // 51° 59.97′ rounds up to the next degree
        { -0.99999, "1D 00.0M S" },
        { 179.99, "179D 59.4M N" },
        { 10.0083333, "10D 00.5M N" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LocationPlate::formatDegrees (c.value, "N", "S"),
                   juce::String (c.text).replace ("D", deg).replace ("M", min)) << c.value;

    EXPECT_EQ (LocationPlate::formatDegrees (std::numeric_limits<double>::quiet_NaN(), "N", "S"),
               juce::String::fromUTF8 ("\xe2\x80\x94"));
}

TEST (DateFlipCards, ClicksPickACardOrOpenTheEditor)
{
    DateFlip plate;
    plate.setSize (200, 40);   // ww = 191: day [0, 34.38), month [37.38, 83.22), year [86.22, 137.79), time [140.79, 200)

    std::vector<int> picks;
    int plainClicks = 0;
    plate.onPick = [&] (int card) { picks.push_back (card); };
    plate.onClick = [&] { ++plainClicks; };

    for (float x : { 5.0f, 40.0f, 100.0f, 150.0f, 199.0f })
        plate.mouseUp (clickAt (plate, x));
    EXPECT_EQ (picks, (std::vector<int> { 0, 1, 2, 3, 3 }));
    EXPECT_EQ (plainClicks, 0);

    // The 3-px gaps between the cards and the outside open the typed editor.
    for (float x : { 35.0f, 85.0f, 138.0f, -1.0f, 200.0f })
        plate.mouseUp (clickAt (plate, x));
    EXPECT_EQ (plainClicks, 5);

    // A drag is no click; without a pick handler every click is a plain one.
    plate.mouseUp (clickAt (plate, 5.0f, true));
    EXPECT_EQ (plainClicks, 5);
    plate.onPick = nullptr;
    plate.mouseUp (clickAt (plate, 5.0f));
    EXPECT_EQ (plainClicks, 6);
    EXPECT_EQ (picks.size(), 5u);
}
