#include "tests/sky/AstroEngineTestRig.h"

#include "sky/AngleMath.h"
#include "sky/AstroMapping.h"
#include "sky/Brevarost.h"
#include "sky/SolarCycle.h"

#include <cmath>

namespace
{
// The values the audio thread reads must be the mapping of the displayed state.
void expectValuesMatchDisplay (AstroEngine& engine)
{
    float read[AstroMapping::numFeeds] {};
    int glide = 0, version = 0;
    // A failed assertion here leaves only this helper; the calling test carries on with its next
    // line.
    ASSERT_TRUE (engine.readSkyValues (read, glide, version));
    float expected[AstroMapping::numFeeds] {};
    AstroMapping::normalize (engine.getDisplayState(), expected);
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
        EXPECT_FLOAT_EQ (read[i], expected[i]) << AstroMapping::feedLabel (i);
}
} // namespace

TEST_F (AstroEngineTest, ConstructionGivesTheModelledPresentSkyOfGreenwich)
{
    AstroEngine engine (feeds.services());

    EXPECT_EQ (engine.feedVersion.load(), 2);   // one complete publication of the sequence lock
    EXPECT_EQ (engine.feedGlideMs(), 50);
    // Construction publishes a modelled sky but does not count as a sample, so the status stays at
    // notSampled until a request is served.
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::notSampled);
    EXPECT_EQ (status (engine), "not sampled yet");

    const auto s = engine.getDisplayState();
    EXPECT_EQ (s.skyTimeUtcMs, FakeSkyFeeds::startMs);
    EXPECT_EQ (s.locationName, "Greenwich");
    EXPECT_DOUBLE_EQ (s.latitude, 51.4779);
    EXPECT_DOUBLE_EQ (s.longitude, 0.0);
    EXPECT_FALSE (s.isLiveWeather);
    EXPECT_FLOAT_EQ (s.cloudCover, 20.0f);   // the modelled weather
    EXPECT_FLOAT_EQ (s.kp, 2.0f);
    EXPECT_FALSE (s.aspects.empty());
    expectValuesMatchDisplay (engine);
}

TEST_F (AstroEngineTest, SampleWithEveryServiceOffEndsModelledOnTheConstructorsValues)
{
    // The production readers behind a closed network mask.
    AstroEngine::Services services;
    // Only the retry wait is set. With nothing reachable the sample goes through both of its
    // rounds, and 40 ms keeps the pause between them short.
    services.retryWaitMs = 40;
    AstroEngine engine (std::move (services));

    int deliveries = 0;
    AstroState delivered;
    // Installed before the request, so the delivery of this sample cannot come too early to be
    // counted.
    engine.onSkyState = [&] (const AstroState& s)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        delivered = s;
        ++deliveries;
    };
    requestSample (engine);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return deliveries > 0; }, 5000));
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::offline);
    const auto shown = engine.getDisplayState();
    // This engine is not given the fixed clock, so the expected text is built from the fetch time
    // the state itself carries.
    EXPECT_EQ (status (engine), "no network (firewall?) - modeled sample "
                                    + AstroEngine::timeOfDayText (shown.fetchTimeUtcMs) + " UTC");
    EXPECT_EQ (delivered.skyTimeUtcMs, shown.skyTimeUtcMs);
    EXPECT_FALSE (shown.isLiveWeather);
    EXPECT_EQ (engine.feedGlideMs(), 50);
    // Carried from the constructor's modelled sky, not the fixed defaults.
    EXPECT_FLOAT_EQ (shown.cloudCover, 20.0f);
    EXPECT_FLOAT_EQ (shown.cape, 300.0f);
    EXPECT_FLOAT_EQ (shown.windSpeed10m, 4.0f);
    EXPECT_FLOAT_EQ (shown.precipitation, 0.0f);
    expectValuesMatchDisplay (engine);
}

