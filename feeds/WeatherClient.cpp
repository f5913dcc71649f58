#include "feeds/WeatherClient.h"

#include "feeds/FeedJson.h"
#include "feeds/NetFetch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace
{
constexpr int weatherService = 1;                       // row of feedInfos, bit of netAllowedMask
constexpr std::int64_t cacheLifetimeMs = 2'700'000;     // a forecast is reused for 45 minutes
constexpr std::int64_t retryAfterMs = 120'000;          // a failed request waits 2 minutes
constexpr std::size_t forecastCap = 4u << 20;           // a compact forecast is well under 200 KiB

// The forecast of the last place asked for. url is the full request URL, which doubles as the
// key: places whose coordinates print the same with two decimals share one entry.
struct Cache
{
    juce::String url;
    juce::var timeseries;            // void when none
    std::int64_t okTimeMs = 0;       // wall clock of the last success
    std::int64_t tryTimeMs = 0;      // wall clock of the last failure, 0 after a success
};

// The process's one cache entry with its lock. It lives as a DeletedAtShutdown singleton so the
// parsed forecast is freed with JUCE's own singletons, before JUCE's leak checks run.
class ForecastCache : public juce::DeletedAtShutdown
{
public:
    ~ForecastCache() override { clearSingletonInstance(); }

    std::mutex cacheLock;
    Cache cache;

    JUCE_DECLARE_SINGLETON (ForecastCache, false)
};

JUCE_IMPLEMENT_SINGLETON (ForecastCache)

std::atomic<WeatherClient::Clock> clockHook { nullptr };

std::int64_t wallClockMs()
{
    if (auto hook = clockHook.load())
        return hook();
    return juce::Time::currentTimeMillis();
}

// True when `sinceMs` happened less than `spanMs` before now. A moment in the future (the system
// clock was set back) does not count as recent: the cache must not outlive a clock change.
bool within (std::int64_t now, std::int64_t sinceMs, std::int64_t spanMs)
{
    const auto age = now - sinceMs;
    return age >= 0 && age < spanMs;
}

// Two decimals, as the service asks; "-0.00" is written "0.00" so both sides of the meridian
// and the equator share one key.
juce::String coordinate (double degrees)
{
    auto text = juce::String (degrees, 2);
    return text == "-0.00" ? juce::String ("0.00") : text;
}

juce::String forecastUrl (double latitude, double longitude)
{
    return NetFetch::serviceBase (weatherService) + "/weatherapi/locationforecast/2.0/compact"
           + "?lat=" + coordinate (latitude) + "&lon=" + coordinate (longitude);
}

std::int64_t timeMs (const juce::var& entry)
{
    return juce::Time::fromISO8601 (entry.getProperty ("time", {}).toString()).toMilliseconds();
}

float num (const juce::var& object, const char* key) { return FeedJson::property (object, key); }

const juce::var& instantDetails (const juce::var& entry)
{
    return entry["data"]["instant"]["details"];
}

const juce::var& nextHour (const juce::var& entry)
{
    return entry["data"]["next_1_hours"];
}

// The series to use now: the cached one while fresh or while a failure is recent, else a new
// request. A failed request keeps an older series of the same place in use.
juce::var currentSeries (const juce::String& url, std::int64_t now)
{
    auto& store = *ForecastCache::getInstance();
    auto& cache = store.cache;
    {
        const std::lock_guard<std::mutex> lock (store.cacheLock);
        if (cache.url == url)
        {
            if (! cache.timeseries.isVoid() && within (now, cache.okTimeMs, cacheLifetimeMs))
                return cache.timeseries;
            if (cache.tryTimeMs != 0 && within (now, cache.tryTimeMs, retryAfterMs))
                return cache.timeseries;
        }
    }

    const auto forecast = FeedJson::fetch (url, forecastCap);
    const auto series = forecast["properties"]["timeseries"];

    const std::lock_guard<std::mutex> lock (store.cacheLock);
    if (series.isArray() && series.size() > 0)
    {
        cache = { url, series, now, 0 };
    }
    else
    {
        if (cache.url != url)
            cache = { url, {}, 0, 0 };
        cache.tryTimeMs = now;
    }
    return cache.timeseries;
}

// The Magnus dew point, and from it a rough storm energy: moist air (a high dew point) stores
// more. Showers and thunder in the forecast raise it to what such weather needs.
float estimateCape (float temperature, float humidity, const juce::String& symbol)
{
    float dewPoint = std::numeric_limits<float>::quiet_NaN();
    if (std::isfinite (temperature) && std::isfinite (humidity) && humidity > 0.0f)
    {
        const float g = std::log (humidity / 100.0f) + 17.62f * temperature / (temperature + 243.12f);
        dewPoint = 243.12f * g / (17.62f - g);
    }

    const float base = std::isfinite (dewPoint) ? juce::jlimit (0.0f, 900.0f, (dewPoint - 8.0f) * 75.0f)
                                                : 300.0f;
    if (symbol.contains ("thunder"))
        return juce::jmax (base, 1700.0f);
    if (symbol.contains ("showers"))
        return juce::jmax (base, 700.0f);
    return base;
}
} // namespace

void WeatherClient::setClockForTests (Clock clock)
{
    clockHook = clock;
}

void WeatherClient::clearCacheForTests()
{
    auto& store = *ForecastCache::getInstance();
    const std::lock_guard<std::mutex> lock (store.cacheLock);
    store.cache = {};
}

void WeatherClient::fetchWeather (double latitude, double longitude, LiveReadings& readings)
{
    if (! std::isfinite (latitude) || ! std::isfinite (longitude))
        return;

    const auto url = forecastUrl (latitude, longitude);
    const auto now = wallClockMs();
    const auto series = currentSeries (url, now);

    const auto* entries = series.getArray();
    if (entries == nullptr || entries->isEmpty())
        return;

    // A is the last entry at or before now (the first one when all lie ahead), B the one after.
    int i = 0;
    while (i + 1 < entries->size() && timeMs (entries->getReference (i + 1)) <= now)
        ++i;
    const auto& a = entries->getReference (i);
    const auto& b = entries->getReference (juce::jmin (i + 1, entries->size() - 1));

    const auto tA = timeMs (a), tB = timeMs (b);
    float f = 0.0f;
    if (tB - tA > 0)
        f = juce::jlimit (0.0f, 1.0f, (float) (now - tA) / (float) (tB - tA));

    // Linear between A and B; an entry without the value gives way to the other.
    const auto blend = [&] (const char* key)
    {
        const float va = num (instantDetails (a), key);
        const float vb = num (instantDetails (b), key);
        if (! std::isfinite (va))
            return vb;
        if (! std::isfinite (vb))
            return va;
        const float v = va + (vb - va) * f;   // two huge values of opposite sign can overflow
        return std::isfinite (v) ? v : std::numeric_limits<float>::quiet_NaN();
    };

    readings.cloudCover = blend ("cloud_area_fraction");
    readings.temperature = blend ("air_temperature");
    readings.pressure = blend ("air_pressure_at_sea_level");
    readings.windSpeed10m = blend ("wind_speed");
    readings.precipitation = num (nextHour (a)["details"], "precipitation_amount");

    const auto symbol = nextHour (a)["summary"].getProperty ("symbol_code", {}).toString();
    readings.cape = estimateCape (readings.temperature, blend ("relative_humidity"), symbol);
}
