#include "sky/AstroEngine.h"

#include "feeds/SwpcClient.h"
#include "feeds/WeatherClient.h"
#include "sky/AstroMapping.h"
#include "sky/Brevarost.h"
#include "sky/PlaceLookup.h"
#include "sky/SolarCycle.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int constructionGlideMs = 50;
constexpr int sampleGlideMs = 50;
constexpr int liveGlideMs = 5000;
constexpr int destructionWaitMs = 4000;
// The first live pass with data and every tenth after it also fetch the sun photo and rain map.
constexpr int fullImageryEvery = 10;

// A sample counts as live when one of these arrived.
bool sampleIsLive (const AstroState& s) noexcept
{
    return std::isfinite (s.solarWindSpeed) || std::isfinite (s.kp) || std::isfinite (s.cloudCover);
}

// A live pass counts as live on space weather alone.
bool livePassIsLive (const AstroState& s) noexcept
{
    return std::isfinite (s.solarWindSpeed) || std::isfinite (s.kp);
}

// The live values of a state, as the feed readers take and give them.
constexpr float LiveReadings::* const readingFields[] {
    &LiveReadings::solarWindSpeed, &LiveReadings::solarWindDensity, &LiveReadings::bz, &LiveReadings::bt,
    &LiveReadings::kp, &LiveReadings::sunspotNumber, &LiveReadings::f107, &LiveReadings::xrayFluxLong,
    &LiveReadings::cloudCover, &LiveReadings::temperature, &LiveReadings::pressure,
    &LiveReadings::precipitation, &LiveReadings::cape, &LiveReadings::windSpeed10m
};
constexpr float AstroState::* const stateFields[] {
    &AstroState::solarWindSpeed, &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt,
    &AstroState::kp, &AstroState::sunspotNumber, &AstroState::f107, &AstroState::xrayFluxLong,
    &AstroState::cloudCover, &AstroState::temperature, &AstroState::pressure,
    &AstroState::precipitation, &AstroState::cape, &AstroState::windSpeed10m
};
static_assert (std::size (readingFields) == std::size (stateFields));

// A reader run on a state: it starts from the state's live values, and what it wrote replaces
// them (what it left alone stays as it was).
template <typename Read>
void readInto (AstroState& s, Read&& read)
{
    LiveReadings readings;
    for (size_t i = 0; i < std::size (stateFields); ++i)
        readings.*readingFields[i] = s.*stateFields[i];
    read (readings);
    for (size_t i = 0; i < std::size (stateFields); ++i)
        s.*stateFields[i] = readings.*readingFields[i];
}

template <void (*fetch) (LiveReadings&)>
void readSpaceWeather (AstroState& s)
{
    readInto (s, fetch);
}
} // namespace

AstroEngine::Services::Services()
    : nowMs ([] { return static_cast<std::int64_t> (juce::Time::currentTimeMillis()); }),
      fetchSolarWind (&readSpaceWeather<&SwpcClient::fetchSolarWind>),
      fetchMagField (&readSpaceWeather<&SwpcClient::fetchMagField>),
      fetchKpIndex (&readSpaceWeather<&SwpcClient::fetchKpIndex>),
      fetchXrayFlux (&readSpaceWeather<&SwpcClient::fetchXrayFlux>),
      fetchSolarCycle (&readSpaceWeather<&SwpcClient::fetchSolarCycle>),
      fetchWeather ([] (double lat, double lon, AstroState& s)
      {
          readInto (s, [lat, lon] (LiveReadings& readings) { WeatherClient::fetchWeather (lat, lon, readings); });
      }),
      fetchImageryFeeds ([] (bool full)
      {
          ImageryFetch got;
          auto quakeFeed = LiveImagery::fetchQuakes();
          got.quakesValid = quakeFeed.valid;
          got.quakes = std::move (quakeFeed.quakes);
          got.seismicity = quakeFeed.seismicity;
          if (full)
          {
              got.sunImage = LiveImagery::fetchSunImage();
              got.rainMap = LiveImagery::fetchRainMap (juce::Time::currentTimeMillis());
          }
          return got;
      })
{
}

AstroEngine::AstroEngine() : AstroEngine (Services {}) {}

AstroEngine::AstroEngine (Services servicesToUse)
    : juce::Thread ("AstroFetch"),
      services (std::move (servicesToUse))
{
    selfReference = this;

    AstroState s;
    s.skyTimeUtcMs = s.fetchTimeUtcMs = services.nowMs();
    s.latitude = latitude.load();
    s.longitude = longitude.load();
    s.locationName = placeName;
    Brevarost::computeAll (s);
    SolarCycle::applyModel (s);

    {
        const juce::ScopedLock sl (displayLock);
        displayState = s;
    }
    mapAndPublishValues (s, constructionGlideMs);

    startThread (juce::Thread::Priority::normal);
}

AstroEngine::~AstroEngine()
{
    // Never killed: every wait and fetch of the thread notices the exit request, so it is
    // joined. A fetch may still be reaping its child past the usual allowance; wait it out.
    signalThreadShouldExit();
    notify();
    if (! waitForThreadToExit (destructionWaitMs))
    {
        DBG ("AstroFetch is still finishing a fetch; waiting for it");
        waitForThreadToExit (-1);
    }

    masterReference.clear();
}