// A sample asks its readers in a first round and, if no space weather came, once more after the
// retry wait. The solar-wind reader answers from the chosen call on, so each case fixes the round
// in which data first appears.
TEST_F (AstroEngineTest, SampleRetriesOnceAndCountsDataOfEitherRound)
{
    struct Case
    {
        int answerFromRound;
        int spaceWeatherCalls, solarCycleCalls, weatherCalls;
        int status;
        const char* text;
    };
    // Read the first row as: no answer ever, so space weather and weather are asked twice, the
    // solar cycle once, and the result is offline. In the second row round one answers and nothing
    // is asked again. In the third only round two answers, and the solar cycle is then asked a
    // second time as well.
    const Case cases[] {
        { 0, 2, 1, 2, AstroEngine::offline, "no network (firewall?) - modeled sample 9:05 UTC" },
        { 1, 1, 1, 1, AstroEngine::online, "sampled 9:05 UTC" },
        { 2, 2, 2, 2, AstroEngine::online, "sampled 9:05 UTC" },
    };

    for (const auto& c : cases)
    {
        FakeSkyFeeds local;
        local.answerFromRound = c.answerFromRound;
        AstroEngine engine (local.services());
        requestSample (engine);
        // Wake twice for the one request: it is served once.
        engine.wake();

        // The engine fetches imagery once on its first turn and once more after the sample, so a
        // count of 2 means that the sample is through.
        ASSERT_TRUE (waitFor ([&] { return local.imageryCallCount() >= 2; }, 5000)) << c.answerFromRound;
        // One more turn of the engine's loop, which would serve a second sample first.
        engine.imageryRequested = true;
        engine.wake();
        ASSERT_TRUE (waitFor ([&] { return local.imageryCallCount() >= 3; }, 5000)) << c.answerFromRound;
        EXPECT_EQ (local.solarWindCalls.load(), c.spaceWeatherCalls);
        EXPECT_EQ (local.xrayCalls.load(), c.spaceWeatherCalls);
        EXPECT_EQ (local.solarCycleCalls.load(), c.solarCycleCalls);
        EXPECT_EQ (local.weatherCalls.load(), c.weatherCalls);
        EXPECT_EQ (engine.skyStatus.load(), c.status);
        EXPECT_EQ (status (engine), c.text);
        EXPECT_EQ (engine.getDisplayState().isLiveWeather, c.answerFromRound > 0);
    }
}

TEST_F (AstroEngineTest, TimeTexts)
{
    struct Case
    {
        std::int64_t ms;
        const char* date;
    };
    // The edges matter most. -1 ms must round down to the last minute of 1969, where truncating
    // toward zero would give 1 Jan 1970 0:00. 1709251199999 is the last millisecond of a leap day.
    // Hours carry no leading zero, minutes do.
    const Case cases[] {
        { 541933500000, "5 Mar 1987 9:05" },
        { 0, "1 Jan 1970 0:00" },
        { -1, "31 Dec 1969 23:59" },
        { 1709251199999, "29 Feb 2024 23:59" },
        { AstroState::earliestUtcMs, "1 Jan 1 0:00" },
        { AstroState::latestUtcMs, "31 Dec 4000 23:59" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (AstroEngine::dateTimeText (c.ms), c.date);
        // The leading space makes the whole hour count: without it a text of "3:59" would also
        // pass as the end of "23:59".
        EXPECT_TRUE (juce::String (c.date).endsWith (" " + AstroEngine::timeOfDayText (c.ms)));
    }
}

TEST_F (AstroEngineTest, ChosenMomentIsShownAtOnceAndStopsLivePasses)
{
    feeds.answerFromRound = 1;
    AstroEngine engine (feeds.services());
    // No wake is sent: the loop's waits are only 2 ms here, so it finds the flag by itself.
    engine.liveFollow = true;
    ASSERT_TRUE (waitFor ([&] { return engine.skyStatus.load() == AstroEngine::online; }, 5000));

    int deliveries = 0;
    // No messages have been pumped since the live pass, so a delivery still queued from it cannot
    // run yet, and the count below belongs to setSkyTime alone.
    engine.onSkyState = [&] (const AstroState&) { ++deliveries; };
    engine.setSkyTime (541933500000);
    EXPECT_EQ (deliveries, 1);   // on the message thread the callback runs before returning

    EXPECT_EQ (status (engine), "sky of 5 Mar 1987 9:05 UTC");
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::chosenTime);
    EXPECT_FALSE (engine.atPresent.load());
    EXPECT_EQ (engine.feedGlideMs(), 30);
    const auto shown = engine.getDisplayState();
    EXPECT_EQ (shown.skyTimeUtcMs, 541933500000);
    EXPECT_FALSE (shown.isLiveWeather);
    expectValuesMatchDisplay (engine);

    // Time moves on, LIVE stays on: no pass replaces the chosen moment.
    const int callsAfterChoice = feeds.solarWindCalls.load();
    // Ten minutes is far beyond the 55 s between live passes, so a pass would be due if the engine
    // still followed the present. Two whole turns then give it the chance to run.
    feeds.now = FakeSkyFeeds::startMs + 10 * 60000;
    ASSERT_TRUE (engineTurns (engine));
    EXPECT_EQ (feeds.solarWindCalls.load(), callsAfterChoice);
    EXPECT_EQ (status (engine), "sky of 5 Mar 1987 9:05 UTC");

    // Out-of-range moments are held to the instrument's years.
    engine.setSkyTime (std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (engine.getDisplayState().skyTimeUtcMs, AstroState::latestUtcMs);
}

// The sample is stopped inside its first fetch, a moment is chosen, and the sample is then let go.
// Its result is out of date by the time it could be published and has to be dropped.
TEST_F (AstroEngineTest, ChoiceMadeWhileASampleRunsIsNotOverwritten)
{
    feeds.answerFromRound = 1;
    feeds.holdSolarWind = true;
    AstroEngine engine (feeds.services());
    requestSample (engine);
    // Waiting for the held flag, not just for the request, makes sure the sample has really
    // started before the choice is made.
    ASSERT_TRUE (waitFor ([&] { return feeds.solarWindHeld.load(); }, 5000));

    engine.setSkyTime (541933500000);
    feeds.holdSolarWind = false;
    // A weather call shows the sample has moved past the held fetch. The loop serves imagery
    // requests after a sample, so two more turns put its end behind us, and pumping then runs
    // whatever it posted.
    ASSERT_TRUE (waitFor ([&] { return feeds.weatherCalls.load() >= 1; }, 5000));
    ASSERT_TRUE (engineTurns (engine));
    ASSERT_TRUE (pumpPostedMessages());

    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::chosenTime);
    EXPECT_EQ (status (engine), "sky of 5 Mar 1987 9:05 UTC");
    EXPECT_EQ (engine.getDisplayState().skyTimeUtcMs, 541933500000);
    // A published sample would have left a glide of 50, so 30 also shows that the choice was the
    // last to publish.
    EXPECT_EQ (engine.feedGlideMs(), 30);
}

