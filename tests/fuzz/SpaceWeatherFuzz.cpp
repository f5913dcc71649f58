// The space-weather reader: every product is answered with the input.

#include "feeds/SwpcClient.h"
#include "feeds/LiveReadings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    FuzzSupport::allowServices (1 << 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Set before the fetches, which all get these same bytes whichever product they resemble. The
    // five share one state, so a value written by an earlier fetch is still there for the checks
    // below.
    FuzzSupport::setAnswer (data, size);
    LiveReadings state;
    SwpcClient::fetchSolarWind (state);
    SwpcClient::fetchMagField (state);
    SwpcClient::fetchKpIndex (state);
    SwpcClient::fetchXrayFlux (state);
    SwpcClient::fetchSolarCycle (state);

    // A written value is a finite number; what was not found stays NaN.
    for (const float x : { state.solarWindSpeed, state.solarWindDensity, state.bz, state.bt, state.kp, state.xrayFluxLong, state.sunspotNumber, state.f107 })
        FuzzSupport::check (std::isnan (x) || std::isfinite (x), "a space-weather value that is infinite");
    // NaN is let through first, since NaN > 0 is false and a missing reading would fail.
    FuzzSupport::check (std::isnan (state.xrayFluxLong) || state.xrayFluxLong > 0.0f, "an X-ray flux that is not positive");
    FuzzSupport::check (std::isnan (state.f107) || state.f107 > 0.0f, "a radio flux that is not positive");
    // Zero passes here, unlike the two fluxes above: a sun without spots is a real reading.
    FuzzSupport::check (std::isnan (state.sunspotNumber) || state.sunspotNumber >= 0.0f, "a negative sunspot number");
    return 0;
}
