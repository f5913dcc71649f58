#include "sky/AstroEngine.h"

#include "sky/AngleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int imageryGlideMs = 5000;
constexpr double earthRadiusKm = 6371.0;

// Great-circle distance by the spherical law of cosines, the cosine clamped against rounding.
double distanceKm (double lat1, double lon1, double lat2, double lon2) noexcept
{
    const double c = AngleMath::sinDeg (lat1) * AngleMath::sinDeg (lat2)
                     + AngleMath::cosDeg (lat1) * AngleMath::cosDeg (lat2) * AngleMath::cosDeg (lon2 - lon1);
    return earthRadiusKm * std::acos (std::clamp (c, -1.0, 1.0));
}
} // namespace

void AstroEngine::fetchImagery (bool full)
{
    ImageryFetch got;
    if (services.fetchImageryFeeds)
        got = services.fetchImageryFeeds (full);

    const bool newRainMap = got.rainMap.valid;
    const bool newQuakes = got.quakesValid;

    {
        // publishLock keeps a concurrent publication from storing a state copied before these
        // values were written.
        const std::lock_guard<std::mutex> lock (publishLock);
        const juce::ScopedLock sl (displayLock);
        if (got.sunImage.isValid())
            sunImage = got.sunImage;
        if (newRainMap)
            rainMap = std::move (got.rainMap);
        if (newQuakes)
        {
            quakesValid = true;
            quakes = got.quakes;
            seismicity = got.seismicity;
            displayState.seismicity = got.seismicity;
        }
    }

    if (newRainMap || newQuakes)
    {
        const double lat = latitude.load();
        const double lon = longitude.load();
        const float rain = sampleRainAt (lat, lon);
        float rumble = 0.0f, bright = 0.3f;
        computeRumbleAt (lat, lon, rumble, bright);

        const std::lock_guard<std::mutex> lock (publishLock);
        AstroState shown;
        {
            const juce::ScopedLock sl (displayLock);
            displayState.rainHere = rain;
            displayState.quakeRumble = rumble;
            displayState.quakeRumbleBright = bright;
            shown = displayState;
        }
        mapAndPublishValues (shown, imageryGlideMs);
    }

    if (newQuakes)
        announceQuakes (got.quakes);

    imageryVersion.fetch_add (1);
}

void AstroEngine::announceQuakes (const LiveImagery::QuakeList& list)
{
    const double lat = latitude.load();
    const double lon = longitude.load();
    std::vector<std::pair<float, float>> pairs;

    for (const auto& quake : list)
    {
        if (! seenQuakeTimes.insert (quake.timeMs).second)
            continue;

        if (quakesPrimed && atPresent.load())
        {
            const double d = distanceKm (lat, lon, quake.latitude, quake.longitude);
            pairs.emplace_back (static_cast<float> (quake.magnitude - d / 10000.0), static_cast<float> (d / 5000.0));
        }
    }
    quakesPrimed = true;

    if (pairs.empty())
        return;

    postToMessageThread ([pairs = std::move (pairs)] (AstroEngine& engine)
    {
        if (engine.onNewQuakes)
            engine.onNewQuakes (pairs);
    });
}

float AstroEngine::sampleRainAt (double lat, double lon) const
{
    juce::Image frame;
    {
        const juce::ScopedLock sl (displayLock);
        if (! rainMap.valid || rainMap.frames.empty())
            return 0.0f;
        frame = rainMap.frames.back();
    }
    if (! frame.isValid())
        return 0.0f;

    // Web-Mercator pixel of the place; the map ends at 85 degrees.
    const double phi = std::clamp (lat, -85.0, 85.0) * AngleMath::degToRad;
    const double y = std::log (std::tan (AngleMath::pi / 4.0 + phi / 2.0));
    const int w = frame.getWidth(), h = frame.getHeight();
    const int px = std::clamp (static_cast<int> (w * (lon + 180.0) / 360.0), 0, w - 1);
    const int py = std::clamp (static_cast<int> (h * (AngleMath::pi - y) / (2.0 * AngleMath::pi)), 0, h - 1);

    float largest = 0.0f;
    for (int dy = -2; dy <= 2; ++dy)
    {
        for (int dx = -2; dx <= 2; ++dx)
        {
            const auto c = frame.getPixelAt (std::clamp (px + dx, 0, w - 1), std::clamp (py + dy, 0, h - 1));
            const float level = std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) / 255.0f;
            largest = std::max (largest, (level * 0.65f + 0.35f) * c.getAlpha() / 255.0f);
        }
    }
    return std::clamp (largest * 1.4f, 0.0f, 1.0f);
}

void AstroEngine::computeRumbleAt (double lat, double lon, float& rumble, float& bright) const
{
    rumble = 0.0f;
    bright = 0.3f;

    std::vector<LiveImagery::Quake> list;
    {
        const juce::ScopedLock sl (displayLock);
        if (! quakesValid || quakes.empty())
            return;
        list = quakes;
    }

    const auto now = static_cast<double> (services.nowMs());
    double sum = 0.0, nearWeighted = 0.0;
    for (const auto& quake : list)
    {
        const double d = distanceKm (lat, lon, quake.latitude, quake.longitude);
        const double ageHours = std::max (0.0, (now - static_cast<double> (quake.timeMs)) / 3600000.0);
        const double reach = d / 1500.0;
        const double b = std::pow (10.0, (quake.magnitude - 4.0) * 1.5) * std::exp (-ageHours / 12.0) / (1.0 + reach * reach);
        sum += b;
        nearWeighted += b / (1.0 + d / 800.0);
    }

    rumble = static_cast<float> (std::clamp (std::log10 (1.0 + sum) / 2.2, 0.0, 1.0));
    bright = static_cast<float> (std::clamp (1.6 * nearWeighted / (1.0e-9 + sum), 0.0, 1.0));
}
