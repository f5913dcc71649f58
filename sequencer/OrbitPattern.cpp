#include "sequencer/OrbitPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr int numSteps = OrbitPattern::numSteps;

// Rhythmic figures, one character per step: a digit 1 to 9 is a hit of that strength, 0 a rest.
constexpr const char* kickFigs[8] = {
    "9000000090000000", "9000900090009000", "9000009000900000", "9000000090090000",
    "9009000090000000", "9000009009000000", "9000900000009000", "9000000090001000",
};

constexpr const char* snareFigs[6] = {
    "0000900000009000", "0000000090000000", "0000900000009010",
    "0000900000090000", "0000900000009000", "0000090000009000",
};

constexpr const char* hatFigs[5] = {
    "9060906090609060", "9363936393639363", "0060906000609060", "9060906090609363", "9006900690069006",
};

constexpr const char* bassFigs[5] = {
    "9000000070090000", "9000700000900070", "9009000090000000", "9000009000007000", "9000000090000000",
};

constexpr int pentatonic[6] = { 0, 3, 5, 7, 10, 12 };

enum Body { sun = 0, moon = 1, mercury = 2, venus = 3, mars = 4, jupiter = 5, saturn = 6 };

// Which of n equal slices of the zodiac a longitude falls in. Longitudes below 0 count as 0 and
// above 359.999 as 359.999, so a figure index is always in range; NaN has no slice and counts
// as 0 too (the comparison below is false for it).
int sector (double longitudeDeg, int n) noexcept
{
    double x = longitudeDeg;
    if (! (x >= 0.0))
        x = 0.0;
    x = std::min (x, 359.999);
    return static_cast<int> (x / 360.0 * n) % n;
}