TEST_F (AstroEngineTest, PlaceChosenWhileASampleRunsIsNotOverwritten)
{
    feeds.answerFromRound = 1;
    feeds.holdSolarWind = true;
    AstroEngine engine (feeds.services());
    requestSample (engine);
    ASSERT_TRUE (waitFor ([&] { return feeds.solarWindHeld.load(); }, 5000));

    // The sample was computed for Greenwich; the place moves to Paris while it waits.
    engine.setLocation (48.8566, 2.3522, "Paris", false);
    feeds.holdSolarWind = false;
    ASSERT_TRUE (waitFor ([&] { return feeds.weatherCalls.load() >= 1; }, 5000));
    ASSERT_TRUE (engineTurns (engine));
    ASSERT_TRUE (pumpPostedMessages());

    const auto s = engine.getDisplayState();
    EXPECT_DOUBLE_EQ (s.latitude, 48.8566);
    EXPECT_DOUBLE_EQ (s.longitude, 2.3522);
    EXPECT_EQ (s.locationName, "Paris");
    EXPECT_EQ (status (engine), "relocated to Paris");
}

TEST_F (AstroEngineTest, SetLocationClampsWrapsAndPublishesOnTheMessageThread)
{
    AstroEngine engine (feeds.services());
    struct Case
    {
        double lat, lon, expectedLat, expectedLon;
    };
    // Latitude is clamped and longitude wrapped by whole turns: 95 becomes 90, 190 - 360 gives
    // -170, and -540 + 360 gives -180. A longitude of exactly 180 stays as it is, so both ends of
    // the range can occur.
    const Case cases[] {
        { 48.8566, 2.3522, 48.8566, 2.3522 },
        { 95.0, 190.0, 90.0, -170.0 },
        { -120.0, -540.0, -90.0, -180.0 },
        { 10.0, 180.0, 10.0, 180.0 },
    };
    for (const auto& c : cases)
    {
        engine.setLocation (c.lat, c.lon, "Somewhere", false);
        EXPECT_DOUBLE_EQ (engine.latitude.load(), c.expectedLat);
        EXPECT_DOUBLE_EQ (engine.longitude.load(), c.expectedLon);
        const auto s = engine.getDisplayState();
        EXPECT_DOUBLE_EQ (s.latitude, c.expectedLat);
        EXPECT_DOUBLE_EQ (s.longitude, c.expectedLon);
    }
    EXPECT_EQ (status (engine), "relocated to Somewhere");
    EXPECT_EQ (engine.feedGlideMs(), 30);
    // Moving the place recomputes the sky but samples nothing, so the engine still counts as not
    // sampled.
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::notSampled);
    expectValuesMatchDisplay (engine);

    // Coordinates that are not numbers are refused whole.
    const int version = engine.feedVersion.load();
    // The longitude of 3.0 is valid by itself; one bad coordinate is enough to reject the pair and
    // the name with it.
    engine.setLocation (std::nan (""), 3.0, "Nowhere", false);
    EXPECT_EQ (engine.feedVersion.load(), version);
    EXPECT_EQ (engine.getDisplayState().locationName, "Somewhere");

    // From another thread only the place is stored.
    std::thread ([&] { engine.setLocation (35.0, 139.0, "Elsewhere", true); }).join();
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 35.0);
    EXPECT_EQ (engine.feedVersion.load(), version);
    EXPECT_EQ (engine.getDisplayState().locationName, "Somewhere");
    EXPECT_FALSE (engine.resampleRequested.load());
    {
        // placeName already holds the new name while the displayed state keeps the old one: the
        // first is the stored place, the second the sky last published. The name is a string
        // shared between threads, hence the lock.
        const juce::ScopedLock sl (engine.displayLock);
        EXPECT_EQ (engine.placeName, "Elsewhere");
    }
}

