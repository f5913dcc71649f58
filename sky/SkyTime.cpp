/*
 * Turns millisecond moments into calendar fields and back, in integer arithmetic except for the
 * decimal year. On the way out, civilTimeOf splits a moment into days and a remainder, then
 * civilFromDays dates the days. On the way back, utcMsFromCivil scales the result of daysFromCivil
 * and adds the time of day. Both directions must use the same day offset and March-based year, or
 * a round trip would shift the date.
 */
#include "sky/SkyTime.h"

namespace SkyTime
{
// Hinnant, "chrono-compatible low-level date algorithms": eras of 400 years counted from
// 0000-03-01, so that the leap day ends each year of the count.
CivilDate civilFromDays (std::int64_t z) noexcept
{
    // Moves day 0 from 1970-01-01 to 0000-03-01; input 0 becomes 719468, which is era 4, year 369
    // of it, day 306, and so 1 January 1970.
    z += 719468;
    // Division truncates towards zero, so a negative z is shifted first: -1 gives era -1 and doe
    // 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;                                      // [0, 146096]
    // The last term matters on an era's final day: without it, 146096 would give year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    const std::int64_t mp = (5 * doy + 2) / 153;                                    // [0, 11]

    CivilDate date;
    date.day = static_cast<int> (doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int> (mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

std::int64_t daysFromCivil (std::int64_t year, int month, int day) noexcept
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;                                          // [0, 399]
    // Months count from March, so their starts run 0, 31, 61 without a leap-year test.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                 // [0, 146096]
    return era * 146097 + doe - 719468;
}

DayAndTime splitDays (std::int64_t utcMs) noexcept
{
    DayAndTime t { utcMs / msPerDay, utcMs % msPerDay };
    // The remainder takes the sign of utcMs: -1 ms becomes day -1 with 86399999 ms.
    if (t.msOfDay < 0)
    {
        t.msOfDay += msPerDay;
        --t.days;
    }
    return t;
}

CivilTime civilTimeOf (std::int64_t utcMs) noexcept
{
    const auto split = splitDays (utcMs);
    CivilTime t;
    t.date = civilFromDays (split.days);
    t.hour = static_cast<int> (split.msOfDay / 3600000);
    t.minute = static_cast<int> ((split.msOfDay / 60000) % 60);
    return t;
}

std::int64_t utcMsFromCivil (std::int64_t year, int month, int day, int hour, int minute) noexcept
{
    return daysFromCivil (year, month, day) * msPerDay + static_cast<std::int64_t> (hour) * 3600000
           + static_cast<std::int64_t> (minute) * 60000;
}

int daysInMonthUtc (std::int64_t year, int month) noexcept
{
    static constexpr int days[12] { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    month = month < 1 ? 1 : (month > 12 ? 12 : month);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

double decimalYear (std::int64_t utcMs) noexcept
{
    return static_cast<double> (utcMs) / msPerJulianYear + 1970.0;
}

const char* monthName (int month) noexcept
{
    static const char* const names[12] { "January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December" };
    return month >= 1 && month <= 12 ? names[month - 1] : "?";
}
} // namespace SkyTime
