/*
 * Exercises the forecast reader with a fake server and a fake clock, so cache age, back-off and
 * the choice of forecast entries can be tested without waiting. A test serves a body, sets
 * fakeNowMs, calls fetchAt and then checks the fields and the number of requests made. The cache
 * and the clock hook are static and outlive a test, so the fixture resets both around each one.
 * Table tests also clear the cache between cases, because they ask for the same place every time.
 */
#include "tests/feeds/SwpcWeatherTestSupport.h"

#include "feeds/WeatherClient.h"

#include <atomic>
#include <limits>

namespace
{
constexpr const char* forecastPath = "/weatherapi/locationforecast/2.0/compact";

// The wall clock fetchWeather sees.
std::atomic<std::int64_t> fakeNowMs { 0 };
// The reader takes its clock as a plain function, so the time it returns lives in a variable
// outside the fixture.
std::int64_t fakeClock() { return fakeNowMs.load(); }

constexpr std::int64_t minute = 60'000;

std::int64_t utcMs (const char* iso) { return juce::Time::fromISO8601 (iso).toMilliseconds(); }

// 2024-06-01T12:00:00Z, the first entry of the forecast fixture.
const std::int64_t noon = utcMs ("2024-06-01T12:00:00Z");

// One forecast entry: its time, instant details and next-hour block as JSON object texts.
std::string entry (const char* time, const std::string& details, const std::string& nextHour = "{}")
{
    // The details are inserted as raw text, which lets a test leave a key out or give it null or
    // 1e39. The default next-hour block is empty and so has no precipitation amount or symbol.
    return std::string (R"({"time":")") + time + R"(","data":{"instant":{"details":)" + details
           + R"(},"next_1_hours":)" + nextHour + "}}";
}

std::string forecast (std::initializer_list<std::string> entries)
{
    std::string series;
    // The comma goes in front of every entry but the first, which keeps the array valid JSON.
    for (const auto& e : entries)
        series += (series.empty() ? "" : ",") + e;
    return R"({"type":"Feature","properties":{"timeseries":[)" + series + "]}}";
}

} // namespace

class WeatherClientTest : public FeedServerTest
{
protected:
    // Service 1 gets the "localhost" base, and its bit in netAllowedMask has the value 2.
    WeatherClientTest() : FeedServerTest (1) {}

    void SetUp() override
    {
        FeedServerTest::SetUp();
        // A forecast cached by an earlier test for the same place would otherwise answer without a
        // request.
        WeatherClient::clearCacheForTests();
        WeatherClient::setClockForTests (fakeClock);
        fakeNowMs = noon;
    }

    void TearDown() override
    {
        WeatherClient::setClockForTests (nullptr);
        WeatherClient::clearCacheForTests();
        FeedServerTest::TearDown();
    }

    void serve (const std::string& body) { server.set (forecastPath, { 200, body }); }

    // Each call fills a new state, so any value other than the mark was written by this call, even
    // when the forecast came from the cache.
    LiveReadings fetchAt (double lat, double lon)
    {
        auto s = stateWithLiveValuesUntouched();
        WeatherClient::fetchWeather (lat, lon, s);
        return s;
    }
};

TEST_F (WeatherClientTest, QueriesTwoDecimalsBlendsAndCachesFor45Minutes)
{
    serve (feedFixture ("weather_compact.json"));
    fakeNowMs = noon + 30 * minute;

    const auto s = fetchAt (51.4779, 0.0);
    auto log = server.requests();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].path, forecastPath);
    // 51.4779 is rounded, not cut, to 51.48.
    EXPECT_EQ (log[0].query, "lat=51.48&lon=0.00");

    // 12:30 lies half an hour into a one-hour step: 10 + (12 - 10) * 0.5 = 11.
    expectField (s.temperature, 11.0f, "halfway between 10 and 12");
    expectField (s.cloudCover, 50.0f, "cloud");
    expectField (s.pressure, 1011.0f, "pressure");
    expectField (s.windSpeed10m, 3.0f, "wind: the later entry has none, the earlier one's value");
    expectField (s.precipitation, 0.4f, "next hour of the earlier entry, not blended");
    expectField (s.cape, 700.0f, "showers in the earlier entry's symbol");
    expectField (s.solarWindSpeed, untouched, "space weather is not this reader's");

    // 10 minutes later, 0.001 degrees away: the same query text, so the cache answers.
    fakeNowMs = noon + 40 * minute;
    fetchAt (51.4789, 0.0004);
    EXPECT_EQ (server.count (forecastPath), 1);

    // 46 minutes after the success: a new request.
    fakeNowMs = noon + 76 * minute;
    // The age counts from the request at 12:30. The cached answer at 12:40 did not renew it, or
    // the forecast would be just 36 minutes old here and no request would follow.
    const auto later = fetchAt (51.4779, 0.0);
    EXPECT_EQ (server.count (forecastPath), 2);
    expectField (later.temperature, 12.0f, "13:16: the 14:00 entry has no temperature");

    // A negative zero prints as 0.00, so both sides of the meridian share a key.
    fetchAt (-33.8688, -0.001);
    // Printing -0.001 with two decimals would normally give "-0.00", a different key for the same
    // place.
    log = server.requests();
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[2].query, "lat=-33.87&lon=0.00");
}