// Truncation toward zero into a 32-bit integer, saturating at its ends; NaN gives 0. A plain
// cast of a value outside the int range (a corrupt or unreduced longitude) is undefined.
std::int32_t truncateToInt32 (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    if (x >= static_cast<double> (std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (x <= static_cast<double> (std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t> (x);
}

// The hash seed of a body: its whole degrees of longitude times a large odd constant, in
// wrapping unsigned 32-bit arithmetic. A negative longitude keeps its sign bits.
std::uint32_t longitudeSeed (double longitudeDeg) noexcept
{
    return static_cast<std::uint32_t> (truncateToInt32 (longitudeDeg)) * 374761393u;
}

// A level multiplier from 0.92 to 1.08 per step: an integer hash (multiply, xor-shift, multiply,
// fold the halves) of the seed and the step, so a pattern is humanised yet reproducible.
double jitter (std::uint32_t seed, int step) noexcept
{
    std::uint32_t x = seed + static_cast<std::uint32_t> (step) * 668265263u;
    x ^= x >> 13;
    x *= 1274126177u;
    const std::uint32_t r = (x & 0xffffu) ^ (x >> 16);
    return 0.92 + 0.16 * static_cast<double> (r) / 65535.0;
}

// The zodiac sign 0 to 11 of a longitude, negative angles counted backwards from Aries
// (floor, then a non-negative remainder). Infinite or NaN longitudes give 0.
int zodiacSign (double longitudeDeg) noexcept
{
    if (! std::isfinite (longitudeDeg))
        return 0;
    double sign = std::fmod (std::floor (longitudeDeg / 30.0), 12.0);
    if (sign < 0.0)
        sign += 12.0;
    return std::clamp (static_cast<int> (sign), 0, 11);
}

bool isAngularHouse (int house) noexcept
{
    return house == 1 || house == 4 || house == 7 || house == 10;
}

// How loud a body plays: angular houses fully, cadent houses (3, 6, 9, 12) softest, the rest
// and any house outside 1 to 12 in between; below the horizon it is muted further.
double strength (const AstroState& state, int body) noexcept
{
    const int house = state.house[body];
    double w = 0.85;
    if (isAngularHouse (house))
        w = 1.0;
    else if (house == 3 || house == 6 || house == 9 || house == 12)
        w = 0.72;

    if (state.altitudeDeg[body] < 0.0)
        w *= 0.55;

    return w;
}

double digitAt (const char* figure, int step, bool reversed) noexcept
{
    const char c = figure[reversed ? numSteps - 1 - step : step];
    return (c >= '1' && c <= '9') ? static_cast<double> (c - '0') : 0.0;
}

// Plays a figure into one lane: each hit's level is digit / 9 x weight x jitter, floored at 0.05
// and capped at 1. Drum lanes keep whatever was louder already at that step; rests change nothing.
void playFigure (float (&lane)[numSteps], const char* figure, double weight, std::uint32_t seed,
                 bool keepLouder, bool reversed = false) noexcept
{
    for (int i = 0; i < numSteps; ++i)
    {
        const double digit = digitAt (figure, i, reversed);
        if (digit <= 0.0)
            continue;

        double v = digit / 9.0 * weight * jitter (seed, i);
        if (keepLouder)
            v = std::max (v, static_cast<double> (lane[i]));

        lane[i] = static_cast<float> (v < 0.05 ? 0.05 : std::min (v, 1.0));
    }
}

void raiseTo (float& level, double atLeast) noexcept
{
    level = std::max (level, static_cast<float> (atLeast));
}
} // namespace

OrbitPattern OrbitPattern::generate (const AstroState& state) noexcept
{
    OrbitPattern p;
    auto& lv = p.levels;
    const auto* lon = state.eclLongDeg;

    // Kick from the Sun, snare from the Moon.
    playFigure (lv[kick], kickFigs[sector (lon[sun], 8)], strength (state, sun), longitudeSeed (lon[sun]), true);
    playFigure (lv[snare], snareFigs[sector (lon[moon], 6)], strength (state, moon) * 0.95,
                longitudeSeed (lon[moon]), true);

    // Ghost snares as the Moon fills: 0 at new moon, 1 at full. A phase outside 0 to 1 gives a
    // negative fullness and NaN fails both comparisons, so neither adds anything.
    const double fullness = 1.0 - 2.0 * std::abs (static_cast<double> (state.moonPhase) - 0.5);
    if (fullness > 0.45)
    {
        const int ghostStep = (truncateToInt32 (lon[moon]) % 2 != 0) ? 10 : 7;
        raiseTo (lv[snare][ghostStep], 0.22 + 0.1 * fullness);
        if (fullness > 0.8)
            raiseTo (lv[snare][15], 0.2);
    }

    // Closed hats from Mercury, played backwards while it is retrograde, then ducked under loud
    // snares so the backbeat stays clear.
    playFigure (lv[closedHat], hatFigs[sector (lon[mercury], 5)], strength (state, mercury) * 0.62,
                longitudeSeed (lon[mercury]), true, state.retrograde[mercury]);
    for (int i = 0; i < numSteps; ++i)
        if (lv[snare][i] > 0.5f)
            lv[closedHat][i] *= 0.4f;

    // One open hat from Jupiter; the closed hat there gives way to it.
    {
        constexpr int spots[4] = { 6, 14, 10, 2 };
        const int s = spots[sector (lon[jupiter], 4)];
        lv[openHat][s] = static_cast<float> (strength (state, jupiter) * 0.5);
        lv[closedHat][s] = 0.0f;
    }

    // A rim shot placed by Venus when the aspects are harmonious. The cap only matters for an
    // index outside its 0 to 1 range.
    if (state.harmonyIndex > 0.35f)
    {
        constexpr int spots[4] = { 3, 7, 11, 13 };
        const double level = static_cast<double> (state.harmonyIndex) * 0.25 + 0.35;
        lv[rim][spots[sector (lon[venus], 4)]] = static_cast<float> (std::min (level, 1.0));
    }

    // A tom fill at the end of the bar when Mars is angular or the aspects are tense.
    if (isAngularHouse (state.house[mars]) || state.tensionIndex > 0.5f)
    {
        switch (sector (lon[mars], 3))
        {
            case 0:
                lv[highTom][13] = 0.55f;
                lv[lowTom][14] = 0.65f;
                lv[lowTom][15] = 0.5f;
                break;
            case 1:
                lv[highTom][14] = 0.6f;
                lv[lowTom][15] = 0.7f;
                break;
            default:
                lv[lowTom][12] = 0.5f;
                lv[highTom][13] = 0.5f;
                lv[lowTom][15] = 0.6f;
                break;
        }
    }

    // Saturn's bass line: the figure sets the rhythm, and the notes walk the pentatonic scale in
    // steps of two degrees from Saturn's sign.
    {
        const char* figure = bassFigs[sector (lon[saturn], 5)];
        playFigure (lv[synth], figure, strength (state, saturn) * 0.9, longitudeSeed (lon[saturn]), false);

        const int sign = zodiacSign (lon[saturn]);
        int hits = 0;
        for (int i = 0; i < numSteps; ++i)
            if (digitAt (figure, i, false) > 0.0)
                p.notes[i] = static_cast<float> (pentatonic[(sign + 2 * hits++) % 6]);
    }

    // Hat accents leading into the next bar under tension.
    if (state.tensionIndex > 0.5f)
    {
        raiseTo (lv[closedHat][14], 0.55);
        raiseTo (lv[closedHat][15], 0.7);
    }

    return p;
}
