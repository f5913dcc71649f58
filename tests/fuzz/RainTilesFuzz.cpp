// The world rain map: all four tile requests are answered with the input; the map is then
// sampled as the sky engine does.

#include "feeds/LiveImagery.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    // Bit 4, set after setUp because setUp clears the whole mask.
    FuzzSupport::allowServices (1 << 4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;
    FuzzSupport::setAnswer (data, size);
    const auto map = LiveImagery::fetchRainMap (1709641800000);
    // Bytes that make no map are an accepted outcome, provided no frame is left behind.
    if (! map.valid)
    {
        check (map.frames.empty(), "an invalid rain map with frames");
        return 0;
    }

    // Comes before the size check: on an empty list it aborts here, so frames[0] below exists.
    check (map.frames.size() == 1 && map.frameTimesMs.size() == 1, "a rain map of other than one frame");
    check (map.frames[0].getWidth() == LiveImagery::rainMapSize && map.frames[0].getHeight() == LiveImagery::rainMapSize,
           "a rain map of other dimensions");
    // 25 points, 5 latitudes by 5 longitudes, among them the south pole and both ends of the
    // longitude range, where a pixel index is likeliest to leave the map.
    for (const double lat : { -90.0, -45.0, 0.0, 51.4779, 89.0 })
        for (const double lon : { -180.0, -0.5, 0.0, 90.0, 180.0 })
        {
            const float rain = LiveImagery::sampleRainAt (map, lat, lon);
            check (std::isfinite (rain) && rain >= 0.0f && rain <= 1.0f, "rain intensity outside 0..1");
        }
    return 0;
}
