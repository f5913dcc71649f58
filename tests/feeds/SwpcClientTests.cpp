/*
 * Runs the space-weather reader against a local fake HTTP server and checks what it leaves in a
 * LiveReadings. A test puts a body at a product's path, starts from a state filled with the
 * untouched mark, calls a fetch and compares fields. That start separates three results: a number,
 * a NaN (a row was used but lacked that value) and the mark itself (nothing was written). The
 * answer has to be set before the fetch, since the request goes out during the call. The last test
 * needs no server and gives values straight to FeedJson.
 */
#include "tests/feeds/SwpcWeatherTestSupport.h"

#include "feeds/FeedJson.h"
#include "feeds/SwpcClient.h"

#include <functional>
#include <limits>

namespace
{
// The server answers and counts requests by path, so these texts have to equal the ones the client
// asks for.
constexpr const char* windPath = "/json/rtsw/rtsw_wind_1m.json";
constexpr const char* magPath = "/json/rtsw/rtsw_mag_1m.json";
constexpr const char* kpPath = "/products/noaa-planetary-k-index.json";
constexpr const char* xrayPath = "/json/goes/primary/xrays-1-day.json";
constexpr const char* cyclePath = "/json/solar-cycle/observed-solar-cycle-indices.json";
constexpr const char* f107Path = "/json/f107_cm_flux.json";



// Five calls cover six products, because fetchSolarCycle asks for both the monthly indices and the
// daily flux.
void fetchAll (LiveReadings& s)
{
    SwpcClient::fetchSolarWind (s);
    SwpcClient::fetchMagField (s);
    SwpcClient::fetchKpIndex (s);
    SwpcClient::fetchXrayFlux (s);
    SwpcClient::fetchSolarCycle (s);
}
} // namespace

class SwpcClientTest : public FeedServerTest
{
protected:
    // Service 0 is the one the base class points at server.base(), and its bit in netAllowedMask
    // has the value 1.
    SwpcClientTest() : FeedServerTest (0) {}

    // Replaces whatever the path answered before, which lets the table tests call it once per
    // case.
    void serve (const char* path, const std::string& body) { server.set (path, { 200, body }); }
};

TEST_F (SwpcClientTest, ReadsEveryProductFromItsFixture)
{
    serve (windPath, feedFixture ("swpc_rtsw_wind_1m.json"));
    serve (magPath, feedFixture ("swpc_rtsw_mag_1m.json"));
    serve (kpPath, feedFixture ("swpc_kp_objects.json"));
    serve (xrayPath, feedFixture ("swpc_xrays_1_day.json"));
    serve (cyclePath, feedFixture ("swpc_solar_cycle.json"));
    serve (f107Path, feedFixture ("swpc_f107_cm_flux.json"));

    auto s = stateWithLiveValuesUntouched();
    fetchAll (s);

    expectField (s.solarWindSpeed, 420.5f, "speed: the newest active row");
    expectField (s.solarWindDensity, 4.25f, "density of the same row");
    expectField (s.bz, -3.5f, "bz: first active row with a finite bz");
    expectField (s.bt, 6.25f, "bt of the same row");
    expectField (s.kp, 4.67f, "kp: newest row with a value");
    expectField (s.xrayFluxLong, 2.5e-6f, "x-ray: newest long-band row with a positive flux");
    expectField (s.sunspotNumber, 136.5f, "ssn: newest month with a value");
    expectField (s.f107, 182.5f, "f10.7: the daily flux replaces the monthly one");

    // Weather values are not this reader's.
    expectField (s.temperature, untouched, "temperature");

    // A count of exactly 1 also shows that the daily flux is requested when the monthly product
    // already gave an f10.7.
    for (auto* path : { windPath, magPath, kpPath, xrayPath, cyclePath, f107Path })
        EXPECT_EQ (server.count (path), 1) << path;
}

// The first row is a header even when its second cell looks like a number: the "7" must not come
// back as a reading. After it the last usable row wins. In the third case that is the object with
// " 5.33 ", blanks ignored; in the fourth its Kp is the text "null" and "9" is no row, so [1, "8"]
// gives 8. In the fifth just the header and a row with one cell are left, and nothing is written.
TEST_F (SwpcClientTest, KpTableFormSkipsTheHeaderRowAndReadsTextCells)
{
    struct Case { const char* body; float expected; };
    const Case cases[] = {
        { nullptr, 3.0f },                                                              // the fixture
        { R"([["time_tag","Kp","a_running","station_count"]])", untouched },            // header only
        { R"([["time_tag","7"],["2024-06-01 00:00:00.000"],[1, 8],"9",{"Kp":" 5.33 "}])", 5.33f },
        { R"([["time_tag","7"],["2024-06-01 00:00:00.000"],[1, "8"],"9",{"Kp":"null"}])", 8.0f },
        { R"([["time_tag","7"],["2024-06-01 00:00:00.000"],"9",{"Kp":null}])", untouched },
    };
    for (const auto& c : cases)
    {
        // A null body selects the fixture file; the other cases are served as written.
        serve (kpPath, c.body != nullptr ? std::string (c.body) : feedFixture ("swpc_kp_table.json"));
        auto s = stateWithLiveValuesUntouched();
        SwpcClient::fetchKpIndex (s);
        expectField (s.kp, c.expected, c.body != nullptr ? c.body : "kp table fixture");
    }
}

