#include "sky/AstroMapping.h"

#include "sky/AstroState.h"
#include "sky/NameTable.h"

#include <algorithm>
#include <cmath>

namespace
{
struct FeedInfo
{
    const char* label;
    AstroMapping::FeedGroup group;
    float neutral;   // the value while the group is off
};

const FeedInfo feeds[AstroMapping::numFeeds] {
    { "Solar Wind", AstroMapping::sun, 0.0f },
    { "Density", AstroMapping::sun, 0.0f },
    { "Bz South", AstroMapping::sun, 0.0f },
    { "Kp", AstroMapping::sun, 0.2f },
    { "Sunspots", AstroMapping::sun, 0.4f },
    { "F10.7", AstroMapping::sun, 0.0f },
    { "X-ray", AstroMapping::sun, 0.0f },
    { "Cloud", AstroMapping::wx, 0.0f },
    { "Moon Phase", AstroMapping::sky, 0.5f },
    { "Harmony", AstroMapping::sky, 0.0f },
    { "Tension", AstroMapping::sky, 0.0f },
    { "Sun Alt", AstroMapping::sky, 0.35f },
    { "Moon Alt", AstroMapping::sky, 0.0f },
    { "Seismic", AstroMapping::earth, 0.0f },
    { "Tide", AstroMapping::earth, 0.5f },
    { "Mag Field", AstroMapping::earth, 0.5f },
    { "Mag Decl", AstroMapping::earth, 0.5f },
    { "Rain", AstroMapping::wx, 0.0f },
    { "Storm", AstroMapping::wx, 0.0f },
    { "Wind", AstroMapping::wx, 0.0f },
    { "Rumble", AstroMapping::quake, 0.0f },
    { "Rumble Hi", AstroMapping::quake, 0.3f },
};

const char* const groupNames[] { "SUN", "SKY", "WX", "EARTH", "QUAKE" };
const char* const destNames[] { "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" };

inline bool isFeed (int feed) noexcept { return static_cast<unsigned> (feed) < AstroMapping::numFeeds; }

// A live input through its formula, or the quiet-sky substitute when it is not a number.
template <typename Formula>
float live (float input, float substitute, Formula formula) noexcept
{
    return std::isfinite (input) ? formula (input) : substitute;
}
} // namespace

void AstroMapping::normalize (const AstroState& s, float (&v)[numFeeds]) noexcept
{
    // The substitutes are what the formulas give for a quiet sky: 400 km/s, 5 per cm^3, Bz 0,
    // Kp 2, 120 sunspots, 150 flux units, 1e-7 W/m^2, 30 % cloud, CAPE 300 J/kg, 4 m/s wind.
    v[solarWind] = live (s.solarWindSpeed, 0.27272728f, [] (float x) { return (x - 250.0f) / 550.0f; });
    v[density] = live (s.solarWindDensity, 0.25f, [] (float x) { return x / 20.0f; });
    v[bzSouth] = live (s.bz, 0.0f, [] (float x) { return x / -20.0f; });
    v[kp] = live (s.kp, 0.22222222f, [] (float x) { return x / 9.0f; });
    v[sunspots] = live (s.sunspotNumber, 0.48f, [] (float x) { return x / 250.0f; });
    v[f107] = live (s.f107, 0.45945945f, [] (float x) { return (x - 65.0f) / 185.0f; });

    // One quarter per decade from 1e-8 W/m^2 (0) to 1e-4 W/m^2 (1).
    const float flux = std::isfinite (s.xrayFluxLong) ? s.xrayFluxLong : 1e-7f;
    v[xray] = (std::log10 (std::max (flux, 1e-9f)) + 8.0f) * 0.25f;

    v[cloud] = live (s.cloudCover, 0.3f, [] (float x) { return x / 100.0f; });

    v[moonPhase] = s.moonPhase;
    v[harmony] = s.harmonyIndex;
    v[tension] = s.tensionIndex;
    v[sunAlt] = (static_cast<float> (s.altitudeDeg[0]) + 30.0f) / 75.0f;    // -30 deg .. 45 deg
    v[moonAlt] = (static_cast<float> (s.altitudeDeg[1]) + 30.0f) / 75.0f;
    v[seismic] = s.seismicity;
    v[tide] = s.tideIndex;
    v[magField] = (s.fieldMicroTesla - 25.0f) / 40.0f;                      // 25 uT .. 65 uT
    v[magDecl] = (s.declinationDeg + 25.0f) / 50.0f;                         // -25 deg .. 25 deg

    const float precipitation = live (s.precipitation, 0.0f, [] (float x) { return x / 6.0f; });
    const float rainHere = std::isfinite (s.rainHere) ? s.rainHere : 0.0f;
    v[rain] = std::max (std::clamp (rainHere, 0.0f, 1.0f), std::clamp (precipitation, 0.0f, 1.0f));

    v[storm] = live (s.cape, 0.13636364f, [] (float x) { return x / 2200.0f; });
    v[wind] = live (s.windSpeed10m, 0.22222222f, [] (float x) { return x / 18.0f; });
    v[rumble] = s.quakeRumble;
    v[rumbleHi] = s.quakeRumbleBright;

    // Inputs without a substitute (a state built in code may still carry NaN there) take their
    // group's neutral value, so nothing that is not a number ever reaches the sound.
    for (int i = 0; i < numFeeds; ++i)
        v[i] = std::isfinite (v[i]) ? std::clamp (v[i], 0.0f, 1.0f) : feeds[i].neutral;
}

void AstroMapping::applyFeedMask (float (&values)[numFeeds], int mask) noexcept
{
    for (int i = 0; i < numFeeds; ++i)
        if ((mask & maskOf (feeds[i].group)) == 0)
            values[i] = feeds[i].neutral;
}

const char* AstroMapping::feedName (int group) noexcept { return nameAt (groupNames, group); }
const char* AstroMapping::destName (int destination) noexcept { return nameAt (destNames, destination); }
const char* AstroMapping::feedLabel (int feed) noexcept { return isFeed (feed) ? feeds[feed].label : "?"; }
int AstroMapping::groupOf (int feed) noexcept { return isFeed (feed) ? feeds[feed].group : -1; }
float AstroMapping::neutralValue (int feed) noexcept { return isFeed (feed) ? feeds[feed].neutral : 0.0f; }
