#pragma once

struct AstroState;

// Reader of the space-weather service's JSON products. Each operation makes its request(s)
// through NetFetch (so nothing happens while the service is switched off) and writes a field of
// the state only when it found a usable value; every other field keeps what the caller put
// there. All block the calling worker thread. [sky thread]
class SwpcClient
{
public:
    static void fetchSolarWind (AstroState& state);    // solarWindSpeed, solarWindDensity
    static void fetchMagField (AstroState& state);     // bz, bt
    static void fetchKpIndex (AstroState& state);      // kp
    static void fetchXrayFlux (AstroState& state);     // xrayFluxLong
    static void fetchSolarCycle (AstroState& state);   // sunspotNumber, f107 (two requests)
};