TEST_F (WeatherClientTest, ChoosesTheEntriesAroundNow)
{
    const auto series = forecast ({
        entry ("2024-06-01T12:00:00Z", R"({"air_temperature":null,"cloud_area_fraction":20,"wind_speed":1e39})"),
        entry ("2024-06-01T13:00:00Z", R"({"air_temperature":12,"cloud_area_fraction":40,"wind_speed":4})"),
        entry ("2024-06-01T14:00:00Z", R"({"air_temperature":14,"cloud_area_fraction":60})"),
    });

    struct Case { std::int64_t now; float temperature, cloud, wind; const char* what; };
    // A value missing on one side is taken from the other without blending, even before the series
    // begins: at 10:30 the cloud is the first entry's 20, but the temperature is the second's 12.
    // At 12:30 the cloud is 20 + (40 - 20) * 0.5 = 30. After the end there is no second entry to
    // help, so the wind is NaN although the 13:00 entry has one.
    const Case cases[] = {
        { noon + 30 * minute, 12.0f, 30.0f, 4.0f, "the first entry lacks temperature, wind is too large: the second's" },
        { noon - 90 * minute, 12.0f, 20.0f, 4.0f, "before the series: the first entry, unblended" },
        { noon + 90 * minute, 13.0f, 50.0f, 4.0f, "halfway between the last two" },
        { noon + 300 * minute, 14.0f, 60.0f, noValue, "after the series: the last entry alone" },
    };
    for (const auto& c : cases)
    {
        // All cases ask for the same place, so without this the first forecast would be reused.
        WeatherClient::clearCacheForTests();
        serve (series);
        fakeNowMs = c.now;
        const auto s = fetchAt (10.0, 20.0);
        expectField (s.temperature, c.temperature, c.what);
        expectField (s.cloudCover, c.cloud, c.what);
        expectField (s.windSpeed10m, c.wind, c.what);
        expectField (s.pressure, noValue, c.what);          // in no entry: written as NaN
        expectField (s.precipitation, noValue, c.what);     // no next-hour amount
    }

    // Two extreme values whose blend would overflow are no value, never an infinity.
    WeatherClient::clearCacheForTests();
    // Both numbers fit a float, but their difference of 6e38 does not.
    serve (forecast ({ entry ("2024-06-01T12:00:00Z", R"({"air_pressure_at_sea_level":3e38})"),
                       entry ("2024-06-01T13:00:00Z", R"({"air_pressure_at_sea_level":-3e38})") }));
    fakeNowMs = noon + 30 * minute;
    expectField (fetchAt (10.0, 20.0).pressure, noValue, "overflowing blend");
}

