#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/BrevarostInternal.h"
#include "sky/SkyTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
using SkyTime::msPerDay;

// Milliseconds since 1970 of a proleptic Gregorian date and time (UTC).
std::int64_t utcMs (int year, int month, int day, int hour = 0, int minute = 0)
{
    return SkyTime::daysFromCivil (year, month, day) * msPerDay + (hour * 60 + minute) * 60000LL;
}

double angularDistance (double a, double b)
{
    return std::abs (AngleMath::signedDifference (a, b));
}

// Reference geocentric ecliptic longitudes (degrees) of the nine bodies, made once with PyEphem
// 4.1.4 (Debian python3-ephem; VSOP87 planets, ELP Moon, its own delta T) by
//     b.compute(date, epoch=date); ephem.Ecliptic(b, epoch=date).lon
// i.e. astrometric positions (light time, no aberration, no nutation) referred to the mean
// ecliptic and equinox of date: the frame of the mean elements used here, which drift with the
// equinox of date and leave out aberration and nutation. The first 48 moments are spread evenly
// over 1900-03-01 .. 2100-02-28 with varying hours; the last nine are the moments of largest
// error per body found in a run over 3000 random moments of the same span.
struct ReferenceRow
{
    std::int64_t utcMs;
    double longitude[9];
};