TEST_F (AstroEngineTest, SetLocationWithResampleSamplesOnlyAtThePresent)
{
    feeds.answerFromRound = 1;
    AstroEngine engine (feeds.services());

    engine.setSkyTime (541933500000);
    // A resample is asked for, but a sample is always of the present and would replace the chosen
    // moment, so the engine ignores that part and only moves the place.
    engine.setLocation (40.0, -74.0, "Chosen", true);
    EXPECT_FALSE (engine.resampleRequested.load());
    EXPECT_EQ (engine.getDisplayState().skyTimeUtcMs, 541933500000);
    ASSERT_TRUE (engineTurns (engine));
    EXPECT_EQ (feeds.solarWindCalls.load(), 0);

    requestSample (engine);
    ASSERT_TRUE (waitFor ([&] { return engine.skyStatus.load() == AstroEngine::online; }, 5000));
    // The sample the move asks for is held in its first fetch, so the move's own glide shows
    // however fast the engine thread runs.
    feeds.holdSolarWind = true;
    engine.setLocation (-33.87, 151.21, "Present", true);
    EXPECT_EQ (engine.feedGlideMs(), 30);
    feeds.holdSolarWind = false;
    // The call count is tested as well as the text, so that the first sample, which also read
    // "sampled", cannot satisfy the wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return feeds.solarWindCalls.load() >= 2 && status (engine).startsWith ("sampled"); }, 5000));
    // This gives the glide time to settle if it changes later than the text. The result is not
    // used because the next line checks the same value and prints it on failure.
    pumpMessagesUntil ([&] { return engine.feedGlideMs() == 50; }, 2000);
    EXPECT_EQ (engine.feedGlideMs(), 50);
    EXPECT_DOUBLE_EQ (engine.getDisplayState().latitude, -33.87);
}

TEST_F (AstroEngineTest, RerenderGeometryAppliesOffsetsAndKeepsTheStatus)
{
    AstroEngine engine (feeds.services());
    engine.setSkyTime (541933500000);
    const auto before = status (engine);

    // Storing an offset publishes nothing; the displayed sky changes when rerenderGeometry runs.
    engine.bodyOffsetDeg[4] = 30.0;
    engine.rerenderGeometry();

    EXPECT_EQ (status (engine), before);
    EXPECT_EQ (engine.feedGlideMs(), 20);
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::chosenTime);
    const auto s = engine.getDisplayState();
    // The offset is added to the natural longitude and the sum brought back into one turn: a body
    // at 350 degrees moved by 30 would stand at 20.
    EXPECT_NEAR (s.eclLongDeg[4], AngleMath::reduceDegrees (s.naturalLongDeg[4] + 30.0), 1e-9);
    EXPECT_EQ (s.skyTimeUtcMs, 541933500000);
    expectValuesMatchDisplay (engine);
}

TEST_F (AstroEngineTest, SnapshotKeepsItsMissingLiveValues)
{
    AstroEngine engine (feeds.services());
    AstroState snapshot;   // live values all missing
    snapshot.skyTimeUtcMs = 1623798000000;   // 15 Jun 2021 23:00 UTC
    snapshot.latitude = 95.0;
    snapshot.longitude = 200.0;
    snapshot.locationName = "Saved";
    snapshot.bodyOffsetDeg[1] = 12.0;
    // Runs after the time, place and offset are set, because the computed sky depends on them.
    Brevarost::computeAll (snapshot);

    engine.applySnapshot (snapshot);

    EXPECT_EQ (status (engine), "restored sky of 15 Jun 2021 23:00 UTC");
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::chosenTime);
    EXPECT_FALSE (engine.atPresent.load());
    EXPECT_EQ (engine.feedGlideMs(), 50);
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 90.0);
    // 200 - 360 gives -160. Saved coordinates go through the same clamping and wrapping as those
    // given to setLocation.
    EXPECT_DOUBLE_EQ (engine.longitude.load(), -160.0);
    EXPECT_DOUBLE_EQ (engine.bodyOffsetDeg[1].load(), 12.0);
    const auto s = engine.getDisplayState();
    // A restored sky is shown as it was saved: gaps stay NaN and are not filled from the model or
    // the defaults.
    EXPECT_TRUE (std::isnan (s.kp));
    EXPECT_TRUE (std::isnan (s.cloudCover));
    EXPECT_EQ (s.locationName, "Saved");
    // EXPECT_FLOAT_EQ fails whenever a NaN is involved, so this also shows that the mapping yields
    // plain numbers from a state with missing live values.
    expectValuesMatchDisplay (engine);

    // A restored sky is not the present: what a sample misses comes from the model of the
    // sample's own moment, not from the snapshot (whose Kp of 6 belongs to its own night).
    snapshot.kp = 6.0f;
    engine.applySnapshot (snapshot);
    AstroState partly;
    partly.skyTimeUtcMs = FakeSkyFeeds::startMs;
    partly.bz = -3.0f;
    engine.fillFallbacks (partly);
    // The copy keeps the sample's moment, so the model gives the sunspot number that belongs to
    // 2024 and not to the snapshot's 2021.
    auto model = partly;
    SolarCycle::applyModel (model);
    EXPECT_FLOAT_EQ (partly.bz, -3.0f);   // its own
    EXPECT_FLOAT_EQ (partly.kp, 2.0f);
    EXPECT_FLOAT_EQ (partly.cloudCover, 20.0f);
    EXPECT_FLOAT_EQ (partly.sunspotNumber, model.sunspotNumber);
    EXPECT_FLOAT_EQ (partly.cape, 300.0f);
}

