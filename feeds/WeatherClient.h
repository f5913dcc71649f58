#pragma once

#include "feeds/LiveReadings.h"

#include <cstdint>

// Reader of the weather service's hourly forecast for a place, with a 45-minute cache. Writes
// cloudCover, temperature, pressure, windSpeed10m, precipitation and cape when an answer (or the
// cache) has them; leaves them unchanged otherwise. Blocks for at most one request. [sky thread]
class WeatherClient
{
public:
    static void fetchWeather (double latitude, double longitude, LiveReadings& readings);

    // Milliseconds since 1970 UTC. fetchWeather reads the wall clock through this hook so that
    // tests control "now"; nullptr restores the system clock. [tests only, any thread]
    using Clock = std::int64_t (*)();
    static void setClockForTests (Clock clock);

    // Forgets the cached forecast and its failure time, as at start. [tests only, any thread]
    static void clearCacheForTests();
};
