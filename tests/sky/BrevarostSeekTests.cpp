// The date seek: the moment a body stands at a longitude, checked against an independent
// ephemeris.

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
using SkyTime::msPerDay;

std::int64_t utcMs (int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return SkyTime::daysFromCivil (year, month, day) * msPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL;
}

double angularDistance (double a, double b)
{
    return std::abs (AngleMath::signedDifference (a, b));
}

// Seeks over bodies, targets and starting moments. found is the moment the seek returned when the
// table was made; reference is the body's geocentric ecliptic longitude at that moment from
// PyEphem 4.1.4 (Debian python3-ephem), made once by
//     b.compute(d, epoch=d); ephem.Ecliptic(b, epoch=d).lon
// (the mean ecliptic and equinox of date, the frame of the sky model). The seek must still land
// within ten minutes of found (the Moon moves at most 0.1 deg in that time), and the independent
// position there must lie within 1 deg of the pointer, less that 0.1 deg.
struct SeekReference
{
    int body;
    double target;
    std::int64_t start;
    std::int64_t found;
    double reference;
};

const SeekReference seekReferences[] {
    { 0, 0.0, 1712707200000LL, 1710903804887LL, 0.0049 },         // from 2024-04-10: 2024-03-20 03:03
    { 0, 90.0, 1712707200000LL, 1718915237298LL, 89.9909 },       // 2024-06-20 20:27
    { 1, 123.4, 1712707200000LL, 1713257997246LL, 123.3780 },     // 2024-04-16 08:59
    { 2, 20.0, 1712707200000LL, 1713172210485LL, 20.0013 },       // 2024-04-15 09:10, Mercury retrograde
    { 3, 200.0, 1712707200000LL, 1700973927102LL, 200.0057 },     // 2023-11-26 04:45
    { 4, 300.0, 1735689600000LL, 1769161074720LL, 300.0155 },     // from 2025-01-01: 2026-01-23 09:37
    { 5, 45.0, 1712707200000LL, 1692222459530LL, 45.0129 },       // 2023-08-16 21:47, near a station
    { 6, 350.0, 1712707200000LL, 1740367816790LL, 350.1036 },     // 2025-02-24 03:30, past a station
    { 7, 60.0, 1712707200000LL, 1762462136738LL, 60.0425 },       // 2025-11-06 20:48, near a station
    { 8, 0.0, 1712707200000LL, 1761472148430LL, 359.9043 },       // 2025-10-26 09:49, near a station
    { 1, 10.0, 541933500000LL, 541663823875LL, 10.0580 },         // from 1987-03-05 09:05: 1987-03-02 06:10
    { 4, 100.0, 2887401600000LL, 2858446687279LL, 99.9898 },      // from 2061-07-01: 2060-07-30 20:58
    { 6, 200.0, -631152000000LL, -542412360183LL, 199.5098 },     // from 1950-01-01: 1952-10-24 01:53
};
} // namespace

TEST (BrevarostSeek, DraggingTheSunToTheEquinoxPointFindsTheMarchEquinox)
{
    // PyEphem: ephem.previous_equinox of 10 April of the year, the date given as a Julian day
    // (proleptic Gregorian; PyEphem's own date texts switch to the Julian calendar before 1582).
    struct Equinox
    {
        std::int64_t from, equinox;
    };
    const Equinox equinoxes[] {
        { utcMs (2024, 4, 10), utcMs (2024, 3, 20, 3, 6, 22) },
        { utcMs (5, 4, 10), utcMs (5, 3, 20, 21, 7, 58) },
        { utcMs (1800, 4, 10), utcMs (1800, 3, 20, 20, 11, 33) },
        { utcMs (3998, 4, 10), utcMs (3998, 3, 20, 13, 31, 3) },
    };
    for (const auto& e : equinoxes)
    {
        bool found = false;
        const auto t = Brevarost::solveTimeForBodyLongitude (0, 0.0, e.from, found);
        EXPECT_TRUE (found);
        EXPECT_LT (std::llabs (t - e.equinox), msPerDay / 2) << "hours off: " << (t - e.equinox) / 3600000.0;
    }
}