TEST_F (AstroEngineTest, FallbacksCarryThePresentSkyElseFixedDefaults)
{
    AstroEngine engine (feeds.services());
    // A present sky that lacks most values (as a store from outside the engine could leave it).
    AstroState shown;
    shown.skyTimeUtcMs = FakeSkyFeeds::startMs;
    shown.kp = 6.0f;
    // The engine has not left the present since construction, so the stored sky may lend its
    // values to a later sample. After a restored snapshot it may not.
    engine.storeAndNotify (shown, "stored");

    AstroState missing;
    missing.bz = -3.0f;
    // Each missing value is looked for in order: the state's own, then the displayed one, then a
    // fixed default. Here kp stops at the second step and solarWindSpeed goes on to the third.
    engine.fillFallbacks (missing);
    EXPECT_FLOAT_EQ (missing.kp, 6.0f);     // displayed
    EXPECT_FLOAT_EQ (missing.bz, -3.0f);    // its own
    EXPECT_FLOAT_EQ (missing.solarWindSpeed, 400.0f);
    EXPECT_FLOAT_EQ (missing.bt, 5.0f);
    EXPECT_FLOAT_EQ (missing.sunspotNumber, 120.0f);
    EXPECT_FLOAT_EQ (missing.xrayFluxLong, 1.0e-7f);
    EXPECT_FLOAT_EQ (missing.cloudCover, 30.0f);
    EXPECT_FLOAT_EQ (missing.pressure, 1013.0f);
    // Precipitation, CAPE and wind speed have no fixed default, so with nothing displayed to carry
    // over they stay missing.
    EXPECT_TRUE (std::isnan (missing.precipitation));
    EXPECT_TRUE (std::isnan (missing.cape));
    EXPECT_TRUE (std::isnan (missing.windSpeed10m));
}

TEST_F (AstroEngineTest, AnOfflineSampleAfterAFarMomentIsModelledForTheSampledMoment)
{
    // The year 3999 lies near a minimum of the modelled cycle, the sample's 2024 near a maximum.
    const std::int64_t farMoment = 64042099200000;   // 3999-06-01 00:00 UTC
    AstroState farSky;
    farSky.skyTimeUtcMs = farMoment;
    Brevarost::computeAll (farSky);
    SolarCycle::applyModel (farSky);
    AstroState today;
    today.skyTimeUtcMs = FakeSkyFeeds::startMs;
    SolarCycle::applyModel (today);
    // A precondition of the test: if the two years had similar sunspot numbers, a value wrongly
    // carried over from the far sky would pass for the modelled one.
    ASSERT_GT (std::abs (today.sunspotNumber - farSky.sunspotNumber), 50.0f);

    // Both ways of leaving the present are tried, since each could leave its far values behind as
    // fallbacks.
    const std::function<void (AstroEngine&)> visits[] {
        [&] (AstroEngine& engine) { engine.setSkyTime (farMoment); },
        [&] (AstroEngine& engine) { engine.applySnapshot (farSky); },
    };
    for (const auto& visit : visits)
    {
        AstroEngine engine (feeds.services());   // no feed ever answers
        visit (engine);
        ASSERT_FLOAT_EQ (engine.getDisplayState().sunspotNumber, farSky.sunspotNumber);

        requestSample (engine);
        ASSERT_TRUE (waitFor ([&] { return status (engine).startsWith ("no network"); }, 5000));
        const auto sampled = engine.getDisplayState();
        EXPECT_EQ (sampled.skyTimeUtcMs, FakeSkyFeeds::startMs);
        EXPECT_FLOAT_EQ (sampled.sunspotNumber, today.sunspotNumber);
        EXPECT_FLOAT_EQ (sampled.f107, today.f107);
        expectValuesMatchDisplay (engine);
    }
}

