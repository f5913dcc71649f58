#pragma once

#include <cstdint>

// Calendar arithmetic on UTC moments (milliseconds since 1970-01-01 00:00 UTC): the proleptic
// Gregorian calendar with astronomical year numbering (year 0 is 1 BC), by Hinnant's
// days-from-civil method and its inverse, and decimal years of 365.25 days. Whole days are taken
// by floor division, so moments before 1970 count back. [any thread, no allocation]
namespace SkyTime
{
inline constexpr std::int64_t msPerDay = 86400000;
inline constexpr double msPerJulianYear = 31557600000.0;   // 365.25 days

struct CivilDate
{
    std::int64_t year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
};

// The calendar date of a count of days since 1970-01-01 (valid for every int64 day count the
// instrument can produce).
CivilDate civilFromDays (std::int64_t daysSinceEpoch) noexcept;

// The count of days since 1970-01-01 of a calendar date; the inverse of civilFromDays.
std::int64_t daysFromCivil (std::int64_t year, int month, int day) noexcept;

// A moment split into whole days since 1970-01-01 (floor division) and the milliseconds into
// that day (0 .. msPerDay - 1), without forming days * msPerDay (which overflows at the ends of
// int64).
struct DayAndTime
{
    std::int64_t days = 0;
    std::int64_t msOfDay = 0;
};
DayAndTime splitDays (std::int64_t utcMs) noexcept;

// The moment as a decimal year: 1970 + utcMs / msPerJulianYear.
double decimalYear (std::int64_t utcMs) noexcept;
} // namespace SkyTime