TEST_F (SwpcClientTest, RowRulesAndNonFiniteValues)
{
    struct Case
    {
        const char* path;
        const char* body;
        // The fetch functions share one signature, so a single table can drive the wind, magnetic
        // and X-ray readers.
        void (*fetch) (LiveReadings&);
        // The second argument is the served body, used as the label when an expectation fails.
        std::function<void (const LiveReadings&, const std::string&)> check;
    };

    // Two rules are easy to miss in these rows. A row without an "active" key counts as active, as
    // the magnetic case shows, while a null mark counts as inactive. The energy label must match
    // exactly: "0.1-0.8nm " with a trailing blank has a positive flux of 1e-6 and is still passed
    // over.
    const Case cases[] = {
        // A finite speed with a missing density: the speed is taken, the density becomes NaN.
        { windPath, R"([{"active":true,"proton_speed":500,"proton_density":null}])", SwpcClient::fetchSolarWind,
          [] (const LiveReadings& s, const std::string& w) { expectField (s.solarWindSpeed, 500.0f, w); expectField (s.solarWindDensity, noValue, w); } },
        // Out-of-range numbers never arrive as infinities: the row whose speed reads as infinite
        // is not usable, and a density too large for a float is NaN.
        { windPath, R"([{"proton_speed":"1e999","proton_density":3},{"proton_speed":"410","proton_density":1e39}])", SwpcClient::fetchSolarWind,
          [] (const LiveReadings& s, const std::string& w) { expectField (s.solarWindSpeed, 410.0f, w); expectField (s.solarWindDensity, noValue, w); } },
        // Every row inactive (false, or a null mark): nothing written.
        { windPath, R"([{"active":false,"proton_speed":400},{"active":null,"proton_speed":401},[400,3]])", SwpcClient::fetchSolarWind,
          [] (const LiveReadings& s, const std::string& w) { expectField (s.solarWindSpeed, untouched, w); expectField (s.solarWindDensity, untouched, w); } },
        { magPath, R"([{"bz_gsm":"-4.5"}])", SwpcClient::fetchMagField,
          [] (const LiveReadings& s, const std::string& w) { expectField (s.bz, -4.5f, w); expectField (s.bt, noValue, w); } },
        // Only the short band, or long-band rows without a positive flux: nothing written.
        { xrayPath, R"([{"energy":"0.1-0.8nm","flux":-1e-6},{"energy":"0.1-0.8nm ","flux":1e-6},{"energy":"0.05-0.4nm","flux":1e-7}])", SwpcClient::fetchXrayFlux,
          [] (const LiveReadings& s, const std::string& w) { expectField (s.xrayFluxLong, untouched, w); } },
    };

    for (const auto& c : cases)
    {
        serve (c.path, c.body);
        auto s = stateWithLiveValuesUntouched();
        c.fetch (s);
        c.check (s, c.body);
    }
}

TEST_F (SwpcClientTest, SolarCycleMakesBothRequestsAndPrefersTheDailyFlux)
{
    // A null monthly or daily body makes that product answer 404.
    struct Case { const char* monthly; const char* daily; float ssn; float f107; };
    // An ssn of -1 rules out its whole row: in the third case the f10.7 of 999 beside it is
    // ignored, and both values come from the row before, 120.5 and 170.25. In the last case one
    // body is no JSON and the other is an object instead of an array, so neither field is written.
    const Case cases[] = {
        // ssn 0 is a valid month; an f10.7 of -1 is no value and is left for the daily product.
        { R"([{"ssn":50,"f10.7":120},{"ssn":0,"f10.7":-1}])", R"([{"flux":150.5}])", 0.0f, 150.5f },
        { R"([{"ssn":0,"f10.7":-1}])", nullptr, 0.0f, untouched },
        // The daily product fails: the monthly flux stays.
        { R"([{"ssn":120.5,"f10.7":170.25},{"ssn":-1,"f10.7":999}])", nullptr, 120.5f, 170.25f },
        // The monthly product fails: the daily one is still asked for.
        { nullptr, R"([{"flux":"0"},{"flux":"165.0"}])", untouched, 165.0f },
        { "not json", "{\"flux\":150}", untouched, untouched },
    };

    for (const auto& c : cases)
    {
        // Both paths are set again in each round, so no answer from an earlier case is left over.
        server.set (cyclePath, c.monthly != nullptr ? FakeHttpServer::Response { 200, c.monthly } : FakeHttpServer::Response { 404, "" });
        server.set (f107Path, c.daily != nullptr ? FakeHttpServer::Response { 200, c.daily } : FakeHttpServer::Response { 404, "" });
        // Without this the count below would include requests from earlier cases.
        server.clearLog();

        auto s = stateWithLiveValuesUntouched();
        SwpcClient::fetchSolarCycle (s);
        const std::string what = std::string (c.monthly ? c.monthly : "(fails)") + " / " + (c.daily ? c.daily : "(fails)");
        expectField (s.sunspotNumber, c.ssn, what);
        expectField (s.f107, c.f107, what);
        // Holds for the cases with a failed monthly product too, which shows that its failure does
        // not end the fetch early.
        EXPECT_GE (server.count (f107Path), 1) << what;
    }
}

