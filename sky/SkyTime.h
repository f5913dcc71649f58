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

// A moment's calendar date with its hour and minute (seconds dropped).
struct CivilTime
{
    CivilDate date;
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
};
CivilTime civilTimeOf (std::int64_t utcMs) noexcept;

// The moment of a calendar date and time of day. The fields are not checked against each other:
// they count on linearly, so day 31 of February 2023 is 3 March and minute 90 is half past the
// next hour. Callers keep the year within the instrument's range, where nothing overflows.
std::int64_t utcMsFromCivil (std::int64_t year, int month, int day, int hour, int minute) noexcept;

// The days of a month (1..12, clamped into that range) of a Gregorian year: February has 29 in
// a year divisible by 4 and not by 100, or divisible by 400.
int daysInMonthUtc (std::int64_t year, int month) noexcept;

// The moment as a decimal year: 1970 + utcMs / msPerJulianYear.
double decimalYear (std::int64_t utcMs) noexcept;

// The English name of a month in full: "January" for 1 .. "December" for 12; "?" outside.
const char* monthName (int month) noexcept;
} // namespace SkyTime
