// The earthquake feed: read, then the rumble and the new-quake announcement derived from it.

#include "feeds/LiveImagery.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    // Has to follow setUp, which clears the mask: with bit 2 off the service stays off. The
    // request is still answered from setAnswer, not the network.
    FuzzSupport::allowServices (1 << 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;
    FuzzSupport::setAnswer (data, size);
    const auto feed = LiveImagery::fetchQuakes();

    check (feed.quakes.size() <= (std::size_t) LiveImagery::maxQuakes, "more quakes kept than the list holds");
    check (std::isfinite (feed.seismicity) && feed.seismicity >= 0.0f && feed.seismicity <= 1.0f, "seismicity outside 0..1");
    // One way only: a valid feed may hold no quakes, but an invalid one must be empty.
    check (feed.valid || feed.quakes.empty(), "an invalid feed with quakes");
    for (std::size_t i = 0; i < feed.quakes.size(); ++i)
    {
        const auto& q = feed.quakes[i];
        check (std::isfinite (q.latitude) && std::abs (q.latitude) <= 90.0 && std::isfinite (q.longitude)
                   && std::abs (q.longitude) <= 180.0, "a quake off the Earth");
        check (std::isfinite (q.magnitude), "a quake without a finite magnitude");
        // Equal magnitudes pass. The i == 0 test comes first so that i - 1 cannot wrap round on
        // the first quake.
        check (i == 0 || feed.quakes[i - 1].magnitude >= q.magnitude, "quakes not largest first");
    }

    // Both start below the accepted range, so a result left unwritten, for an empty list say,
    // fails the check.
    float rumble = -1.0f, bright = -1.0f;
    LiveImagery::computeRumbleAt (feed.quakes, 51.4779, 0.0, 1709641800000, rumble, bright);
    check (rumble >= 0.0f && rumble <= 1.0f && bright >= 0.0f && bright <= 1.0f, "rumble or brightness outside 0..1");

    // Made anew for each input, so nothing carries over and a kept input fails again on its own.
    std::set<juce::int64> seen;
    bool primed = true;
    for (const auto& [intensity, delay] : LiveImagery::findNewQuakes (feed.quakes, seen, primed, true, 51.4779, 0.0))
        check (std::isfinite (intensity) && std::isfinite (delay) && delay >= 0.0f, "a quake announcement that is not finite");
    return 0;
}