TEST_F (AstroEngineTest, LivePassesKeepTheirCadenceAndFetchFullImageryEveryTenth)
{
    feeds.answerFromRound = 1;
    AstroEngine engine (feeds.services());
    // The imagery fetch of the engine's first turn is awaited before LIVE goes on, so that it is
    // surely the first entry in the recorded list.
    ASSERT_TRUE (waitFor ([&] { return feeds.imageryCallCount() == 1; }, 5000));
    engine.liveFollow = true;
    engine.wake();

    // The first pass runs at once; the next only when 55 s of the clock have passed.
    ASSERT_TRUE (waitFor ([&] { return feeds.solarWindCalls.load() == 1; }, 5000));
    // The first clock read counted after the move sees it; the second shows its turn is done.
    feeds.now = FakeSkyFeeds::startMs + 54999;
    const int reads = feeds.clockReads.load();
    ASSERT_TRUE (waitFor ([&] { return feeds.clockReads.load() >= reads + 2; }, 5000));
    EXPECT_EQ (feeds.solarWindCalls.load(), 1);
    EXPECT_EQ (status (engine), "live 9:05 UTC");
    EXPECT_EQ (engine.skyStatus.load(), AstroEngine::online);
    EXPECT_EQ (engine.feedGlideMs(), 5000);

    std::int64_t passTime = FakeSkyFeeds::startMs;
    for (int pass = 2; pass <= 12; ++pass)
    {
        passTime += 55000;
        feeds.now = passTime;
        // One imagery fetch came at start and each pass adds one, so pass n brings the count to n
        // + 1. Waiting for it before moving the clock again keeps two steps from merging into one
        // pass.
        ASSERT_TRUE (waitFor ([&] { return feeds.imageryCallCount() == pass + 1; }, 5000)) << pass;
    }
    {
        const std::lock_guard<std::mutex> lock (feeds.imageryLock);
        // The first entry is the fetch at start, the second is pass 1. Passes 2 to 10 are light,
        // pass 11 is full again, ten after the first, and pass 12 is light.
        const std::vector<bool> expected { true, true, false, false, false, false, false, false,
                                           false, false, false, true, false };
        EXPECT_EQ (feeds.imageryCalls, expected);
    }

    // A pass without space weather is offline, keeps the "live" text and fetches no imagery.
    feeds.answerFromRound = 0;
    // passTime is 605 s past the start, or 9:15:05. Adding 115 s gives 9:17:00, so the text must
    // change as well as the status.
    feeds.now = passTime + 55000 + 60000;
    ASSERT_TRUE (waitFor ([&] { return engine.skyStatus.load() == AstroEngine::offline; }, 5000));
    // The pass read the clock before it published; the next read is the next turn's.
    const int readsAfterPass = feeds.clockReads.load();
    ASSERT_TRUE (waitFor ([&] { return feeds.clockReads.load() > readsAfterPass; }, 5000));
    EXPECT_EQ (feeds.imageryCallCount(), 13);
    EXPECT_EQ (status (engine), "live " + AstroEngine::timeOfDayText (feeds.now.load()) + " UTC");
    // The reader gave nothing this time, so 520 is the speed of the previous pass.
    EXPECT_FLOAT_EQ (engine.getDisplayState().solarWindSpeed, 520.0f);   // carried forward
}

// An engine whose sample of an offline sky waits before its retry (for a minute). The request
// is in place before the thread's first turn (its first imagery fetch waits for the lock held
// here), so no wake-up is left over for that wait.
class AstroEngineRetryTest : public AstroEngineTest
{
protected:
    std::unique_ptr<AstroEngine> engineWaitingToRetry()
    {
        std::unique_ptr<AstroEngine> engine;
        {
            // The lock must be released before the wait below: the engine thread needs it for its
            // first imagery fetch and reaches the sample only after that.
            const std::lock_guard<std::mutex> holdFirstTurn (feeds.imageryLock);
            engine = std::make_unique<AstroEngine> (feeds.services (60000));
            // The two flags are set directly because requestSample would also wake the engine, and
            // that wake could cut short the very wait these tests need.
            engine->atPresent = true;
            engine->resampleRequested = true;
        }
        // One weather call means the first round has asked its readers and the long wait comes
        // next. On a timeout the caller gets null and must check for it.
        if (! waitFor ([&] { return feeds.weatherCalls.load() == 1; }, 5000))
            return nullptr;
        return engine;
    }
};

TEST_F (AstroEngineRetryTest, AWakeEndsTheWait)
{
    auto engine = engineWaitingToRetry();
    ASSERT_NE (engine, nullptr);
    // The count may reach 1 just before the wait begins. A wake in that gap stays pending and ends
    // the wait all the same.
    engine->wake();
    // An engine that waited out its retry would take the minute.
    EXPECT_TRUE (waitFor ([&] { return feeds.weatherCalls.load() == 2; }, 20000));
}

TEST_F (AstroEngineRetryTest, DestructionDuringTheWaitReturnsPromptly)
{
    auto engine = engineWaitingToRetry();
    ASSERT_NE (engine, nullptr);
    // An engine that waited out its retry would take the minute.
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The limit is a third of the 60 s retry wait: loose enough for a slow machine, yet out of
    // reach for an engine that sleeps to the end.
    EXPECT_LT (elapsed, std::chrono::milliseconds (20000));
}

TEST_F (AstroEngineTest, DeliveriesPostedBeforeDestructionTouchNothing)
{
    feeds.answerFromRound = 1;
    // Declared outside the engine's scope, so a callback that ran late would still have a valid
    // flag to set.
    bool called = false;
    {
        AstroEngine engine (feeds.services());
        engine.onSkyState = [&] (const AstroState&) { called = true; };
        engine.onGeocodeResult = [&] (bool, const juce::String&) { called = true; };
        {
            const juce::ScopedLock sl (engine.displayLock);
            engine.geocodeQuery = "Paris";
        }
        // Raised only after the query is stored, so the engine thread cannot take up the request
        // and read an old query.
        engine.geocodeRequested = true;
        requestSample (engine);
        // Both answers are posted while this thread keeps the message loop still.
        ASSERT_TRUE (waitFor ([&] { return status (engine).startsWith ("sampled")
                                           && std::abs (engine.latitude.load() - 51.4779) > 1.0; }, 5000));
    }
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_FALSE (called);
}