TEST_F (WeatherClientTest, StormEnergyFromDewPointAndSymbol)
{
    struct Case { const char* details; const char* symbol; float cape; };
    // The symbol outranks the dew point, and thunder outranks showers: the name that holds both
    // gives 1700. At 25 degrees and 95 % the dew point is about 24.1, so (24.1 - 8) * 75 is over
    // 1200 and is limited to 900. At 5 degrees and 60 % it lies below 8, and the result stops at
    // 0. Humidity 0 has no logarithm, so it gives the same 300 as a missing input.
    const Case cases[] = {
        // Magnus: T 20, rh 50 gives a dew point of 9.255 degrees, so (9.255 - 8) * 75 = 94.1.
        { R"({"air_temperature":20,"relative_humidity":50})", "partlycloudy_day", 94.1f },
        { R"({"air_temperature":20,"relative_humidity":50})", "lightrainshowers_day", 700.0f },
        { R"({"air_temperature":20,"relative_humidity":50})", "heavyrainshowersandthunder_night", 1700.0f },
        { R"({"air_temperature":25,"relative_humidity":95})", "cloudy", 900.0f },     // clamped
        { R"({"air_temperature":25,"relative_humidity":95})", "rainandthunder", 1700.0f },
        { R"({"air_temperature":5,"relative_humidity":60})", "Thunder", 0.0f },       // case matters
        { R"({"air_temperature":20,"relative_humidity":0})", "cloudy", 300.0f },
        { R"({"air_temperature":20})", "cloudy", 300.0f },
        { R"({"relative_humidity":50})", "", 300.0f },
    };
    for (const auto& c : cases)
    {
        WeatherClient::clearCacheForTests();
        const auto nextHour = std::string (R"({"summary":{"symbol_code":")") + c.symbol + R"("},"details":{"precipitation_amount":0.25}})";
        serve (forecast ({ entry ("2024-06-01T12:00:00Z", c.details, nextHour) }));
        const auto s = fetchAt (10.0, 20.0);
        // The wider tolerance is needed because 94.1 is itself rounded to one decimal.
        expectField (s.cape, c.cape, std::string (c.details) + " " + c.symbol, 0.05f);
        expectField (s.precipitation, 0.25f, c.details);
    }
}

TEST_F (WeatherClientTest, FailuresBackOffAndKeepTheLastGoodForecast)
{
    // A new place whose request fails: nothing written, and no new request within 120 s.
    serve ("not json");
    EXPECT_EQ (fetchAt (1.0, 2.0).temperature, untouched);
    fakeNowMs += minute;
    EXPECT_EQ (fetchAt (1.0, 2.0).temperature, untouched);
    EXPECT_EQ (server.count (forecastPath), 1);

    // 60 s have passed already, and 61 more make 121, just over the back-off of 120 s.
    fakeNowMs += 61'000;   // 121 s after the failure
    serve (feedFixture ("weather_compact.json"));
    // The two fixture entries are an hour and 2 degrees apart, so 121 s add about 0.07 to 10.
    expectField (fetchAt (1.0, 2.0).temperature, 10.0f + 2.0f * 121.0f / 3600.0f, "after the back-off");
    EXPECT_EQ (server.count (forecastPath), 2);
    const auto success = fakeNowMs.load();

    // 46 minutes on, the service fails: one request, and the old series is still used.
    serve ("{}");
    // Past the 45 minutes, so the cached forecast is due for renewal and the request is made.
    fakeNowMs = success + 46 * minute;
    EXPECT_NE (fetchAt (1.0, 2.0).temperature, untouched);
    EXPECT_EQ (server.count (forecastPath), 3);
    // One minute after the failed renewal the back-off still holds, so the count stays at 3.
    fakeNowMs += minute;
    EXPECT_NE (fetchAt (1.0, 2.0).temperature, untouched);
    EXPECT_EQ (server.count (forecastPath), 3);

    // A clock set back by a day does not keep a forecast alive.
    serve (feedFixture ("weather_compact.json"));
    // Four minutes after the failed renewal, so the back-off is over and the reader asks again.
    fakeNowMs = success + 50 * minute;
    fetchAt (1.0, 2.0);
    EXPECT_EQ (server.count (forecastPath), 4);
    // The forecast now lies in the future and its age is negative; a plain "younger than 45
    // minutes" test would keep it for a day.
    fakeNowMs -= 24 * 60 * minute;
    fetchAt (1.0, 2.0);
    EXPECT_EQ (server.count (forecastPath), 5);
}

TEST_F (WeatherClientTest, SwitchedOffMakesNoRequestAndChangesNothing)
{
    serve (feedFixture ("weather_compact.json"));
    // 255 & ~2 is 253: just service 1 is off.
    netAllowedMask = 255 & ~2;

    const auto s = fetchAt (51.4779, 0.0);
    EXPECT_TRUE (server.requests().empty());
    for (float v : { s.cloudCover, s.temperature, s.pressure, s.windSpeed10m, s.precipitation, s.cape })
        EXPECT_EQ (v, untouched);

    // Switched back on after the back-off, the forecast arrives.
    netAllowedMask = 255;
    // 121 s is more than the back-off, in case the attempt made while switched off started one.
    fakeNowMs += 121'000;
    EXPECT_NE (fetchAt (51.4779, 0.0).temperature, untouched);
    EXPECT_EQ (server.count (forecastPath), 1);
}

TEST_F (WeatherClientTest, NonFinitePlaceMakesNoRequest)
{
    serve (feedFixture ("weather_compact.json"));
    // The two calls put the bad number in different coordinates, so checking just one of them
    // would let a request through.
    EXPECT_EQ (fetchAt (std::numeric_limits<double>::quiet_NaN(), 0.0).temperature, untouched);
    EXPECT_EQ (fetchAt (0.0, std::numeric_limits<double>::infinity()).temperature, untouched);
    EXPECT_TRUE (server.requests().empty());
}
