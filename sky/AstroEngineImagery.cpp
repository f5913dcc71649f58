/*
 * Refreshes the quakes, and on a full request the sun photo and rain map, then turns them into
 * rain and rumble at the current place. Fetching holds no lock; what arrived is stored under
 * publishLock and displayLock, rain and rumble are derived from the stored data, and the changed
 * display state goes out as sky values. New quakes are then announced on the message thread, and
 * imageryVersion rises last.
 */
#include "sky/AstroEngine.h"

#include "feeds/LiveImagery.h"

namespace
{
constexpr int imageryGlideMs = 5000;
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
        // An empty list that arrived replaces the old quakes; a failed fetch leaves them standing.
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

        // displayState is changed in place, without storeDisplay, so publicationSerial stays put
        // and a sky delivery already posted still goes through.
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
    auto pairs = LiveImagery::findNewQuakes (list, seenQuakeTimes, quakesPrimed, atPresent.load(),
                                             latitude.load(), longitude.load());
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
        // juce::Image shares its pixels, so this copy is cheap and the sampling runs after
        // displayLock is released.
        frame = rainMap.frames.back();
    }
    return LiveImagery::sampleRainAt (frame, lat, lon);
}

void AstroEngine::computeRumbleAt (double lat, double lon, float& rumble, float& bright) const
{
    LiveImagery::QuakeList list;
    {
        const juce::ScopedLock sl (displayLock);
        if (quakesValid)
            list = quakes;
    }
    // The time passed is the present, even while the display shows a chosen moment.
    LiveImagery::computeRumbleAt (list, lat, lon, services.nowMs(), rumble, bright);
}
