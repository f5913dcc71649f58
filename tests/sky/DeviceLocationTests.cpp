// The device location's request logic, driven by a fake location service on the message thread.

#include "tests/common/TestEnvironment.h"
#include "tests/common/CapturedLog.h"

#include "sky/DeviceLocation.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Result = DeviceLocation::Result;
using Fix = DeviceLocation::Fix;

// The tests compare whole sentences, so rewording one in the program needs the same change here.
// This one belongs to a permission status of restricted or denied; refused, below, belongs to a
// denied error while the status still reads as authorised.
const juce::String accessOff = "Location access is off. Allow it in your system Location Services settings, or turn off "
                               "Use my location and enter a city.";
const juce::String staleFix = "No recent location fix. Try again or enter a city.";
const juce::String neverAsked = "this Mac never asked you. Open System Settings > Privacy & Security > Location "
                                "Services, switch it off and on again, then press Sample Now once more.";
const juce::String refused = "access was refused. Allow Velquorin in System Settings > Privacy & Security > Location "
                             "Services, or turn off Use my location and enter a city.";
const juce::String noFix = "no fix (Wi-Fi off? a Mac locates by nearby networks). Try again or enter a city.";
const juce::String noAnswer = "no answer from Location Services. Check System Settings > Privacy & Security > Location "
                              "Services, then try again, or enter a city.";

// A location service that records what it is asked and answers when the test says so.
struct FakeService
{
    // The provider reads this at call time, so a test changes the permission by assigning it and
    // then sending authorisationChanged.
    int status = DeviceLocation::authorisedWhenInUse;
    int authorisationRequests = 0;
    int locationRequests = 0;
    int stops = 0;
    DeviceLocation::Events events;

    DeviceLocation::ProviderFactory factory()
    {
        // The provider's functions hold this, so the service must outlive the DeviceLocation built
        // from it. Building another DeviceLocation overwrites events, so what a test sends then
        // goes to the newest one.
        return [this] (DeviceLocation::Events e) {
            events = std::move (e);
            DeviceLocation::Provider provider;
            provider.authorisationStatus = [this] { return status; };
            provider.requestAuthorisation = [this] { ++authorisationRequests; };
            provider.requestLocation = [this] { ++locationRequests; };
            provider.stop = [this] { ++stops; };
            return provider;
        };
    }

    void answer (double latitude, double longitude, double ageSeconds = 1.0, double accuracy = 65.0)
    {
        // Calls straight into the location, so the result is delivered before this returns and
        // tests can check it without a message loop. The defaults describe an acceptable fix: 1
        // second old, accuracy 65.
        events.locationsUpdated ({ fixAged (latitude, longitude, ageSeconds, accuracy) });
    }

    static Fix fixAged (double latitude, double longitude, double ageSeconds, double accuracy = 65.0)
    {
        // A negative age puts the fix in the future: -121 gives a time 121 seconds from now.
        return { latitude, longitude, accuracy,
                 juce::Time::getCurrentTime() - juce::RelativeTime::seconds (ageSeconds) };
    }
};

class DeviceLocationTest : public ::testing::Test
{
protected:
    // The time-out is short so the tests that reach it run quickly; its length is a parameter.
    static constexpr int shortTimeoutMs = 400;

    std::unique_ptr<DeviceLocation> make (int timeoutMs = DeviceLocation::defaultTimeoutMs)
    {
        return std::make_unique<DeviceLocation> (service.factory(), timeoutMs);
    }

    std::function<void (Result)> collect()
    {
        // Appends instead of overwriting, so a result delivered twice shows as a size of 2.
        return [this] (Result r) { results.push_back (std::move (r)); };
    }

    FakeService service;
    CapturedLog log;
    std::vector<Result> results;
};
} // namespace

TEST_F (DeviceLocationTest, AuthorisedRequestDeliversTheFixOnceAndStopsTheService)
{
    auto location = make();
    location->request (collect());
    // No message loop has run yet: request() reaches the service within the call itself.
    EXPECT_EQ (service.locationRequests, 1);
    EXPECT_EQ (service.authorisationRequests, 0);

    service.answer (48.2082, 16.3738);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_DOUBLE_EQ (results[0].latitude, 48.2082);
    EXPECT_DOUBLE_EQ (results[0].longitude, 16.3738);
    EXPECT_TRUE (results[0].message.isEmpty());
    EXPECT_GE (service.stops, 1);

    // Late events of the finished request find nothing to call.
    service.answer (1.0, 2.0);
    service.events.failed (0, {});
    service.events.authorisationChanged();
    EXPECT_EQ (results.size(), 1u);
    EXPECT_EQ (service.locationRequests, 1);
}