const ReferenceRow referenceRows[] {
    { -2138140800000LL, { 10.3376, 277.3816, 346.5466, 327.2231, 9.9106, 311.0039, 296.6906, 261.2717, 88.8010 } }, // 1902-04-01 00:00:00
    { -2006632081000LL, { 69.6804, 169.9857, 60.3010, 96.4577, 82.8276, 76.6125, 344.5023, 277.5793, 98.9855 } }, // 1906-06-01 02:11:59
    { -1875123362000LL, { 128.0408, 74.8063, 141.1192, 98.2349, 146.9454, 189.5318, 36.2929, 292.6308, 109.7931 } }, // 1910-08-01 04:23:58
    { -1743614643000LL, { 187.2437, 334.1412, 208.6695, 232.8674, 211.2441, 312.5525, 92.1448, 307.8022, 120.1482 } }, // 1914-10-01 06:35:57
    { -1612105924000LL, { 248.3614, 223.1764, 269.7104, 250.1533, 285.2170, 104.5581, 148.1770, 324.1116, 129.2204 } }, // 1918-12-01 08:47:56
    { -1480683605000LL, { 309.5539, 101.0078, 306.6168, 262.8490, 6.5912, 227.1596, 200.1080, 341.6951, 136.9962 } }, // 1923-01-30 10:59:55
    { -1349174886000LL, { 10.8249, 1.7260, 345.2373, 41.6671, 81.0602, 347.2764, 247.4945, 0.0570, 144.5059 } }, // 1927-04-01 13:11:54
    { -1217666167000LL, { 70.1687, 263.4027, 46.0711, 43.9024, 145.3117, 110.3291, 292.6120, 18.2368, 153.0804 } }, // 1931-06-01 15:23:53
    { -1086157448000LL, { 128.5278, 154.1914, 119.3029, 168.2236, 211.6400, 224.0745, 338.9018, 35.4691, 163.0083 } }, // 1935-08-01 17:35:52
    { -954648729000LL, { 187.7281, 44.1907, 194.8204, 194.6792, 303.0825, 3.2206, 29.3558, 51.4905, 173.6213 } }, // 1939-10-01 19:47:51
    { -823226410000LL, { 247.8416, 291.0399, 259.1263, 201.8039, 74.6249, 146.7903, 84.3590, 66.7807, 183.8807 } }, // 1943-11-30 21:59:50
    { -691804091000LL, { 309.0255, 181.0291, 325.8032, 344.5683, 154.5874, 260.9931, 140.0565, 82.5131, 192.9291 } }, // 1948-01-30 00:11:49
    { -560295372000LL, { 10.3268, 75.0992, 19.2263, 347.8580, 228.2700, 23.0935, 191.7256, 99.9733, 200.6165 } }, // 1952-03-31 02:23:48
    { -428786653000LL, { 69.6939, 321.6784, 61.9766, 99.0126, 328.2310, 144.2285, 238.7285, 119.5333, 208.0217 } }, // 1956-05-31 04:35:47
    { -297364334000LL, { 127.1021, 201.6391, 110.2872, 137.4799, 58.0633, 264.4776, 283.5004, 140.4934, 216.4045 } }, // 1960-07-30 06:47:46
    { -165855615000LL, { 186.2504, 106.0507, 173.5863, 142.7977, 128.6224, 55.7752, 329.2608, 162.0805, 226.1149 } }, // 1964-09-29 08:59:45
    { -34346896000LL, { 247.3183, 6.6525, 243.0573, 287.5288, 192.1901, 182.0885, 19.1311, 183.2785, 236.6750 } }, // 1968-11-29 11:11:44
    { 97161823000LL, { 309.5152, 255.3684, 310.0103, 292.2148, 260.4946, 294.4685, 73.8369, 203.0536, 247.0121 } }, // 1973-01-29 13:23:43
    { 228670542000LL, { 10.8088, 144.4595, 25.7941, 19.7870, 339.0194, 59.4204, 130.0480, 220.9372, 256.0933 } }, // 1977-03-31 15:35:42
    { 360092861000LL, { 69.2173, 30.3923, 91.6269, 83.2372, 56.0745, 180.4604, 183.0227, 237.6254, 263.8795 } }, // 1981-05-30 17:47:41
    { 491601580000LL, { 127.5880, 294.0675, 144.9913, 87.1060, 123.6642, 312.6325, 231.4897, 254.1855, 271.3218 } }, // 1985-07-30 19:59:40
    { 623110299000LL, { 186.7415, 186.9238, 177.1560, 230.0983, 186.6974, 99.5162, 277.5811, 271.5029, 279.6262 } }, // 1989-09-29 22:11:39
    { 754532618000LL, { 246.7984, 63.8968, 228.4358, 235.0009, 254.3680, 213.8562, 324.4946, 289.8049, 289.3268 } }, // 1993-11-29 00:23:38
    { 886041337000LL, { 308.9846, 320.5392, 293.0238, 289.7128, 332.9361, 328.5122, 15.2238, 308.7269, 300.0065 } }, // 1998-01-29 02:35:37
    { 1017463656000LL, { 9.3184, 209.6545, 1.1214, 27.4474, 50.0219, 96.9242, 70.2770, 327.2293, 310.4622 } }, // 2002-03-30 04:47:36
    { 1148972375000LL, { 68.7526, 106.4417, 82.0943, 30.8942, 117.3014, 220.9481, 126.9223, 344.5680, 319.7998 } }, // 2006-05-30 06:59:35
    { 1280481094000LL, { 127.1181, 354.2923, 153.2422, 171.8372, 180.2376, 3.3163, 180.7350, 0.3439, 327.8471 } }, // 2010-07-30 09:11:34
    { 1411989813000LL, { 186.2515, 246.8663, 210.8818, 179.5117, 250.6183, 135.6625, 230.3679, 14.8448, 335.3819 } }, // 2014-09-29 11:23:33
    { 1543498532000LL, { 247.2822, 151.4518, 242.1693, 208.4330, 338.5593, 244.6845, 277.6764, 29.2002, 343.7039 } }, // 2018-11-29 13:35:32
    { 1674920851000LL, { 308.4564, 38.6867, 283.5816, 331.9398, 69.6193, 5.4417, 325.4651, 44.9563, 353.5068 } }, // 2023-01-28 15:47:31
    { 1806429570000LL, { 9.8095, 287.5279, 345.5836, 335.3110, 140.9404, 137.2705, 16.6655, 62.7484, 4.3064 } }, // 2027-03-30 17:59:30
    { 1937938289000LL, { 69.2387, 175.2295, 58.6175, 114.5580, 215.6884, 266.0288, 71.9579, 82.1647, 14.9825 } }, // 2031-05-30 20:11:29
    { 2069447008000LL, { 127.6066, 74.8850, 139.7344, 124.8880, 356.8395, 48.1263, 128.7676, 102.4294, 24.6219 } }, // 2035-07-30 22:23:28
    { 2200869327000LL, { 185.7579, 325.1493, 206.4682, 141.2197, 95.5389, 167.3111, 182.8865, 122.6864, 32.9144 } }, // 2039-09-29 00:35:27
    { 2332291646000LL, { 245.7452, 207.7205, 267.1290, 274.5007, 162.3446, 276.3602, 232.9062, 142.1621, 40.5244 } }, // 2043-11-28 02:47:26
    { 2463800365000LL, { 307.9344, 95.6373, 309.7107, 277.8100, 227.4902, 46.2270, 280.5051, 160.3752, 48.8049 } }, // 2048-01-28 04:59:25
    { 2595309084000LL, { 9.3098, 349.2955, 344.8411, 54.6508, 303.5158, 180.1895, 328.3176, 177.8154, 58.5388 } }, // 2052-03-29 07:11:24
    { 2726817803000LL, { 68.7639, 253.1096, 44.1337, 69.5300, 25.9046, 311.8247, 19.2279, 195.5489, 69.2750 } }, // 2056-05-29 09:23:23
    { 2858240122000LL, { 126.1795, 137.7342, 113.6896, 80.6017, 98.3963, 85.6735, 74.1895, 214.2721, 80.0061 } }, // 2060-07-28 11:35:22
    { 2989748841000LL, { 185.2597, 27.0955, 190.2698, 218.4616, 162.6599, 197.3119, 130.8941, 234.0657, 89.8145 } }, // 2064-09-27 13:47:21
    { 3121257560000LL, { 246.2411, 278.8327, 256.6557, 221.4266, 227.4376, 311.7680, 184.9249, 254.4241, 98.1552 } }, // 2068-11-27 15:59:20
    { 3252766279000LL, { 308.4211, 182.0245, 324.7225, 350.4890, 301.3161, 92.0029, 234.4267, 274.3932, 105.6791 } }, // 2073-01-27 18:11:19
    { 3384274998000LL, { 9.7979, 82.8138, 20.0450, 15.0218, 20.9374, 223.1688, 280.8953, 293.0118, 113.7877 } }, // 2077-03-29 20:23:18
    { 3515697317000LL, { 68.2906, 319.6974, 63.0601, 22.8729, 91.9039, 354.3391, 327.3297, 309.7401, 123.2308 } }, // 2081-05-28 22:35:17
    { 3647119636000LL, { 125.7124, 194.7069, 110.3693, 161.8427, 154.8408, 119.1257, 17.0074, 324.7549, 133.7135 } }, // 2085-07-28 00:47:16
    { 3778628355000LL, { 184.7729, 91.3890, 170.6095, 164.5416, 219.8206, 227.9868, 71.3099, 338.9690, 144.3808 } }, // 2089-09-27 02:59:15
    { 3910137074000LL, { 245.7206, 356.7015, 240.5011, 274.1034, 295.7045, 353.4785, 127.6761, 353.8891, 154.1328 } }, // 2093-11-27 05:11:14
    { 4041645793000LL, { 307.8928, 252.4011, 307.1236, 318.3793, 19.6161, 138.8005, 181.2830, 10.4372, 162.4235 } }, // 2098-01-27 07:23:13
    { 364820641196LL, { 121.4580, 32.2245, 104.4031, 149.8580, 94.1106, 184.9811, 184.9616, 236.1047, 262.5102 } }, // 1981-07-24 11:04:01
    { 3878912127377LL, { 249.6111, 272.1379, 235.2319, 227.3156, 178.0877, 320.9358, 113.0615, 349.9136, 151.9555 } }, // 2092-11-30 19:35:27
    { -208274871732LL, { 65.4131, 122.1872, 52.1530, 40.1126, 146.6419, 11.6503, 323.0743, 151.2973, 223.7197 } }, // 1963-05-27 09:52:08
    { -830424099626LL, { 165.0785, 269.0773, 189.0468, 160.9430, 68.2354, 135.1431, 85.7596, 68.8340, 181.1776 } }, // 1943-09-08 14:38:20
    { 3556140537376LL, { 166.8265, 7.3358, 167.9724, 201.2305, 337.8558, 34.4989, 335.1483, 310.6051, 128.8179 } }, // 2082-09-09 00:48:57
    { -2093398009726LL, { 157.2448, 269.6571, 183.2876, 181.4043, 225.5016, 349.7947, 303.7826, 261.6276, 95.5298 } }, // 1903-08-31 20:33:10
    { -1670826538570LL, { 300.1237, 263.9004, 296.7278, 276.5874, 308.7986, 27.0108, 116.8906, 318.5943, 123.5856 } }, // 1917-01-20 17:31:01
    { 2914467515267LL, { 49.9096, 65.3097, 50.9381, 11.1956, 56.9035, 122.0792, 89.3049, 225.3200, 81.5655 } }, // 2062-05-10 06:18:35
    { 3977515344136LL, { 295.9236, 189.8575, 272.2311, 266.4971, 351.8944, 66.4454, 154.3310, 2.3718, 158.1775 } }, // 2096-01-16 01:22:24
};

