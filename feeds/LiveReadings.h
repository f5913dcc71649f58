#pragma once

#include <limits>

// What the feed readers bring back from the network: the live values of one moment, each in the
// service's own units and NaN until a reader wrote it. A reader writes a field only when it found
// a usable value and leaves every other field as its caller put it, so a caller seeds the record
// with what it already knows. The sky engine copies the record in and out of its sky state.
struct LiveReadings
{
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();

    // Space weather (SwpcClient).
    float solarWindSpeed = none;     // km/s
    float solarWindDensity = none;   // protons per cm^3
    float bz = none;                 // nT (GSM)
    float bt = none;                 // nT
    float kp = none;                 // 0..9
    float sunspotNumber = none;      // monthly sunspot number
    float f107 = none;               // solar flux units
    float xrayFluxLong = none;       // W/m^2, 0.1-0.8 nm

    // Weather at a place (WeatherClient).
    float cloudCover = none;         // percent
    float temperature = none;        // deg C
    float pressure = none;           // hPa at sea level
    float precipitation = none;      // mm in the next hour
    float cape = none;               // J/kg
    float windSpeed10m = none;       // m/s
};
