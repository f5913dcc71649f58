/*
 * Fills the weather half of a sky state from its time alone. applyModel turns the moment into a
 * decimal year, asks cycleAround for the enclosing minima and shapes the sunspot number from the
 * fraction elapsed.
 */
#include "sky/SolarCycle.h"

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/SkyTime.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr double cycleYears = 11.0;
} // namespace

void SolarCycle::cycleAround (double year, double& start, double& end) noexcept
{
    const double first = minima[0];
    const double last = std::end (minima)[-1];

    if (year < first)
    {
        // 1750 lies 5.2 years before 1755.2, which rounds up to one cycle: 1744.2 to 1755.2.
        start = first - cycleYears * std::ceil ((first - year) / cycleYears);
        end = start + cycleYears;
    }
    else if (year >= last)
    {
        start = last + cycleYears * std::floor ((year - last) / cycleYears);
        end = start + cycleYears;
    }
    else
    {
        // The first minimum above the year ends the cycle; the one before it starts it.
        const auto* next = std::upper_bound (std::begin (minima), std::end (minima), year);
        // Years from the first minimum up to, but excluding, the last reach here, so both
        // neighbours exist. A year exactly on a minimum starts the new cycle.
        start = next[-1];
        end = next[0];
    }
}

void SolarCycle::applyModel (AstroState& state) noexcept
{
    state.isLiveWeather = false;

    const double year = SkyTime::decimalYear (state.skyTimeUtcMs);
    double start = 0.0, end = 0.0;
    cycleAround (year, start, end);
    // Outside 0..1 the sine or cosine below could turn negative, and pow with a fractional
    // exponent would return NaN.
    const double p = std::clamp ((year - start) / (end - start), 0.0, 1.0);

    // A quick rise to the maximum over the first 36 % of the cycle, then a slower decline.
    const double halfPi = AngleMath::pi * 0.5;
    const double shape = p < 0.36 ? std::pow (std::sin (halfPi * p / 0.36), 1.5)
                                  : std::pow (std::cos ((p - 0.36) * halfPi / 0.64), 1.3);

    // Runs from 3 at a minimum to 140 at the peak, which puts f107 between 68.65 and 144.
    state.sunspotNumber = static_cast<float> (shape * 137.0 + 3.0);
    state.f107 = state.sunspotNumber * 0.55f + 67.0f;

    state.solarWindSpeed = 400.0f;
    state.solarWindDensity = 5.0f;
    state.bz = 0.0f;
    state.bt = 5.0f;
    state.kp = 2.0f;
    state.xrayFluxLong = 1e-7f;
    state.cloudCover = 20.0f;
    state.temperature = 15.0f;
    state.pressure = 1013.0f;
    state.precipitation = 0.0f;
    state.cape = 300.0f;
    state.windSpeed10m = 4.0f;
    state.weatherCode = -1;
}