// What a mean-element method without perturbations can reach over 1900-2100: the Moon's ten
// periodic terms leave about 0.1 deg; Jupiter and Saturn miss their great inequality (up to
// 0.4 and 0.9 deg).
constexpr double tolerance[9] { 0.05, 0.25, 0.1, 0.1, 0.1, 0.5, 1.0, 0.15, 0.15 };
} // namespace

TEST (AngleMath, ReductionStaysInsideOneTurn)
{
    EXPECT_EQ (AngleMath::reduceDegrees (360.0), 0.0);
    EXPECT_EQ (AngleMath::reduceDegrees (-1e-18), 0.0);   // x - floor(x/360)*360 would give 360
    EXPECT_EQ (AngleMath::reduceDegrees (720.0), 0.0);
    EXPECT_DOUBLE_EQ (AngleMath::reduceDegrees (-90.0), 270.0);
    EXPECT_DOUBLE_EQ (AngleMath::reduceDegrees (725.5), 5.5);
    EXPECT_EQ (AngleMath::reduceDegrees (std::nan ("")), 0.0);
    EXPECT_EQ (AngleMath::turnFraction (360.0 - 1e-9), 0.0f);   // rounds to 1.0f as a float

    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> exponent (-20.0, 20.0);
    for (int i = 0; i < 100000; ++i)
    {
        const double x = (i % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, exponent (rng));
        const double r = AngleMath::reduceDegrees (x);
        ASSERT_GE (r, 0.0) << x;
        ASSERT_LT (r, 360.0) << x;
    }
}

