#pragma once

#include "feeds/LiveReadings.h"

// Reader of the space-weather service's JSON products. Each operation makes its request(s)
// through NetFetch (so nothing happens while the service is switched off) and writes a field of
// the readings only when it found a usable value; every other field keeps what the caller put
// there. All block the calling worker thread. [sky thread]
class SwpcClient
{
public:
    static void fetchSolarWind (LiveReadings& readings);    // solarWindSpeed, solarWindDensity
    static void fetchMagField (LiveReadings& readings);     // bz, bt
    static void fetchKpIndex (LiveReadings& readings);      // kp
    static void fetchXrayFlux (LiveReadings& readings);     // xrayFluxLong
    static void fetchSolarCycle (LiveReadings& readings);   // sunspotNumber, f107 (two requests)
};