TEST_F (AstroEngineTest, PlaceSearchMovesTheSkyOrReportsNothingFound)
{
    AstroEngine engine (feeds.services());
    engine.setSkyTime (541933500000);   // a chosen moment: the found place is not sampled

    struct Answer
    {
        int count = 0;
        bool found = false;
        juce::String name;
    } answer;
    engine.onGeocodeResult = [&] (bool found, const juce::String& name)
    {
        ++answer.count;
        answer.found = found;
        answer.name = name;
    };

    const auto search = [&] (const char* query)
    {
        {
            const juce::ScopedLock sl (engine.displayLock);
            engine.geocodeQuery = query;
        }
        // Read before the request is made. The counter needs no lock, since the callback changes
        // it on this thread while messages are pumped.
        const int before = answer.count;
        engine.geocodeRequested = true;
        engine.wake();
        return pumpMessagesUntil ([&] { return answer.count > before; }, 5000);
    };

    const int version = engine.feedVersion.load();
    // A search without a result still calls back, with false and an empty name, and leaves the
    // place and the published values alone.
    ASSERT_TRUE (search ("Qxzvwq Nowhereville"));
    EXPECT_FALSE (answer.found);
    EXPECT_TRUE (answer.name.isEmpty());
    EXPECT_EQ (engine.feedVersion.load(), version);
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 51.4779);

    // Network services are off in this fixture, so this place has to be found without them.
    ASSERT_TRUE (search ("Paris"));
    EXPECT_TRUE (answer.found);
    EXPECT_TRUE (answer.name.startsWith ("Paris"));
    const auto s = engine.getDisplayState();
    EXPECT_NEAR (s.latitude, 48.86, 0.1);
    EXPECT_EQ (s.locationName, answer.name);
    EXPECT_EQ (s.skyTimeUtcMs, 541933500000);
    EXPECT_EQ (status (engine), "relocated to " + answer.name);
    EXPECT_FALSE (engine.resampleRequested.load());

    // Reverse naming renames the shown place without a new publication.
    engine.latitude = 35.68;
    engine.longitude = 139.69;
    const int named = engine.feedVersion.load();
    const int before = answer.count;
    engine.reverseGeocodeRequested = true;
    engine.wake();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.count > before; }, 5000));
    EXPECT_TRUE (answer.found);
    EXPECT_FALSE (answer.name.isEmpty());
    EXPECT_EQ (engine.getDisplayState().locationName, answer.name);
    EXPECT_EQ (engine.feedVersion.load(), named);
}

