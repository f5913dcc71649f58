#pragma once

struct AstroState;

// Reader of the weather service's hourly forecast for a place, with a 45-minute cache. Writes
// cloudCover, temperature, pressure, windSpeed10m, precipitation and cape when an answer (or the
// cache) has them; leaves them unchanged otherwise. Blocks for at most one request. [sky thread]
class WeatherClient
{
public:
    static void fetchWeather (double latitude, double longitude, AstroState& state);
};