void AstroEngine::run()
{
    fetchImagery (true);

    while (! threadShouldExit())
    {
        // Each epoch is read before its flag is taken: a choice made after the read is seen at
        // publication, and a choice made before it has already withdrawn the sample request.
        auto epoch = choiceEpoch.load();
        if (resampleRequested.exchange (false))
            resample (epoch);

        if (geocodeRequested.exchange (false))
            placeSearch();

        if (reverseGeocodeRequested.exchange (false))
            reverseNaming();

        if (imageryRequested.exchange (false))
            fetchImagery (false);

        epoch = choiceEpoch.load();
        const bool following = liveFollow.load() && atPresent.load();
        if (following && services.nowMs() - lastLivePassMs >= services.livePassIntervalMs
            && ! threadShouldExit())
            livePass (epoch);

        // The exit request's wake may already have been used by a wait inside the pass.
        if (! threadShouldExit())
            wait (following ? services.liveWaitMs : services.idleWaitMs);
    }
}

void AstroEngine::fetchSpaceWeather (AstroState& s) const
{
    services.fetchSolarWind (s);
    services.fetchMagField (s);
    services.fetchKpIndex (s);
    services.fetchXrayFlux (s);
}

void AstroEngine::copyBodyOffsets (AstroState& s) const
{
    for (int i = 0; i < AstroState::numBodies; ++i)
        s.bodyOffsetDeg[i] = bodyOffsetDeg[i].load();
}

void AstroEngine::copyPlaceAndOffsets (AstroState& s) const
{
    s.latitude = latitude.load();
    s.longitude = longitude.load();
    copyBodyOffsets (s);
}

void AstroEngine::resample (std::uint64_t epoch)
{
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        if (choiceEpoch.load() != epoch)
            return;
        skyStatus.store (sampling);
    }

    AstroState s;
    s.skyTimeUtcMs = s.fetchTimeUtcMs = services.nowMs();
    copyPlaceAndOffsets (s);
    {
        const juce::ScopedLock sl (displayLock);
        s.locationName = placeName;
    }
    Brevarost::computeAll (s);

    fetchSpaceWeather (s);
    services.fetchSolarCycle (s);
    services.fetchWeather (s.latitude, s.longitude, s);

    bool live = sampleIsLive (s);
    if (! live && ! threadShouldExit())
    {
        // The pause before the second try; any wake ends it at once (a new request, the exit
        // request, or a bare wake() from whoever wants the sample sooner).
        wait (services.retryWaitMs);
        fetchSpaceWeather (s);
        services.fetchWeather (s.latitude, s.longitude, s);
        live = sampleIsLive (s);
        if (live)
            services.fetchSolarCycle (s);
    }

    s.isLiveWeather = live;
    fillFallbacks (s);

    const auto text = (live ? juce::String ("sampled ") : juce::String ("no network (firewall?) - modeled sample "))
                      + timeOfDayText (s.fetchTimeUtcMs) + " UTC";
    if (commitFromEngine (s, sampleGlideMs, live ? online : offline, text, epoch))
        fetchImagery (true);
}

void AstroEngine::livePass (std::uint64_t epoch)
{
    const auto now = services.nowMs();
    lastLivePassMs = now;

    auto s = getDisplayState();
    s.skyTimeUtcMs = s.fetchTimeUtcMs = now;
    copyPlaceAndOffsets (s);
    Brevarost::computeAll (s);

    // Space weather and cloud start missing so that what does not arrive is carried forward by
    // fillFallbacks; the solar cycle and the other weather values keep the displayed ones.
    constexpr float missing = std::numeric_limits<float>::quiet_NaN();
    s.solarWindSpeed = s.solarWindDensity = s.bz = s.bt = s.kp = s.xrayFluxLong = s.cloudCover = missing;

    fetchSpaceWeather (s);
    services.fetchWeather (s.latitude, s.longitude, s);

    const bool live = livePassIsLive (s);
    s.isLiveWeather = live;
    fillFallbacks (s);

    if (! commitFromEngine (s, liveGlideMs, live ? online : offline, "live " + timeOfDayText (now) + " UTC", epoch))
        return;

    if (live)
        fetchImagery ((livePassCount++ % fullImageryEvery) == 0);
}

bool AstroEngine::commitFromEngine (const AstroState& s, int glideMs, int status, const juce::String& text,
                                    std::uint64_t epoch)
{
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        if (choiceEpoch.load() != epoch)
            return false;
        // A pass computed for a place the user has since left would move the sky back there;
        // the place's own publication stands, and a resample it asked for follows.
        if (s.latitude != latitude.load() || s.longitude != longitude.load())
            return false;
        serial = commitLocked (s, glideMs, status, &text);
    }
    deliverSkyState (s, serial);
    return true;
}

void AstroEngine::placeSearch()
{
    juce::String query;
    {
        const juce::ScopedLock sl (displayLock);
        query = geocodeQuery;
    }

    const auto result = PlaceLookup::search (query);
    if (result.found)
    {
        latitude.store (result.latitude);
        longitude.store (result.longitude);
        const juce::ScopedLock sl (displayLock);
        placeName = result.name;
    }

    const bool found = result.found;
    const auto name = found ? result.name : juce::String();
    postToMessageThread ([found, name] (AstroEngine& engine)
    {
        if (found)
            engine.setLocation (engine.latitude.load(), engine.longitude.load(), name, true);
        if (engine.onGeocodeResult)
            engine.onGeocodeResult (found, name);
    });
}

void AstroEngine::reverseNaming()
{
    const auto name = PlaceLookup::nameAt (latitude.load(), longitude.load());
    if (name.isEmpty())
        return;

    {
        const juce::ScopedLock sl (displayLock);
        placeName = name;
        displayState.locationName = name;
    }

    postToMessageThread ([name] (AstroEngine& engine)
    {
        if (engine.onGeocodeResult)
            engine.onGeocodeResult (true, name);
    });
}