TEST_F (DeviceLocationTest, RestrictedOrDeniedEndsAtOnceWithTheAccessOffMessage)
{
    for (int status : { (int) DeviceLocation::restricted, (int) DeviceLocation::denied })
    {
        SCOPED_TRACE (status);
        // Both passes share one fixture, so the results and the request count start afresh here.
        results.clear();
        service.status = status;
        service.locationRequests = 0;
        auto location = make (shortTimeoutMs);
        location->request (collect());
        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (results[0].message, accessOff);
        EXPECT_EQ (results[0].latitude, 0.0);
        EXPECT_EQ (results[0].longitude, 0.0);
        EXPECT_EQ (service.locationRequests, 0);

        // No time-out was left running behind the result.
        pumpMessages (shortTimeoutMs + 200);
        // 600 ms have passed, longer than the 400 ms time-out, so one left running would have had
        // time to add a second result.
        EXPECT_EQ (results.size(), 1u);
    }
}

TEST_F (DeviceLocationTest, UndecidedPermissionAsksThenLocatesOnceGranted)
{
    service.status = DeviceLocation::notDetermined;
    auto location = make();
    location->request (collect());
    EXPECT_TRUE (log.lines.contains ("location: permission not yet decided - asking"));
    EXPECT_EQ (service.authorisationRequests, 1);
    // The position is asked for together with the permission, without waiting for the decision.
    // That is why the grant below sends nothing more.
    EXPECT_EQ (service.locationRequests, 1);

    // The grant arrives; a position request is already out, so nothing more is sent.
    service.status = DeviceLocation::authorisedWhenInUse;
    service.events.authorisationChanged();
    EXPECT_TRUE (log.lines.contains ("location: permission is now 4"));
    EXPECT_EQ (service.locationRequests, 1);
    EXPECT_TRUE (results.empty());

    service.answer (-33.8688, 151.2093);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_DOUBLE_EQ (results[0].latitude, -33.8688);
    EXPECT_TRUE (results[0].message.isEmpty());
}

