#include "feeds/SwpcClient.h"

#include "feeds/FeedJson.h"
#include "feeds/NetFetch.h"

#include <limits>

namespace
{
using FeedJson::isFinite;

constexpr int spaceWeatherService = 0;   // row of feedInfos, bit of netAllowedMask

// Size caps per product, a few times the size of a full answer: the one-minute lists hold a day
// of rows from several spacecraft, the X-ray list two bands at one-minute steps, the monthly
// indices every month since 1749.
constexpr std::size_t minuteListCap = 8u << 20;
constexpr std::size_t xrayCap = 6u << 20;
constexpr std::size_t monthlyIndexCap = 4u << 20;
constexpr std::size_t smallListCap = 1u << 20;

// The base is read at every call (not kept from static initialisation) so that the service's
// host setting, and a test server, take effect for the next request.
juce::var fetchJson (const char* path, std::size_t maxBytes)
{
    return FeedJson::fetch (NetFetch::serviceBase (spaceWeatherService) + path, maxBytes);
}

// A JSON object (juce::var counts arrays as objects too, so ask for the dynamic object).
bool isRecord (const juce::var& row) { return row.getDynamicObject() != nullptr; }

float varToFloat (const juce::var& v) { return FeedJson::toFloat (v); }

float field (const juce::var& row, const char* key) { return FeedJson::property (row, key); }

// A row marked "active": false is a spacecraft not currently chosen as the source; a row
// without the mark counts as active.
bool isInactive (const juce::var& row)
{
    const auto* obj = row.getDynamicObject();
    if (obj == nullptr || ! obj->hasProperty ("active"))
        return false;
    const auto& active = obj->getProperty ("active");
    return ! active.isMethod() && ! static_cast<bool> (active);
}

enum class Order { firstToLast, lastToFirst };

// The first row, in the given order, that `taken` accepts (given the row and its index); nullptr
// when the answer is not an array or no row qualifies.
template <typename Taken>
const juce::var* findRow (const juce::var& json, Order order, Taken&& taken)
{
    const auto* rows = json.getArray();
    if (rows == nullptr)
        return nullptr;

    const int n = rows->size();
    for (int k = 0; k < n; ++k)
    {
        const int i = order == Order::firstToLast ? k : n - 1 - k;
        const auto& row = rows->getReference (i);
        if (taken (row, i))
            return &row;
    }
    return nullptr;
}

// The one-minute real-time lists hold rows newest first, one per spacecraft and minute. The
// first active row with a finite `key` gives `value`, and its `companionKey` gives `companion`
// whatever it holds (NaN when the row lacks it). Nothing is written when no row qualifies.
void readMinuteList (const char* path, const char* key, float& value, const char* companionKey, float& companion)
{
    const auto json = fetchJson (path, minuteListCap);
    const auto* row = findRow (json, Order::firstToLast, [key] (const juce::var& r, int)
    {
        return isRecord (r) && ! isInactive (r) && isFinite (field (r, key));
    });
    if (row == nullptr)
        return;

    value = field (*row, key);
    companion = field (*row, companionKey);
}

// Kp comes either as objects or as a table whose row 0 holds the column names; in the table
// form the value is the second cell, possibly as text.
float kpOfRow (const juce::var& row, int index)
{
    if (isRecord (row))
        return field (row, "Kp");
    if (const auto* cells = row.getArray(); cells != nullptr && index > 0 && cells->size() >= 2)
        return varToFloat (cells->getReference (1));
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

void SwpcClient::fetchSolarWind (LiveReadings& readings)
{
    readMinuteList ("/json/rtsw/rtsw_wind_1m.json", "proton_speed", readings.solarWindSpeed,
                    "proton_density", readings.solarWindDensity);
}

void SwpcClient::fetchMagField (LiveReadings& readings)
{
    readMinuteList ("/json/rtsw/rtsw_mag_1m.json", "bz_gsm", readings.bz, "bt", readings.bt);
}

void SwpcClient::fetchKpIndex (LiveReadings& readings)
{
    const auto json = fetchJson ("/products/noaa-planetary-k-index.json", smallListCap);
    float kp = std::numeric_limits<float>::quiet_NaN();
    const auto* row = findRow (json, Order::lastToFirst, [&kp] (const juce::var& r, int i)
    {
        kp = kpOfRow (r, i);
        return isFinite (kp);
    });
    if (row != nullptr)
        readings.kp = kp;
}

void SwpcClient::fetchXrayFlux (LiveReadings& readings)
{
    const auto json = fetchJson ("/json/goes/primary/xrays-1-day.json", xrayCap);
    const auto* row = findRow (json, Order::lastToFirst, [] (const juce::var& r, int)
    {
        const auto flux = field (r, "flux");
        return isRecord (r) && r.getProperty ("energy", {}).toString() == "0.1-0.8nm"
               && isFinite (flux) && flux > 0.0f;
    });
    if (row != nullptr)
        readings.xrayFluxLong = field (*row, "flux");
}

void SwpcClient::fetchSolarCycle (LiveReadings& readings)
{
    const auto monthly = fetchJson ("/json/solar-cycle/observed-solar-cycle-indices.json", monthlyIndexCap);
    const auto* month = findRow (monthly, Order::lastToFirst, [] (const juce::var& r, int)
    {
        const auto ssn = field (r, "ssn");
        return isRecord (r) && isFinite (ssn) && ssn >= 0.0f;
    });
    if (month != nullptr)
    {
        readings.sunspotNumber = field (*month, "ssn");
        if (const auto flux = field (*month, "f10.7"); isFinite (flux) && flux > 0.0f)
            readings.f107 = flux;
    }

    // The daily flux is fresher than the monthly mean, so it replaces it whenever it arrives.
    const auto daily = fetchJson ("/json/f107_cm_flux.json", smallListCap);
    const auto* day = findRow (daily, Order::firstToLast, [] (const juce::var& r, int)
    {
        const auto flux = field (r, "flux");
        return isRecord (r) && isFinite (flux) && flux > 0.0f;
    });
    if (day != nullptr)
        readings.f107 = field (*day, "flux");
}