TEST (Brevarost, DayNumberCountsTheDaysOfTheCalendar)
{
    struct Case
    {
        std::int64_t ms;
        double expected;
    };

    const auto daysSince1999 = [] (int year, int month, int day)
    { return (double) (SkyTime::daysFromCivil (year, month, day) - SkyTime::daysFromCivil (1999, 12, 31)); };

    const Case cases[] {
        { utcMs (2000, 1, 1, 12), 1.5 },
        { utcMs (1999, 12, 31), 0.0 },
        { 0, -10956.0 },
        { -1, -10957.0 + 86399999.0 / 86400000.0 },
        // Far from 2000 the count is still that of the real calendar, leap centuries included.
        { utcMs (1900, 1, 15), daysSince1999 (1900, 1, 15) },
        { utcMs (1800, 1, 1, 18), daysSince1999 (1800, 1, 1) + 0.75 },
        // Counted apart with Python's datetime (proleptic Gregorian): 0001-01-01 - 1999-12-31.
        { utcMs (1, 1, 1), -730118.0 },
        { utcMs (2100, 3, 1), daysSince1999 (2100, 3, 1) },
        { utcMs (4000, 12, 31), 730851.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (Brevarost::dayNumber (c.ms), c.expected) << c.ms;

    EXPECT_EQ (utcMs (1, 1, 1), AstroState::earliestUtcMs);
    EXPECT_EQ (utcMs (4001, 1, 1) - 1, AstroState::latestUtcMs);
}

TEST (Brevarost, DayNumberIsUnchangedWhereTheFourYearRuleHeld)
{
    // The count the sky used before: 367*y and a leap day every fourth year, right from
    // 1900-03-01 to 2100-02-28 only. Inside that span every moment keeps its day number to the
    // last bit, so every sky of those years is the same as before.
    const auto fourYearRule = [] (std::int64_t ms)
    {
        const auto split = SkyTime::splitDays (ms);
        const auto date = SkyTime::civilFromDays (split.days);
        const std::int64_t y = date.year, m = date.month, D = date.day;
        const std::int64_t whole = 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + D - 730530;
        return static_cast<double> (whole) + static_cast<double> (split.msOfDay) / 3600000.0 / 24.0;
    };

    const auto first = SkyTime::daysFromCivil (1900, 3, 1);
    const auto last = SkyTime::daysFromCivil (2100, 2, 28);
    for (auto day = first; day <= last; ++day)
    {
        const auto ms = day * msPerDay + (day * 7919 % msPerDay + msPerDay) % msPerDay;
        ASSERT_EQ (Brevarost::dayNumber (ms), fourYearRule (ms)) << SkyTime::civilFromDays (day).year;
    }

    // Just outside it the two part: the rule counts a 29 February in 1900 and in 2100.
    EXPECT_EQ (Brevarost::dayNumber (utcMs (1900, 2, 28)) - fourYearRule (utcMs (1900, 2, 28)), 1.0);
    EXPECT_EQ (Brevarost::dayNumber (utcMs (2100, 3, 1)) - fourYearRule (utcMs (2100, 3, 1)), -1.0);
}

TEST (Brevarost, KeplerSolution)
{
    for (double M : { 0.0, 10.0, 90.0, 179.0, 270.0, 359.0 })
        EXPECT_DOUBLE_EQ (solveKepler (M, 0.0), M);

    // Mercury-like and very eccentric orbits: E - e sin E gives back M.
    for (double e : { 0.205635, 0.5, 0.9 })
        for (double M : { 1.0, 30.0, 100.0, 200.0, 355.0 })
        {
            const double E = solveKepler (M, e);
            const double back = E - e * AngleMath::radToDeg * std::sin (E * AngleMath::degToRad);
            EXPECT_NEAR (back, M, e < 0.8 ? 1e-6 : 1e-3) << "e " << e << " M " << M;
        }
}

TEST (Brevarost, PositionsAgreeWithIndependentEphemeris)
{
    double worst[9] {};

    for (const auto& row : referenceRows)
    {
        AstroState state;
        state.skyTimeUtcMs = row.utcMs;
        Brevarost::computeAll (state);

        for (int body = 0; body < 9; ++body)
        {
            const double error = angularDistance (state.naturalLongDeg[body], row.longitude[body]);
            worst[body] = std::max (worst[body], error);
            EXPECT_LT (error, tolerance[body]) << AstroState::bodyName (body) << " at " << row.utcMs;
            EXPECT_DOUBLE_EQ (Brevarost::bodyLongitudeAt (body, row.utcMs), state.naturalLongDeg[body]);
        }

        EXPECT_EQ (state.eclLatDeg[0], 0.0);
        EXPECT_LE (std::abs (state.eclLatDeg[1]), 5.1454 + 1e-9);
    }

    for (int body = 0; body < 9; ++body)
        std::printf ("  %-8s worst %.4f deg (limit %.2f)\n", AstroState::bodyName (body), worst[body], tolerance[body]);
}

// The Sun's geocentric ecliptic longitude (degrees) across the whole calendar, from PyEphem 4.1.4
// as above (mean equinox of date), the moment passed as a Julian day so that PyEphem's own
// switch to the Julian calendar before 1582 plays no part. Forty moments spread over the years 3
// to 3998, then the three of largest error in a run over 4000 random moments of that span. The
// mean elements drift linearly, and PyEphem adds its delta T (hours in antiquity): together they
// stay within 0.31 deg.
namespace
{
struct SunRow
{
    std::int64_t utcMs;
    double longitude;
};

const SunRow farSunRows[] {
    { -62072524800000LL, 280.9300 }, // 0003-01-01 00:00
    { -58840022820000LL, 75.8935 }, // 0105-06-08 05:13
    { -55575812040000LL, 233.3934 }, // 0208-11-15 10:26
    { -52374932460000LL, 30.8834 }, // 0310-04-22 15:39
    { -49113054480000LL, 158.8681 }, // 0413-09-01 20:52
    { -45912092100000LL, 318.9940 }, // 0515-02-08 01:05
    { -42648140520000LL, 111.1929 }, // 0618-07-15 06:18
    { -39415465740000LL, 270.7766 }, // 0720-12-22 11:31
    { -36216918960000LL, 40.6419 }, // 0822-05-01 16:44
    { -32952708180000LL, 195.4408 }, // 0925-10-08 21:57
    { -29751918600000LL, 353.6699 }, // 1027-03-15 02:10
    { -26487707820000LL, 147.9758 }, // 1130-08-22 07:23
    { -23288988240000LL, 280.8915 }, // 1232-01-01 12:36
    { -20024950260000LL, 77.0080 }, // 1335-06-08 17:49
    { -16792279080000LL, 233.4454 }, // 1437-11-15 22:02
    { -13559863500000LL, 31.6611 }, // 1540-04-22 03:15
    { -10329607920000LL, 158.8172 }, // 1642-09-01 08:28
    { -7128555540000LL, 319.2363 }, // 1744-02-08 13:41
    { -3864603960000LL, 112.5950 }, // 1847-07-15 18:54
    { -631932780000LL, 270.8022 }, // 1949-12-22 23:07
    { 2598150000000LL, 41.5188 }, // 2052-05-01 04:20
    { 5830738380000LL, 195.1365 }, // 2154-10-08 09:33
    { 9063240360000LL, 355.0393 }, // 2257-03-15 14:46
    { 12295828740000LL, 149.2794 }, // 2359-08-22 19:59
    { 15494544720000LL, 281.0062 }, // 2461-01-01 00:12
    { 18758582700000LL, 78.4168 }, // 2564-06-08 05:25
    { 21991171080000LL, 232.9354 }, // 2666-11-15 10:38
    { 25223673060000LL, 32.6966 }, // 2769-04-22 15:51
    { 28453925040000LL, 160.1430 }, // 2871-09-01 20:04
    { 31686513420000LL, 319.2649 }, // 2974-02-08 01:17
    { 34918929000000LL, 114.1581 }, // 3076-07-15 06:30
    { 38183053380000LL, 269.9168 }, // 3179-12-22 11:43
    { 41381686560000LL, 42.6369 }, // 3281-05-01 16:56
    { 44614271340000LL, 196.2674 }, // 3383-10-08 21:09
    { 47846686920000LL, 354.5918 }, // 3486-03-15 02:22
    { 51079361700000LL, 150.8659 }, // 3588-08-22 07:35
    { 54309617280000LL, 281.2172 }, // 3691-01-01 12:48
    { 57542115660000LL, 79.8532 }, // 3793-06-08 17:01
    { 60806326440000LL, 234.5717 }, // 3896-11-15 22:14
    { 64007119620000LL, 32.6503 }, // 3998-04-22 03:27
    { 63304658160000LL, 296.6231 }, // 3976-01-17 19:16
    { 63516688320000LL, 194.5476 }, // 3982-10-06 20:32
    { 63708244920000LL, 219.5502 }, // 3988-10-31 22:42
};
} // namespace

TEST (Brevarost, TheSunStandsRightFarFromTheYear2000)
{
    double worst = 0.0;
    for (const auto& row : farSunRows)
    {
        const double error = angularDistance (Brevarost::bodyLongitudeAt (0, row.utcMs), row.longitude);
        worst = std::max (worst, error);
        EXPECT_LT (error, 0.5) << SkyTime::civilFromDays (SkyTime::splitDays (row.utcMs).days).year;
    }
    std::printf ("  Sun, years 3-3998: worst %.3f deg (limit 0.5)\n", worst);
}

TEST (Brevarost, RetrogradeFlagsFollowApparentMotion)
{
    struct Case
    {
        std::int64_t ms;
        int body;
        bool retrograde;
    };

    // Stations from published almanacs: Mercury retrograde 2024-04-01 .. 04-25, Mars
    // 2022-10-30 .. 2023-01-12, Jupiter 2023-09-04 .. 12-31, Saturn 2023-06-17 .. 11-04.
    const Case cases[] {
        { utcMs (2024, 4, 12), 2, true },  { utcMs (2024, 3, 15), 2, false }, { utcMs (2024, 5, 10), 2, false },
        { utcMs (2022, 12, 1), 4, true },  { utcMs (2023, 2, 1), 4, false },
        { utcMs (2023, 10, 15), 5, true }, { utcMs (2023, 7, 15), 5, false },
        { utcMs (2023, 8, 20), 6, true },  { utcMs (2023, 12, 20), 6, false },
    };

    for (const auto& c : cases)
    {
        AstroState state;
        state.skyTimeUtcMs = c.ms;
        Brevarost::computeAll (state);
        EXPECT_EQ (state.retrograde[c.body], c.retrograde) << AstroState::bodyName (c.body) << " at " << c.ms;
        EXPECT_FALSE (state.retrograde[0]);
        EXPECT_FALSE (state.retrograde[1]);
    }

    // The flag turns on at the station: the first half-day step on which the longitude fell.
    bool previous = false;
    int turns = 0;
    for (std::int64_t ms = utcMs (2024, 3, 25); ms < utcMs (2024, 4, 8); ms += msPerDay / 4)
    {
        AstroState state;
        state.skyTimeUtcMs = ms;
        Brevarost::computeAll (state);
        const bool fell = Brevarost::bodyLongitudeAt (2, ms) < Brevarost::bodyLongitudeAt (2, ms - msPerDay / 2);
        EXPECT_EQ (state.retrograde[2], fell);
        turns += (state.retrograde[2] && ! previous) ? 1 : 0;
        previous = state.retrograde[2];
    }
    EXPECT_EQ (turns, 1);
}

TEST (Brevarost, SubsolarPoint)
{
    double lat = 0.0, lon = 0.0;

    // March equinox 2024-03-20 03:06 UTC: the Sun over the equator.
    Brevarost::subsolarPoint (utcMs (2024, 3, 20, 3, 6), lat, lon);
    EXPECT_NEAR (lat, 0.0, 0.02);

    // June solstice 2024-06-20 20:51 UTC: over the tropic.
    Brevarost::subsolarPoint (utcMs (2024, 6, 20, 20, 51), lat, lon);
    EXPECT_NEAR (lat, 23.44, 0.02);

    // At 12:00 UTC near Greenwich, off by the equation of time (at most about 4.1 deg).
    for (int month = 1; month <= 12; ++month)
    {
        Brevarost::subsolarPoint (utcMs (2024, month, 10, 12), lat, lon);
        EXPECT_LT (std::abs (lon), 4.2) << month;
    }

    // Early February the Sun runs 14 minutes late: it stands 3.5 deg east of Greenwich at noon.
    Brevarost::subsolarPoint (utcMs (2024, 2, 11, 12), lat, lon);
    EXPECT_NEAR (lon, 3.55, 0.1);

    // Midnight UTC: the Sun is over the date line, longitude in (-180, 180].
    Brevarost::subsolarPoint (utcMs (2024, 4, 15, 0), lat, lon);
    EXPECT_GT (lon, -180.0);
    EXPECT_LE (lon, 180.0);
    EXPECT_GT (std::abs (lon), 175.0);
}

//==============================================================================================
namespace
{
const AstroState::Aspect* findAspect (const AstroState& state, int a, int b)
{
    for (const auto& aspect : state.aspects)
        if (aspect.a == a && aspect.b == b)
            return &aspect;
    return nullptr;
}

// The lights opposite and every planet together 30 deg past the Sun: the only aspects are the
// planets' mutual conjunctions (which count for neither index) and the lights' opposition.
AstroState lightsOpposite()
{
    AstroState state;
    state.skyTimeUtcMs = utcMs (2024, 6, 1, 12);
    double natural[9] { 10.0, 190.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0, 40.0 };
    std::copy (std::begin (natural), std::end (natural), std::begin (state.naturalLongDeg));
    Brevarost::finalizeGeometry (Brevarost::dayNumber (state.skyTimeUtcMs), state);
    return state;
}
} // namespace

TEST (BrevarostGeometry, AspectOrbsAndStrengths)
{
    const double w[9] { 1.0, 1.0, 0.7, 0.7, 0.7, 0.4, 0.4, 0.4, 0.4 };

    struct Case
    {
        int a, b;
        double separation;
        int expectedType;   // -1: no aspect
        double expectedStrength;
    };

    const Case cases[] {
        { 2, 4, 7.99, 0, (1.0 - 7.99 / 8.0) * std::sqrt (w[2] * w[4]) },
        { 2, 4, 8.0, -1, 0.0 },
        { 2, 4, 61.5, 1, 0.625 * std::sqrt (w[2] * w[4]) },
        { 2, 4, 64.0, -1, 0.0 },
        { 3, 6, 120.0, 3, std::sqrt (0.7 * 0.4) },
        { 0, 5, 93.0, 2, 0.5 * std::sqrt (w[0] * w[5]) },
        { 0, 1, 180.0, 4, 1.0 },
        { 0, 1, 172.0, -1, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Every other body far from the pair's and from each other's aspects is not needed: only
        // the pair under test is looked up.
        AstroState state;
        state.eclLongDeg[c.a] = 100.0;
        state.eclLongDeg[c.b] = 100.0 + c.separation;
        Brevarost::computeAspects (state);

        const auto* aspect = findAspect (state, c.a, c.b);
        if (c.expectedType < 0)
        {
            EXPECT_EQ (aspect, nullptr) << c.separation;
            continue;
        }

        ASSERT_NE (aspect, nullptr) << c.separation;
        EXPECT_EQ (aspect->type, c.expectedType);
        EXPECT_NEAR (aspect->strength, c.expectedStrength, 1e-6) << c.separation;
    }
    EXPECT_NEAR (std::sqrt (0.7 * 0.4), 0.5292, 1e-4);
}

TEST (BrevarostGeometry, IndicesAndOrderOfAspects)
{
    auto state = lightsOpposite();
    const auto* opposition = findAspect (state, 0, 1);
    ASSERT_NE (opposition, nullptr);
    EXPECT_EQ (opposition->type, 4);
    EXPECT_FLOAT_EQ (opposition->strength, 1.0f);
    EXPECT_EQ (state.aspects.size(), 1u + 21u);   // and 21 planet conjunctions
    EXPECT_NEAR (state.tensionIndex, 0.6044, 1e-4);
    EXPECT_EQ (state.harmonyIndex, 0.0f);
    EXPECT_EQ (state.aspects.front().a, 0);       // the strongest comes first

    for (size_t i = 1; i < state.aspects.size(); ++i)
        EXPECT_GE (state.aspects[i - 1].strength, state.aspects[i].strength);

    // A conjunction changes neither index: bend the Moon onto the Sun.
    state.bodyOffsetDeg[1] = 180.0;
    Brevarost::finalizeGeometry (Brevarost::dayNumber (state.skyTimeUtcMs), state);
    EXPECT_EQ (findAspect (state, 0, 1)->type, 0);
    EXPECT_EQ (state.tensionIndex, 0.0f);
    EXPECT_EQ (state.harmonyIndex, 0.0f);
}

TEST (BrevarostGeometry, OffsetsMoveLongitudePhaseAltitudeAndHouse)
{
    AstroState state;
    state.skyTimeUtcMs = utcMs (2024, 4, 8, 18, 21);   // total solar eclipse: new moon
    Brevarost::computeAll (state);
    EXPECT_LT (std::min (state.moonPhase, 1.0f - state.moonPhase), 0.01f);

    const double moonAltitude = state.altitudeDeg[1];
    const int moonHouse = state.house[1];

    state.bodyOffsetDeg[1] = 180.0;
    Brevarost::computeAll (state);
    EXPECT_NEAR (state.moonPhase, 0.5, 0.01);
    EXPECT_NEAR (angularDistance (state.eclLongDeg[1], state.naturalLongDeg[1]), 180.0, 1e-9);
    EXPECT_NE (state.house[1], moonHouse);
    EXPECT_EQ ((moonHouse - 1 + 6) % 12 + 1, state.house[1]);
    EXPECT_GT (std::abs (state.altitudeDeg[1] - moonAltitude), 1.0);
}

TEST (BrevarostGeometry, EqualHousesFromTheAscendant)
{
    AstroState state;
    state.skyTimeUtcMs = utcMs (2024, 6, 1, 12);
    state.latitude = 48.85;
    state.longitude = 2.35;
    Brevarost::computeAll (state);
    const double d = Brevarost::dayNumber (state.skyTimeUtcMs);
    const double ascendant = state.ascendantDeg;

    state.naturalLongDeg[4] = ascendant;
    state.naturalLongDeg[5] = AngleMath::reduceDegrees (ascendant + 30.0);
    state.naturalLongDeg[6] = AngleMath::reduceDegrees (ascendant - 0.5);
    Brevarost::finalizeGeometry (d, state);

    EXPECT_EQ (state.ascendantDeg, ascendant);   // the ascendant does not follow the bodies
    EXPECT_EQ (state.house[4], 1);
    EXPECT_EQ (state.house[5], 2);
    EXPECT_EQ (state.house[6], 12);

    // The ascendant is on the eastern horizon: a body there (on the ecliptic) has altitude 0.
    EXPECT_NEAR (state.altitudeDeg[4], 0.0, 0.6);   // its latitude is kept, up to a few tenths
}

TEST (BrevarostGeometry, TideIndexEnds)
{
    // At the North Pole the altitude is the declination. Both lights at the equinox point on the
    // ecliptic stand on the horizon; at ecliptic latitude 90 - obliquity and longitude 90 they
    // stand at the pole's zenith.
    AstroState state;
    state.skyTimeUtcMs = utcMs (2024, 6, 1, 12);
    state.latitude = 90.0;
    const double d = Brevarost::dayNumber (state.skyTimeUtcMs);
    Brevarost::finalizeGeometry (d, state);
    EXPECT_NEAR (state.altitudeDeg[0], 0.0, 1e-9);
    EXPECT_NEAR (state.tideIndex, 0.0f, 1e-6);

    const double obliquity = 23.4393 - 3.563e-7 * d;
    for (int body : { 0, 1 })
    {
        state.naturalLongDeg[body] = 90.0;
        state.eclLatDeg[body] = 90.0 - obliquity;
    }
    Brevarost::finalizeGeometry (d, state);
    EXPECT_NEAR (state.altitudeDeg[1], 90.0, 1e-4);
    EXPECT_NEAR (state.tideIndex, 1.0f, 1e-6);
}

TEST (BrevarostGeometry, GeomagneticField)
{
    AstroState state;   // Greenwich
    state.skyTimeUtcMs = utcMs (2020, 1, 1);
    Brevarost::computeAll (state);
    EXPECT_NEAR (state.fieldMicroTesla, 47.8, 0.15);
    EXPECT_NEAR (state.declinationDeg, 0.5, 0.15);

    // Secular variation held at the 2120 and 1920 coefficients beyond them.
    auto fieldAt = [] (std::int64_t ms, double latitude)
    {
        AstroState s;
        s.skyTimeUtcMs = ms;
        s.latitude = latitude;
        Brevarost::computeAll (s);
        return s;
    };
    EXPECT_EQ (fieldAt (utcMs (2130, 1, 1), 51.0).fieldMicroTesla, fieldAt (utcMs (2500, 1, 1), 51.0).fieldMicroTesla);
    EXPECT_EQ (fieldAt (utcMs (1900, 1, 1), 51.0).fieldMicroTesla, fieldAt (utcMs (1500, 1, 1), 51.0).fieldMicroTesla);
    EXPECT_NE (fieldAt (utcMs (2060, 1, 1), 51.0).fieldMicroTesla, fieldAt (utcMs (2020, 1, 1), 51.0).fieldMicroTesla);

    // The poles use colatitudes 0.1 and 179.9 deg: finite, strong, the same as just inside.
    for (double latitude : { 90.0, -90.0 })
    {
        const auto s = fieldAt (utcMs (2020, 1, 1), latitude);
        EXPECT_TRUE (std::isfinite (s.fieldMicroTesla) && std::isfinite (s.declinationDeg));
        EXPECT_GT (s.fieldMicroTesla, 50.0f);   // the dipole's poles are the strongest
        EXPECT_EQ (s.fieldMicroTesla, fieldAt (utcMs (2020, 1, 1), latitude > 0 ? 89.95 : -89.95).fieldMicroTesla);
    }
}

TEST (BrevarostGeometry, WholeSkyStaysFiniteAcrossTheRange)
{
    std::mt19937_64 rng (11);
    std::uniform_int_distribution<std::int64_t> moment (AstroState::earliestUtcMs, AstroState::latestUtcMs);
    std::uniform_real_distribution<double> lat (-90.0, 90.0), lon (-180.0, 180.0);

    for (int i = 0; i < 2000; ++i)
    {
        AstroState s;
        s.skyTimeUtcMs = moment (rng);
        s.latitude = i % 50 == 0 ? (i % 100 == 0 ? 90.0 : -90.0) : lat (rng);
        s.longitude = lon (rng);
        s.bodyOffsetDeg[i % 9] = lon (rng) * 3.0;
        Brevarost::computeAll (s);

        for (int b = 0; b < 9; ++b)
        {
            ASSERT_TRUE (s.eclLongDeg[b] >= 0.0 && s.eclLongDeg[b] < 360.0);
            ASSERT_TRUE (s.altitudeDeg[b] >= -90.0 && s.altitudeDeg[b] <= 90.0);
            ASSERT_TRUE (std::isfinite (s.eclLatDeg[b]));
            ASSERT_TRUE (s.house[b] >= 1 && s.house[b] <= 12);
        }
        ASSERT_TRUE (s.ascendantDeg >= 0.0 && s.ascendantDeg < 360.0);
        ASSERT_TRUE (s.moonPhase >= 0.0f && s.moonPhase < 1.0f);
        ASSERT_TRUE (s.tideIndex >= 0.0f && s.tideIndex <= 1.0f);
        ASSERT_TRUE (std::isfinite (s.fieldMicroTesla) && std::isfinite (s.declinationDeg));
        ASSERT_LE (s.aspects.size(), 36u);
    }

    // Any int64 moment at all (the reader keeps times within years 1..4000, code may not).
    for (std::int64_t ms : { std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max() })
    {
        AstroState s;
        s.skyTimeUtcMs = ms;
        Brevarost::computeAll (s);
        EXPECT_TRUE (std::isfinite (Brevarost::dayNumber (ms)));
        for (int b = 0; b < 9; ++b)
            EXPECT_TRUE (std::isfinite (s.altitudeDeg[b]) && s.eclLongDeg[b] < 360.0);
        EXPECT_TRUE (std::isfinite (s.fieldMicroTesla));
    }

    // A place that is not a number falls back to Greenwich's instead of spreading NaN.
    AstroState s;
    s.latitude = std::nan ("");
    s.longitude = std::numeric_limits<double>::infinity();
    s.bodyOffsetDeg[3] = std::nan ("");
    Brevarost::computeAll (s);
    AstroState greenwich;
    Brevarost::computeAll (greenwich);
    EXPECT_EQ (s.ascendantDeg, greenwich.ascendantDeg);
    EXPECT_EQ (s.eclLongDeg[3], greenwich.eclLongDeg[3]);
}