TEST_F (AstroEngineTest, ImageryBookkeepingAnnouncesOnlyNewQuakesAtThePresent)
{
    const auto quakeList = [] (std::initializer_list<LiveImagery::Quake> list)
    {
        AstroEngine::ImageryFetch fetch;
        fetch.quakesValid = true;
        fetch.quakes = list;
        fetch.seismicity = 0.1f;
        return fetch;
    };
    // At Greenwich, magnitude 5, happening now: the rumble is log10(1 + 10^1.5) / 2.2.
    const LiveImagery::Quake here { 51.4779, 0.0, 5.0f, FakeSkyFeeds::startMs };
    // 10,000 km due south of Greenwich, magnitude 6: announced as (5.0, 2.0 s).
    const LiveImagery::Quake far { -38.454260591873044, 0.0, 6.0f, FakeSkyFeeds::startMs - 1000 };
    const LiveImagery::Quake later { 10.0, 10.0, 4.0f, FakeSkyFeeds::startMs - 2000 };

    {
        // The queue is filled before the engine exists, because its thread fetches imagery on its
        // very first turn.
        const std::lock_guard<std::mutex> lock (feeds.imageryLock);
        feeds.imageryQueue.push_back (quakeList ({ here }));   // the list at start only primes
    }
    AstroEngine engine (feeds.services());
    std::vector<std::vector<std::pair<float, float>>> announced;
    engine.onNewQuakes = [&] (const std::vector<std::pair<float, float>>& pairs) { announced.push_back (pairs); };

    ASSERT_TRUE (waitFor ([&] { return engine.imageryVersion.load() == 1; }, 5000));
    EXPECT_EQ (engine.feedGlideMs(), 5000);
    const auto s = engine.getDisplayState();
    // 10^1.5 is about 31.6, so the logarithm is about 1.514 and the rumble about 0.688.
    EXPECT_NEAR (s.quakeRumble, std::log10 (1.0 + std::pow (10.0, 1.5)) / 2.2, 1e-4);
    // The brightness formula used in the rumble test below, 1.6 / (1 + d / 800), gives 1.6 at
    // distance 0, so it is held to 1.
    EXPECT_FLOAT_EQ (s.quakeRumbleBright, 1.0f);
    EXPECT_FLOAT_EQ (s.seismicity, 0.1f);
    expectValuesMatchDisplay (engine);

    const auto refresh = [&] (AstroEngine::ImageryFetch fetch)
    {
        {
            const std::lock_guard<std::mutex> lock (feeds.imageryLock);
            feeds.imageryQueue.push_back (std::move (fetch));
        }
        const int before = engine.imageryVersion.load();
        engine.imageryRequested = true;
        engine.wake();
        // Exactly one step is expected: the request makes one fetch, which takes the one entry
        // just queued.
        EXPECT_TRUE (waitFor ([&] { return engine.imageryVersion.load() == before + 1; }, 5000));
        // Announcements are posted before the version moves on.
        EXPECT_TRUE (pumpPostedMessages());
    };

    // "here" is known from the list at start, so only "far" is new, and its two entries make a
    // single pair.
    refresh (quakeList ({ here, far, far }));   // two reports of one quake count once
    ASSERT_EQ (announced.size(), 1u);
    ASSERT_EQ (announced[0].size(), 1u);
    EXPECT_NEAR (announced[0][0].first, 5.0f, 1e-3);
    EXPECT_NEAR (announced[0][0].second, 2.0f, 1e-3);

    // First seen while a chosen moment shows: recorded silently, never announced later.
    engine.setSkyTime (541933500000);
    refresh (quakeList ({ here, far, later }));
    // Back at the present by flag alone, without a sample. "later" is already on record from the
    // refresh before, so the same list announces nothing.
    engine.atPresent = true;
    refresh (quakeList ({ here, far, later }));
    EXPECT_EQ (announced.size(), 1u);

    // Nothing arrived: only the version moves.
    const int values = engine.feedVersion.load();
    refresh (AstroEngine::ImageryFetch {});
    EXPECT_EQ (engine.feedVersion.load(), values);
    // One fetch at start and four refreshes. The last counts too, although it brought nothing.
    EXPECT_EQ (engine.imageryVersion.load(), 5);
    {
        const std::lock_guard<std::mutex> lock (feeds.imageryLock);
        // Only the fetch at start is full; refreshes made through imageryRequested are light.
        EXPECT_EQ (feeds.imageryCalls, (std::vector<bool> { true, false, false, false, false }));
    }
}

TEST_F (AstroEngineTest, RainAndRumbleAtAPlace)
{
    AstroEngine engine (feeds.services());
    // Neither result can be negative, so the -1 shows whether computeRumbleAt wrote to both.
    float rumble = -1.0f, bright = -1.0f;
    engine.computeRumbleAt (0.0, 0.0, rumble, bright);
    EXPECT_FLOAT_EQ (rumble, 0.0f);
    EXPECT_FLOAT_EQ (bright, 0.3f);
    EXPECT_FLOAT_EQ (engine.sampleRainAt (51.4779, 0.0), 0.0f);

    // A quake of magnitude 6, 1000 km away and 2 hours old: B = 10^3 e^(-1/6) / (1 + (2/3)^2).
    const double lat = 51.4779 - 1000.0 / 6371.0 * 180.0 / AngleMath::pi;
    {
        const juce::ScopedLock sl (engine.displayLock);
        engine.quakesValid = true;
        engine.quakes = { { lat, 0.0, 6.0f, FakeSkyFeeds::startMs - 2 * 3600000 } };
    }
    engine.computeRumbleAt (51.4779, 0.0, rumble, bright);
    // B is about 586, and log10(587) / 2.2 is about 1.26, which is held to 1.
    EXPECT_FLOAT_EQ (rumble, 1.0f);
    // 1.6 / 2.25 is about 0.711, below the upper limit, so here the distance formula itself is
    // tested.
    EXPECT_NEAR (bright, 1.6 / (1.0 + 1000.0 / 800.0), 1e-4);

    // A rain map with one opaque rain patch over Greenwich.
    juce::Image frame (juce::Image::ARGB, 512, 512, true);
    // On a Mercator world map 512 pixels wide, Greenwich falls near x = 256, y = 170, inside this
    // patch of 12 by 12 pixels that starts at 250, 165. The second place sampled below lies on the
    // transparent rest and reads 0.
    frame.clear ({ 250, 165, 12, 12 }, juce::Colours::white);
    AstroEngine::ImageryFetch fetch;
    fetch.rainMap.valid = true;
    fetch.rainMap.frames.push_back (frame);
    {
        const juce::ScopedLock sl (engine.displayLock);
        engine.rainMap = fetch.rainMap;
    }
    EXPECT_FLOAT_EQ (engine.sampleRainAt (51.4779, 0.0), 1.0f);
    EXPECT_FLOAT_EQ (engine.sampleRainAt (-40.0, 120.0), 0.0f);
}
