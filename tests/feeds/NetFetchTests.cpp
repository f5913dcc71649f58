/*
 * Checks the one function that fetches addresses, NetFetch::fetchUrl, against a local fake HTTP
 * server: which addresses it accepts, how it treats redirects, size limits, errors and time-outs,
 * and what gets logged. An address must belong to a known service whose bit is set in
 * netAllowedMask, so the fixture first makes the server the base of service 0. Failures come back
 * as an empty block, and the tests therefore also read the server's request log to tell a refused
 * address from a failed fetch. Two tests look for child processes left behind.
 */
#include "tests/common/CapturedLog.h"
#include "tests/common/FakeHttpServer.h"

#include "feeds/FeedJson.h"
#include "feeds/FeedLog.h"
#include "feeds/NetFetch.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace
{
// Zombie children of this process (a killed curl that was never reaped would show here).
int zombieChildren()
{
    int zombies = 0;
    if (auto* dir = opendir ("/proc"))
    {
        while (auto* entry = readdir (dir))
        {
            const auto stat = juce::File ("/proc/" + juce::String (entry->d_name) + "/stat").loadFileAsString();
            // The process name stands in parentheses and may itself hold spaces or a bracket, so
            // the split starts after the last one. "12 (a) b) Z 7" leaves "Z 7": the state first,
            // the parent's process number second.
            const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
            auto fields = juce::StringArray::fromTokens (afterName, " ", "");
            if (fields.size() > 2 && fields[1].getIntValue() == (int) getpid() && fields[0] == "Z")
                ++zombies;
        }
        closedir (dir);
    }
    return zombies;
}

juce::String text (const juce::MemoryBlock& block) { return block.toString(); }
} // namespace

// Bases and mask are process-wide, so TearDown restores them. Service 0 is the server's own base;
// tests that need a second service set it themselves.
class NetFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (NetFetch::setServiceBase (0, server.base()));
        netAllowedMask = 255;
        server.set ("/ok.json", { 200, "{\"ok\":1}" });
    }

    void TearDown() override
    {
        NetFetch::resetServiceBases();
        netAllowedMask = 255;
    }

    juce::String url (const char* path) const { return server.base() + path; }

    FakeHttpServer server;
};

TEST_F (NetFetchTest, FetchesAnAllowedServiceWithTheUserAgent)
{
    EXPECT_EQ (text (NetFetch::fetchUrl (url ("/ok.json?a=1"), 5000)), "{\"ok\":1}");
    const auto log = server.requests();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].query, "a=1");
    EXPECT_EQ (juce::String (log[0].userAgent), NetFetch::userAgent());
    // The check above only shows that both sides agree; this one pins the text itself.
    EXPECT_EQ (NetFetch::userAgent(), "Velquorin/1.0.0 (+https://velquorin.app)");
}

TEST_F (NetFetchTest, SwitchedOffOrUnknownServicesMakeNoRequest)
{
    // Service 1 reaches the same server under the name localhost. The different host text is what
    // tells the two services apart, so mask 1 can refuse one address and allow the other although
    // both lead to the same port.
    ASSERT_TRUE (NetFetch::setServiceBase (1, "http://localhost:" + juce::String (server.port())));

    struct Case { int mask; juce::String url; bool expectBody; };
    const Case cases[] = {
        { 0, url ("/ok.json"), false },                                     // everything off
        { 255 & ~1, url ("/ok.json"), false },                              // space weather off
        { 1, "http://localhost:" + juce::String (server.port()) + "/ok.json", false },   // weather off
        { 255, "http://127.0.0.2:" + juce::String (server.port()) + "/ok.json", false },  // no such service
        { 255, "http://user@127.0.0.1:" + juce::String (server.port()) + "/ok.json", false },
        { 255, "http://services.swpc.noaa.gov/ok.json", false },            // plain http elsewhere
        { 255, "file:///etc/hostname", false },
        { 255, url ("/ok.json") + " -o /tmp/x", false },                    // no spaces reach curl
        { 1, url ("/ok.json"), true },
    };
    for (const auto& c : cases)
    {
        server.clearLog();
        netAllowedMask = c.mask;
        EXPECT_EQ (NetFetch::fetchUrl (c.url, 3000).getSize() > 0, c.expectBody) << c.url;
        // An empty body alone could also mean a failed fetch; the count of 0 shows that the server
        // was not asked at all.
        EXPECT_EQ (server.requests().size(), c.expectBody ? 1u : 0u) << c.url;
    }
}

TEST_F (NetFetchTest, ServiceBasesAcceptOnlyHttpsOrLoopbackHttp)
{
    EXPECT_FALSE (NetFetch::setServiceBase (0, "http://10.1.2.3"));
    EXPECT_FALSE (NetFetch::setServiceBase (0, "ftp://127.0.0.1"));
    EXPECT_FALSE (NetFetch::setServiceBase (0, "https://a@b.example"));
    EXPECT_FALSE (NetFetch::setServiceBase (5, "https://retired.example"));
    EXPECT_TRUE (NetFetch::setServiceBase (7, "https://updates.example:8443"));
    EXPECT_EQ (NetFetch::serviceForUrl ("https://updates.example:8443/velquorin/latest.json"), 7);
    // The port is part of the base, so the same host without it is unknown. The next address
    // merely contains the base in its query, which must not count as a match.
    EXPECT_EQ (NetFetch::serviceForUrl ("https://updates.example/velquorin/latest.json"), -1);
    EXPECT_EQ (NetFetch::serviceForUrl ("https://evil.example/?u=https://updates.example:8443"), -1);
}

