#include "sky/SkyTime.h"

namespace SkyTime
{
// Hinnant, "chrono-compatible low-level date algorithms": eras of 400 years counted from
// 0000-03-01, so that the leap day ends each year of the count.
CivilDate civilFromDays (std::int64_t z) noexcept
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;                                      // [0, 146096]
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
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                 // [0, 146096]
    return era * 146097 + doe - 719468;
}

DayAndTime splitDays (std::int64_t utcMs) noexcept
{
    DayAndTime t { utcMs / msPerDay, utcMs % msPerDay };
    if (t.msOfDay < 0)
    {
        t.msOfDay += msPerDay;
        --t.days;
    }
    return t;
}

double decimalYear (std::int64_t utcMs) noexcept
{
    return static_cast<double> (utcMs) / msPerJulianYear + 1970.0;
}
} // namespace SkyTime
