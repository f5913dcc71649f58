// The weather reader: the forecast request is answered with the input, at a fixed moment.

#include "feeds/WeatherClient.h"
#include "feeds/LiveReadings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace
{
// 2024-06-01 12:30 UTC, between the hourly entries of the seed forecasts.
std::int64_t fixedNow() { return 1717245000000; }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    FuzzSupport::allowServices (1 << 1);
    WeatherClient::setClockForTests (fixedNow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::setAnswer (data, size);
    WeatherClient::clearCacheForTests();

    LiveReadings state;
    WeatherClient::fetchWeather (51.4779, 0.0, state);

    for (const float x : { state.cloudCover, state.temperature, state.pressure, state.windSpeed10m, state.precipitation })
        FuzzSupport::check (std::isnan (x) || std::isfinite (x), "a weather value that is infinite");
    FuzzSupport::check (std::isnan (state.cape) || (std::isfinite (state.cape) && state.cape >= 0.0f),
                        "a storm energy that is not a number of 0 or more");

    // A second call inside the cache's lifetime reads the cached series and gives the same.
    LiveReadings again;
    WeatherClient::fetchWeather (51.4779, 0.0, again);
    FuzzSupport::check (std::memcmp (&state.cloudCover, &again.cloudCover, sizeof (float)) == 0
                            && std::memcmp (&state.cape, &again.cape, sizeof (float)) == 0,
                        "the cached forecast gave other values");
    return 0;
}