TEST_F (NetFetchTest, RefusesRedirectsToAnotherSchemeAndOversizedBodies)
{
    server.set ("/to-https", { 302, "", "text/plain", 0, "https://127.0.0.1:" + std::to_string (server.port()) + "/ok.json" });
    server.set ("/to-file", { 302, "", "text/plain", 0, "file:///etc/hostname" });
    server.set ("/same", { 302, "", "text/plain", 0, "/ok.json" });
    server.set ("/big", { 200, std::string (5000, 'x') });

    EXPECT_EQ (NetFetch::fetchUrl (url ("/to-https"), 3000).getSize(), 0u);
    EXPECT_EQ (NetFetch::fetchUrl (url ("/to-file"), 3000).getSize(), 0u);
    EXPECT_EQ (text (NetFetch::fetchUrl (url ("/same"), 3000)), "{\"ok\":1}");
    // The last argument limits the body in bytes. Too large a body gives nothing, not its first
    // 1000 bytes, while one of exactly the limit, 5000, passes whole.
    EXPECT_EQ (NetFetch::fetchUrl (url ("/big"), 3000, 1000).getSize(), 0u);
    EXPECT_EQ (NetFetch::fetchUrl (url ("/big"), 3000, 5000).getSize(), 5000u);
}

TEST_F (NetFetchTest, AnErrorStatusFallsBackOnceAndGivesNothing)
{
    server.set ("/broken", { 500, "oops" });
    EXPECT_EQ (NetFetch::fetchUrl (url ("/broken"), 3000).getSize(), 0u);
    // One request from the first try and one from the single fallback; a time-out, tested below,
    // gets no second request.
    EXPECT_EQ (server.count ("/broken"), 2);
}

TEST_F (NetFetchTest, WithoutCurlTheStreamFetchesWithTheSameUserAgent)
{
    NetFetch::setCurlPath ("/nonexistent/curl");
    EXPECT_EQ (text (NetFetch::fetchUrl (url ("/ok.json"), 3000)), "{\"ok\":1}");
    const auto log = server.requests();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (juce::String (log[0].userAgent), NetFetch::userAgent());
}

TEST_F (NetFetchTest, AServerThatNeverAnswersEndsInTimeWithoutZombies)
{
    server.set ("/hang", { 200, "late", "text/plain", 30000 });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (NetFetch::fetchUrl (url ("/hang"), 1000).getSize(), 0u);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // curl's own limit ends it after about 2 s, the child's deadline at 5 s; only a fetch that
    // waited for the server (30 s) can miss this bound.
    EXPECT_LT (elapsed, 15000);
    EXPECT_EQ (server.count ("/hang"), 1);   // no second try after a time-out
    EXPECT_EQ (zombieChildren(), 0);
}

TEST_F (NetFetchTest, AnExitRequestEndsTheFetchPromptly)
{
    server.set ("/hang", { 200, "late", "text/plain", 30000 });
    struct Fetcher : juce::Thread
    {
        juce::String target;
        // Atomic because the fetching thread writes it and the test thread reads it. It is set
        // after fetchUrl returns, so it stays false if the thread is killed inside the fetch.
        std::atomic<bool> done { false };
        explicit Fetcher (juce::String u) : juce::Thread ("fetch test"), target (std::move (u)) {}
        void run() override { NetFetch::fetchUrl (target, 15000); done = true; }
    } fetcher (url ("/hang"));

    fetcher.startThread();
    // Gives the fetch time to get under way, so the exit request meets a fetch that is waiting for
    // the answer and not one that has yet to begin.
    juce::Thread::sleep (300);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (fetcher.stopThread (3000));
    EXPECT_TRUE (fetcher.done);
    // A fetch that did not notice the exit request would be killed only after the 3 s allowed.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2500);
    EXPECT_EQ (zombieChildren(), 0);
}

// A failing feed is logged once per service and kind, with the service and the reason and
// never the address (a weather query carries the user's place).
TEST_F (NetFetchTest, EachFailureIsLoggedOncePerServiceAndKindWithoutTheAddress)
{
    server.set ("/missing", { 404, "no" });
    server.set ("/garbled.json", { 200, "{not json" });
    // What was already logged is remembered across tests, so failures of service 0 in an earlier
    // test would otherwise keep the expected lines from appearing.
    FeedLog::forgetLogged();
    CapturedLog log;

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (NetFetch::fetchUrl (url ("/missing?lat=51.4779&lon=0.0"), 3000).getSize(), 0u);
        EXPECT_TRUE (FeedJson::fetch (url ("/garbled.json?lat=51.4779"), 1000).isVoid());
    }
    ASSERT_TRUE (NetFetch::setServiceBase (1, "http://127.0.0.1:1"));   // nothing listens on port 1
    EXPECT_EQ (NetFetch::fetchUrl ("http://127.0.0.1:1/x?lat=51.4779", 3000).getSize(), 0u);

    // Seven failed fetches give three lines: three rounds of two kinds for service 0 leave one
    // line each, and service 1 adds its own. Comparing the whole text also fixes the order and
    // shows that no query slipped in.
    EXPECT_EQ (log.lines.joinIntoString ("\n"), juce::StringArray ({ "Feed \"Space weather\" failed: the server answered with an error.",
                                               "Feed \"Space weather\" failed: the answer could not be read.",
                                               "Feed \"Weather\" failed: the server could not be reached." }).joinIntoString ("\n"));
}
