#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// One sky-and-weather snapshot: the moment and place it was computed for, the nine bodies'
// positions with everything derived from them, and the space-weather, weather and earthquake
// values that came with it. A plain value type, copied freely; it travels as one JSON object.
//
// Body order everywhere: 0 Sun, 1 Moon, 2 Mercury, 3 Venus, 4 Mars, 5 Jupiter, 6 Saturn,
// 7 Uranus, 8 Neptune. The fourteen floats from solarWindSpeed to windSpeed10m are the live values:
// NaN means "not available" and every reader substitutes its own default.
struct AstroState
{
    static constexpr int numBodies = 9;
    static constexpr int numAspectTypes = 5;

    struct Aspect
    {
        std::int32_t a = 0;        // first body (lower index)
        std::int32_t b = 0;        // second body
        std::int32_t type = 0;     // 0 conjunct, 1 sextile, 2 square, 3 trine, 4 opposite
        float strength = 0.0f;     // 0..1
    };

    std::int64_t skyTimeUtcMs = 0;            // ms since 1970-01-01 00:00 UTC
    double latitude = 51.4779;                // degrees, north positive
    double longitude = 0.0;                   // degrees, east positive
    juce::String locationName { "Greenwich" };
    std::int64_t fetchTimeUtcMs = 0;          // moment of the live fetch, ms UTC
    bool isLiveWeather = false;               // false: the weather half is modelled

    float solarWindSpeed = std::numeric_limits<float>::quiet_NaN();    // km/s
    float solarWindDensity = std::numeric_limits<float>::quiet_NaN();  // protons per cm^3
    float bz = std::numeric_limits<float>::quiet_NaN();                // nT (GSM)
    float bt = std::numeric_limits<float>::quiet_NaN();                // nT
    float kp = std::numeric_limits<float>::quiet_NaN();                // 0..9
    float sunspotNumber = std::numeric_limits<float>::quiet_NaN();     // monthly sunspot number
    float f107 = std::numeric_limits<float>::quiet_NaN();              // solar flux units
    float xrayFluxLong = std::numeric_limits<float>::quiet_NaN();      // W/m^2, 0.1-0.8 nm
    float cloudCover = std::numeric_limits<float>::quiet_NaN();        // percent
    float temperature = std::numeric_limits<float>::quiet_NaN();       // deg C
    float pressure = std::numeric_limits<float>::quiet_NaN();          // hPa at sea level
    float precipitation = std::numeric_limits<float>::quiet_NaN();     // mm in the next hour
    float cape = std::numeric_limits<float>::quiet_NaN();              // J/kg
    float windSpeed10m = std::numeric_limits<float>::quiet_NaN();      // m/s
    std::int32_t weatherCode = -1;                                     // -1 = none

    double eclLongDeg[numBodies] {};       // geocentric ecliptic longitude, offset included, [0, 360)
    double naturalLongDeg[numBodies] {};   // the same before the body offsets
    double bodyOffsetDeg[numBodies] {};    // the user's offset per body
    double eclLatDeg[numBodies] {};        // geocentric ecliptic latitude
    double altitudeDeg[numBodies] {};      // above the place's horizon, -90..90
    bool retrograde[numBodies] {};         // never set for the Sun and the Moon
    double ascendantDeg = 0.0;             // [0, 360)
    std::int32_t house[numBodies] {};      // equal house 1..12 (0 until computed)
    float moonPhase = 0.0f;                // 0 new, 0.5 full, just under 1
    float seismicity = 0.0f;               // 0..1
    float rainHere = 0.0f;                 // 0..1
    float quakeRumble = 0.0f;              // 0..1
    float quakeRumbleBright = 0.3f;        // 0..1
    float tideIndex = 0.5f;                // 0..1
    float fieldMicroTesla = 48.0f;         // total geomagnetic field, uT
    float declinationDeg = 0.0f;           // magnetic declination, east positive
    std::vector<Aspect> aspects;           // strongest first
    float harmonyIndex = 0.0f;             // 0..1
    float tensionIndex = 0.0f;             // 0..1

    // [any thread, may allocate] One line of JSON; non-finite live and earthquake values are left
    // out. house, tideIndex, fieldMicroTesla and declinationDeg are not written (recomputed).
    juce::String toJson() const;

    // [any thread, may allocate] Never fails: what cannot be read keeps its default. Values are
    // checked on the way in (outside text): non-finite numbers take defaults, angles are reduced,
    // latitudes and fractions clamped, times kept within the years 1 to 4000, and aspects whose
    // bodies or type are not in their tables are dropped.
    static AstroState fromJson (const juce::String& text);

    // [any thread] Lookups into constant UTF-8 tables; "?" outside the range.
    static const char* bodyName (int index) noexcept;
    static const char* bodySymbol (int index) noexcept;
    static const char* aspectName (int index) noexcept;

    // The range of moments the instrument handles: 0001-01-01 00:00 to 4000-12-31 23:59:59.999 UTC.
    static constexpr std::int64_t earliestUtcMs = -62135596800000;   // 0001-01-01 00:00:00.000
    static constexpr std::int64_t latestUtcMs = 64092211199999;      // 4000-12-31 23:59:59.999
};