TEST_F (SwpcClientTest, UnusableAnswersLeaveTheStateUnchanged)
{
    // 200,000 nested arrays would exhaust the stack of a parser that recurses without a depth
    // limit.
    const std::string deep = std::string (200000, '[') + std::string (200000, ']');
    // The bytes ff and fe cannot occur in UTF-8. The answer is refused as a whole, although the
    // speed of 400 beside them could be read.
    const std::string notUtf8 = "[{\"proton_speed\":400,\"x\":\"\xff\xfe\"}]";
    // A bare 1e999 does not fit a double and spoils the whole answer, even the good first row. The
    // quoted "1e999" in the row rules test costs just its own row.
    const std::string beyondDouble = R"([{"proton_speed":400},{"proton_speed":1e999}])";
    const std::string answers[] = { "", "not json", R"({"proton_speed":400})", "[]", "null", deep, notUtf8, beyondDouble };

    for (const auto& body : answers)
    {
        serve (windPath, body);
        auto s = stateWithLiveValuesUntouched();
        SwpcClient::fetchSolarWind (s);
        // The label is cut to 40 characters because the nested body is 400,000 long.
        expectField (s.solarWindSpeed, untouched, body.substr (0, 40));
    }

    // A server error: nothing written either.
    server.set (windPath, { 503, "busy" });
    auto s = stateWithLiveValuesUntouched();
    SwpcClient::fetchSolarWind (s);
    expectField (s.solarWindSpeed, untouched, "503");
}

TEST_F (SwpcClientTest, SwitchedOffMakesNoRequestAndChangesNothing)
{
    // One body carries keys for several products, so a reader that did send its request would find
    // something to write.
    for (auto* path : { windPath, magPath, kpPath, xrayPath, cyclePath, f107Path })
        serve (path, R"([{"proton_speed":400,"bz_gsm":1,"Kp":3,"energy":"0.1-0.8nm","flux":1e-6,"ssn":50}])");

    // 255 & ~1 is 254: service 0 is off and the other bits stay on.
    netAllowedMask = 255 & ~1;
    auto s = stateWithLiveValuesUntouched();
    fetchAll (s);

    EXPECT_TRUE (server.requests().empty());
    for (float v : { s.solarWindSpeed, s.solarWindDensity, s.bz, s.bt, s.kp, s.sunspotNumber, s.f107, s.xrayFluxLong })
        EXPECT_EQ (v, untouched);

    // Switched on again, the same answers arrive (the base is read at each call).
    netAllowedMask = 1;
    // The same state is used again, so the marks checked above are now replaced by values.
    fetchAll (s);
    EXPECT_FLOAT_EQ (s.solarWindSpeed, 400.0f);
    EXPECT_FLOAT_EQ (s.kp, 3.0f);
}

TEST (SwpcValueReading, ValuesAsFloats)
{
    // The var made from the released pointer shares ownership by reference count and deletes the
    // object with its last reference.
    auto obj = std::make_unique<juce::DynamicObject>();
    obj->setProperty ("x", 2.5);
    const juce::var object (obj.release());

    struct Case { juce::var value; float expected; const char* what; };
    // Text is read by its leading number, so "3.5 km/s" gives 3.5 and "n/a" gives 0, while blank
    // text and "null" in any case give NaN. Results that do not fit a float become NaN instead of
    // infinity: 1e39 is above the float limit of about 3.4e38.
    const Case cases[] = {
        { " 42 ", 42.0f, "text with blanks" },
        { "NULL", noValue, "null text in capitals" },
        { "", noValue, "empty text" },
        { "  ", noValue, "blank text" },
        { "3.5 km/s", 3.5f, "leading number" },
        { "n/a", 0.0f, "text without a number reads as 0" },
        { "inf", noValue, "infinite text" },
        { "nan", noValue, "nan text" },
        { "1e39", noValue, "text too large for a float" },
        { true, 1.0f, "true" },
        { false, 0.0f, "false" },
        { juce::var(), noValue, "missing (void)" },
        { juce::var::undefined(), noValue, "undefined" },
        { (juce::int64) 1234567, 1234567.0f, "int64" },
        { -3, -3.0f, "int" },
        { 1e300, noValue, "double too large for a float" },
        { std::numeric_limits<double>::infinity(), noValue, "infinity" },
        { juce::var (juce::Array<juce::var> { 1, 2 }), noValue, "array" },
        { object, noValue, "object" },
    };
    for (const auto& c : cases)
        expectField (FeedJson::toFloat (c.value), c.expected, c.what);

    expectField (FeedJson::property (object, "x"), 2.5f, "property");
    expectField (FeedJson::property (object, "y"), noValue, "missing property");
    // Asking a plain number for a property yields NaN like a missing key, so callers need not test
    // the type first.
    expectField (FeedJson::property (juce::var (5), "x"), noValue, "property of a number");
}