TEST (BrevarostSeek, TheBodyStandsUnderThePointerAtTheFoundDate)
{
    for (const auto& c : seekReferences)
    {
        SCOPED_TRACE (juce::String (AstroState::bodyName (c.body)) + " to " + juce::String (c.target) + " from "
                      + juce::String (c.start));
        bool found = false;
        const auto t = Brevarost::solveTimeForBodyLongitude (c.body, c.target, c.start, found);
        ASSERT_TRUE (found);
        EXPECT_LT (std::llabs (t - c.found), 600000LL) << "the seek now lands elsewhere; the reference is for " << c.found;
        EXPECT_LT (angularDistance (c.reference, c.target), 0.9);
        EXPECT_LT (angularDistance (Brevarost::bodyLongitudeAt (c.body, t), c.target), 1.0);
    }
}

TEST (BrevarostSeek, TheSunAndTheMoonReachEveryLongitudeWithinOneTurn)
{
    // They never turn back, so the Newton steps alone bring them to the target within 0.02 deg,
    // and the nearest passage lies within half of their period.
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> longitude (0.0, 360.0);
    std::uniform_int_distribution<std::int64_t> moment (utcMs (1901, 1, 1), utcMs (2099, 1, 1));

    for (int i = 0; i < 200; ++i)
    {
        const int body = i % 2;
        const double target = longitude (rng);
        const auto start = moment (rng);
        bool found = false;
        const auto t = Brevarost::solveTimeForBodyLongitude (body, target, start, found);
        ASSERT_TRUE (found) << body << " " << target << " " << start;
        EXPECT_LT (angularDistance (Brevarost::bodyLongitudeAt (body, t), target), 0.02) << body << " " << target << " " << start;
        EXPECT_LT (std::llabs (t - start), (body == 0 ? 190 : 16) * msPerDay) << body << " " << target << " " << start;
    }
}

TEST (BrevarostSeek, APlaceBeyondTheCalendarIsNotFoundAndNoMomentLeavesIt)
{
    // Neptune needs some eighty years to move 170 deg on, and the calendar ends with the year
    // 4000: the seek stops at the end and reports nothing found.
    const auto start = utcMs (3995, 1, 1);
    const double target = Brevarost::bodyLongitudeAt (8, start) + 170.0;
    bool found = true;
    const auto t = Brevarost::solveTimeForBodyLongitude (8, target, start, found);
    EXPECT_FALSE (found);
    EXPECT_GE (t, AstroState::earliestUtcMs);
    EXPECT_LE (t, AstroState::latestUtcMs);

    // The same at the other end, and a start outside the calendar is brought into it.
    const auto early = utcMs (3, 1, 1);
    Brevarost::solveTimeForBodyLongitude (8, Brevarost::bodyLongitudeAt (8, early) - 170.0, early, found);
    EXPECT_FALSE (found);
    const auto fromOutside = Brevarost::solveTimeForBodyLongitude (0, 10.0, AstroState::latestUtcMs + 1000 * msPerDay, found);
    EXPECT_TRUE (found);
    EXPECT_LE (fromOutside, AstroState::latestUtcMs);
}

TEST (BrevarostSeek, NoBodyOrNoTargetFindsNothing)
{
    const auto start = utcMs (2024, 4, 10);
    for (const auto& [body, target] : { std::pair { -1, 10.0 }, std::pair { 9, 10.0 },
                                        std::pair { 0, std::numeric_limits<double>::quiet_NaN() },
                                        std::pair { 0, std::numeric_limits<double>::infinity() } })
    {
        bool found = true;
        EXPECT_EQ (Brevarost::solveTimeForBodyLongitude (body, target, start, found), start);
        EXPECT_FALSE (found);
    }
}