TEST_F (DeviceLocationTest, UndecidedPermissionRefusedByAnAuthorisationChange)
{
    service.status = DeviceLocation::notDetermined;
    auto location = make();
    location->request (collect());

    service.status = DeviceLocation::denied;
    // The status is read again when the change is reported. Denied ends the request within this
    // call, with accessOff and not with the sentence that a denied error gives.
    service.events.authorisationChanged();
    EXPECT_TRUE (log.lines.contains ("location: permission is now 2"));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].message, accessOff);

    // The failure the service sends after that finds the request already ended.
    service.events.failed (DeviceLocation::errorDenied, {});
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (DeviceLocationTest, FailuresGiveTheMessageOfTheirCodeAndPermission)
{
    struct Case { int code; int status; juce::String platformMessage; juce::String expected; };
    // For a denied error the permission decides: undecided gives neverAsked, either kind of
    // authorised gives refused. A code without a meaning of its own, such as 17, gives noFix even
    // while the permission is undecided. In the last row the platform's sentence is passed through
    // unchanged.
    const Case cases[] = {
        { DeviceLocation::errorDenied, DeviceLocation::notDetermined, {}, neverAsked },
        { DeviceLocation::errorDenied, DeviceLocation::authorisedWhenInUse, {}, refused },
        { DeviceLocation::errorDenied, DeviceLocation::authorisedAlways, {}, refused },
        { DeviceLocation::errorLocationUnknown, DeviceLocation::authorisedWhenInUse, {}, noFix },
        { 17, DeviceLocation::notDetermined, {}, noFix },
        { DeviceLocation::errorServiceUnavailable, DeviceLocation::authorisedWhenInUse, "The platform's own sentence.",
          "The platform's own sentence." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        results.clear();
        // Cleared so that a line logged by an earlier case cannot satisfy the check below.
        log.lines.clear();
        service.status = c.status;
        auto location = make();
        location->request (collect());
        service.events.failed (c.code, c.platformMessage);

        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (results[0].message, c.expected);
        EXPECT_EQ (results[0].latitude, 0.0);
        EXPECT_EQ (results[0].longitude, 0.0);
        EXPECT_TRUE (log.lines.contains ("location: failed, code " + juce::String (c.code) + ", permission "
                                         + juce::String (c.status)));
    }
}

TEST_F (DeviceLocationTest, OnlyARecentValidFixIsAccepted)
{
    // NaN compares false with both ends of a range, so a check that rejects values below or above
    // the limits would let it through. The "not a number" case guards against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; std::vector<Fix> fixes; bool accepted; };
    // The ages lie on both sides of a limit between 119 and 121 seconds, past and future. They are
    // fixed when this array is built while the clock runs on, so a slow step ahead of "121 s in
    // the future" could bring that fix inside the limit. Keep the loop quick.
    const Case cases[] = {
        { "119 s old", { FakeService::fixAged (10.0, 20.0, 119.0) }, true },
        { "121 s old", { FakeService::fixAged (10.0, 20.0, 121.0) }, false },
        { "121 s in the future", { FakeService::fixAged (10.0, 20.0, -121.0) }, false },
        { "119 s in the future", { FakeService::fixAged (10.0, 20.0, -119.0) }, true },
        { "zero accuracy", { FakeService::fixAged (10.0, 20.0, 1.0, 0.0) }, true },
        { "negative accuracy", { FakeService::fixAged (10.0, 20.0, 1.0, -1.0) }, false },
        { "poles and date line", { FakeService::fixAged (-90.0, 180.0, 1.0) }, true },
        { "latitude past the pole", { FakeService::fixAged (90.5, 20.0, 1.0) }, false },
        { "longitude past 180", { FakeService::fixAged (10.0, -180.5, 1.0) }, false },
        { "not a number", { FakeService::fixAged (nan, 20.0, 1.0) }, false },
        { "no fix at all", {}, false },
        { "newest last: stale then fresh", { FakeService::fixAged (1.0, 1.0, 500.0), FakeService::fixAged (10.0, 20.0, 1.0) }, true },
        { "newest last: fresh then stale", { FakeService::fixAged (10.0, 20.0, 1.0), FakeService::fixAged (1.0, 1.0, 500.0) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        results.clear();
        auto location = make();
        location->request (collect());
        // The last fix in the list decides. A fresh fix followed by a stale one fails, without
        // falling back to the earlier one, and an empty list ends the request in the same way.
        service.events.locationsUpdated (c.fixes);

        ASSERT_EQ (results.size(), 1u);
        if (c.accepted)
        {
            EXPECT_TRUE (results[0].message.isEmpty());
            EXPECT_DOUBLE_EQ (results[0].latitude, c.fixes.back().latitude);
            EXPECT_DOUBLE_EQ (results[0].longitude, c.fixes.back().longitude);
        }
        else
        {
            // A refused fix ends the request: no retry, no further result.
            EXPECT_EQ (results[0].message, staleFix);
            EXPECT_EQ (results[0].latitude, 0.0);
            EXPECT_EQ (results[0].longitude, 0.0);
            // The count adds up over the cases, so it is compared with its value here and not with
            // a fixed number.
            const auto requests = service.locationRequests;
            service.answer (10.0, 20.0);
            EXPECT_EQ (results.size(), 1u);
            EXPECT_EQ (service.locationRequests, requests);
        }
    }
}

TEST_F (DeviceLocationTest, NoAnswerEndsTheRequestAtTheTimeOut)
{
    // The Linux tests wait 20 seconds for a result and depend on this default being longer.
    EXPECT_EQ (DeviceLocation::defaultTimeoutMs, 25000);

    auto location = make (shortTimeoutMs);
    // Taken before the request, so the measured span cannot come out shorter than the time-out
    // itself.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    location->request (collect());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! results.empty(); }, 10000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_GE (elapsed, (double) shortTimeoutMs);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].message, noAnswer);
    EXPECT_GE (service.stops, 1);

    // The answer that comes after the time-out is dropped.
    service.answer (10.0, 20.0);
    pumpMessages (100);
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (DeviceLocationTest, AnAuthorisationChangeDoesNotRestartTheTimeOut)
{
    // A time-out of 4 s, the authorisation changing half-way. A restarted time-out could end no
    // earlier than a full time-out after the change; the one begun with the request ends 2 s
    // before that, a margin that a loaded machine's late message loop does not use up.
    constexpr int timeoutMs = 4000;
    service.status = DeviceLocation::notDetermined;
    auto location = make (timeoutMs);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    location->request (collect());

    pumpMessages (timeoutMs / 2);
    // Read before the change is sent, so a restarted time-out could not measure under 4000 ms from
    // here. With the change at 2000, the original time-out ends near 4000, which is 2000 after it;
    // a restarted one would end at 6000 or later and fail the second check.
    const auto changed = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (results.empty()) << "the time-out ended early";
    service.status = DeviceLocation::authorisedAlways;
    service.events.authorisationChanged();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! results.empty(); }, 10000));

    const auto ended = juce::Time::getMillisecondCounterHiRes();
    EXPECT_GE (ended - started, (double) timeoutMs);
    EXPECT_LT (ended - changed, (double) timeoutMs);
    EXPECT_EQ (results[0].message, noAnswer);
}

TEST_F (DeviceLocationTest, ASecondRequestSilentlyEndsTheFirstAndGetsAFreshTimeOut)
{
    auto location = make (shortTimeoutMs);
    int firstResults = 0;
    location->request ([&] (Result) { ++firstResults; });
    EXPECT_EQ (service.locationRequests, 1);

    // At 250 ms the first request has about 150 ms left. If its time-out were kept, the result
    // would come some 150 ms after the second request, short of the 400 checked below; a fresh one
    // ends near 650.
    pumpMessages (250);
    const auto stopsBefore = service.stops;
    const auto second = juce::Time::getMillisecondCounterHiRes();
    location->request (collect());
    EXPECT_GT (service.stops, stopsBefore);
    EXPECT_EQ (service.locationRequests, 2);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! results.empty(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - second, (double) shortTimeoutMs);
    EXPECT_EQ (results[0].message, noAnswer);

    // Leaves time for a stray result of either request to arrive before the counts are checked.
    pumpMessages (100);
    EXPECT_EQ (firstResults, 0);
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (DeviceLocationTest, CancelAndDestructionDeliverNothing)
{
    {
        auto location = make (shortTimeoutMs);
        location->request (collect());
        // Afterwards both ways to a result are tried: a late answer, and 600 ms of message loop,
        // which outlasts the 400 ms time-out.
        location->cancel();
        EXPECT_GE (service.stops, 1);
        service.answer (10.0, 20.0);
        pumpMessages (shortTimeoutMs + 200);
        EXPECT_TRUE (results.empty());
    }
    {
        auto location = make (shortTimeoutMs);
        location->request (collect());
        const auto stopsBefore = service.stops;
        // The count before this was taken with the request still running, so the further stop has
        // to come from the destruction. The wait after it would reveal a time-out that outlived
        // the object.
        location.reset();
        EXPECT_GT (service.stops, stopsBefore);
        pumpMessages (shortTimeoutMs + 200);
        EXPECT_TRUE (results.empty());
    }
}

TEST_F (DeviceLocationTest, TheResultFunctionMayRequestAgainOrDestroyTheOwner)
{
    auto location = make();
    int calls = 0;
    // The new request is made while the first result is still being delivered. The location has to
    // finish its own bookkeeping for the first request before calling out, or it would wipe out
    // the new one.
    location->request ([&] (Result) {
        ++calls;
        location->request (collect());
    });
    service.answer (10.0, 20.0);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (service.locationRequests, 2);
    // The first answer went to the outer function and this one goes to collect(), so results holds
    // 30 and not 10.
    service.answer (30.0, 40.0);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_DOUBLE_EQ (results[0].latitude, 30.0);

    // Destroys the location inside its own callback, with failed() still on the stack, so nothing
    // that runs after the callback may touch the object. The pointer is captured by reference,
    // which lets the test see it become null.
    location->request ([&] (Result) { location.reset(); });
    service.events.failed (0, {});
    EXPECT_EQ (location, nullptr);
}

TEST_F (DeviceLocationTest, EventsWithoutARequestDeliverNothing)
{
    // Building the location already hands over the events, so they can be sent with no request
    // open. A permission change is still logged, but even a granted one starts no lookup.
    auto location = make();
    service.events.authorisationChanged();
    service.answer (10.0, 20.0);
    service.events.failed (1, {});
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (service.locationRequests, 0);
    EXPECT_TRUE (log.lines.contains ("location: permission is now 4"));
}
