#pragma once

// A computed sky for the chart wheel with chosen space weather, for its tests and benchmarks.

#include "processor/SkyToSound.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "ui/world/SkyWheel.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace WheelSky
{
struct SpaceWeather
{
    float windSpeed, windDensity, bz, kp, sunspots, xrayFlux, cloudCover;
};

// Quiet days: a slow thin wind, a small storm index, a C-class flux, some clouds.
inline constexpr SpaceWeather calm { 420.0f, 5.0f, -3.0f, 3.0f, 120.0f, 2.0e-6f, 30.0f };
// A storm: fast dense wind with a southward field, Kp 6, an M-class flare, heavy clouds.
inline constexpr SpaceWeather storm { 650.0f, 25.0f, -8.0f, 6.0f, 160.0f, 5.0e-5f, 60.0f };

// The sky of a moment at Greenwich with that weather, its spectrum, and a wavetable cycle of
// `lobes` sine periods; the chart is marked dirty.
inline void show (SkyWheel& wheel, std::int64_t utcMs, const SpaceWeather& weather, int lobes = 3)
{
    AstroState s;
    s.skyTimeUtcMs = utcMs;
    Brevarost::computeAll (s);
    s.solarWindSpeed = weather.windSpeed;
    s.solarWindDensity = weather.windDensity;
    s.bz = weather.bz;
    s.kp = weather.kp;
    s.sunspotNumber = weather.sunspots;
    s.xrayFluxLong = weather.xrayFlux;
    s.cloudCover = weather.cloudCover;
    wheel.state = s;
    wheel.partials = SkyToSound::wavetablePartials (s);
    for (size_t i = 0; i < std::size (wheel.ring); ++i)
        wheel.ring[i] = 0.6f * std::sin (6.2831853f * static_cast<float> (lobes) * static_cast<float> (i) / 512.0f);
    wheel.chartDirty = true;
}
} // namespace WheelSky
