#include "sky/Brevarost.h"

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/SkyTime.h"

#include <algorithm>
#include <cmath>

namespace
{
// The search keeps the best moment it has seen; these are its thresholds in degrees.
constexpr double closeEnough = 0.02;   // a Newton step or a scan pass ends here
constexpr double scanAbove = 0.1;      // the Newton steps ended farther out: scan
constexpr double foundWithin = 1.0;    // what counts as "the body stands there"

constexpr int newtonSteps = 24;
// A Newton step covers this much of the predicted way: the mean rate overstates the geocentric
// motion of an inner planet and understates a fast Moon, so a full step would overshoot.
constexpr double newtonDamping = 0.8;

constexpr std::int64_t firstScanSpanMs = 43200000000;   // +-500 days
constexpr std::int64_t finestScanStepMs = 60000;         // one minute
constexpr int scanSamplesPerSpan = 40;                   // 81 moments per pass
constexpr int lastScanPass = 5;

std::int64_t withinRange (std::int64_t utcMs) noexcept
{
    return std::clamp (utcMs, AstroState::earliestUtcMs, AstroState::latestUtcMs);
}
} // namespace

std::int64_t Brevarost::solveTimeForBodyLongitude (int body, double targetDeg, std::int64_t startUtcMs, bool& found)
{
    found = false;
    if (body < 0 || body >= AstroState::numBodies || ! std::isfinite (targetDeg))
        return startUtcMs;

    std::int64_t best = withinRange (startUtcMs);
    double bestError = 1.0e9;

    // The signed way from the body's place at t to the target; the first moment to come
    // strictly closer than every earlier one becomes the best.
    auto errorAt = [&] (std::int64_t t)
    {
        const double e = AngleMath::signedDifference (targetDeg, bodyLongitudeAt (body, t));
        if (std::abs (e) < bestError)
        {
            best = t;
            bestError = std::abs (e);
        }
        return e;
    };

    std::int64_t t = best;
    for (int step = 0; step < newtonSteps; ++step)
    {
        const double e = errorAt (t);
        if (std::abs (e) < closeEnough)
            break;
        t = withinRange (t + static_cast<std::int64_t> (e / meanRate[body] * newtonDamping
                                                         * static_cast<double> (SkyTime::msPerDay)));
    }

    // Near a station the mean rate points the wrong way or nowhere; a coarse-to-fine scan around
    // the best moment finds the place the body really passes (or the closest it comes).
    if (bestError > scanAbove)
    {
        std::int64_t span = firstScanSpanMs;
        for (int pass = 0;; ++pass)
        {
            const std::int64_t step = std::max (span / scanSamplesPerSpan, finestScanStepMs);
            const std::int64_t centre = best;
            for (std::int64_t s = centre - span; s <= centre + span; s += step)
                errorAt (withinRange (s));

            if (pass == lastScanPass || bestError <= closeEnough)
                break;
            span = 2 * step;
        }
    }

    found = bestError < foundWithin;
    return best;
}
