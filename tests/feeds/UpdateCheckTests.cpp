/*
 * Runs the update check against a fake server and verifies the state number and the stored record
 * it leaves behind. Most tests call runUpdateCheck directly and look at the result when it
 * returns; the last two go through scheduleUpdateCheck and stopUpdateCheck, where the check has
 * its own thread. In these tests state 0 means no check has finished, 1 that nothing newer was
 * found and 2 that a newer version was. State and record are global, so they are reset before and
 * after each test.
 */
#include "tests/common/FakeHttpServer.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "feeds/UpdateCheck.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// The JSON record is the main source; version.txt supplies the version when the record has none.
constexpr const char* recordPath = "/velquorin/latest.json";
constexpr const char* versionPath = "/velquorin/version.txt";

// Copies the record while holding the lock, so the comparisons afterwards work on one consistent
// set of fields and do not keep a checking thread spinning.
UpdateInfo copyOfInfo()
{
    const juce::SpinLock::ScopedLockType lock (updateInfoLock);
    return updateInfo();
}

void clearInfo()
{
    const juce::SpinLock::ScopedLockType lock (updateInfoLock);
    updateInfo() = {};
}
} // namespace

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The update host is service 7, whose bit in netAllowedMask is 1 << 7.
        ASSERT_TRUE (NetFetch::setServiceBase (7, server.base()));
        netAllowedMask = 255;
        updateState() = 0;
        clearInfo();
    }

    void TearDown() override
    {
        // Stopping comes first: a check still running could otherwise use the restored base
        // address or write its result after the reset below.
        stopUpdateCheck();
        NetFetch::resetServiceBases();
        netAllowedMask = 255;
        updateState() = 0;
        clearInfo();
    }

    // The https origin of the update host as the test server stands for it.
    juce::String origin() const { return "https://127.0.0.1:" + juce::String (server.port()); }

    // Destroyed after TearDown has run, so a check that is stopped there still has its server.
    FakeHttpServer server;
};

TEST_F (UpdateCheckTest, ComparesTheReleaseWithOwnVersion)
{
    // The address stored when a record offers none that is accepted.
    const juce::String page = NetFetch::webAddress;
    struct Case
    {
        int recordStatus;
        std::string record;
        std::string bareVersion;     // empty: version.txt answers 404
        int state;
        juce::String version, notes, url;   // the record after the check
    };
    const Case cases[] = {
        { 200, R"({"version":"  1.2.0 ","notes":"New sky"})", "", 2, "1.2.0", "New sky", page },
        { 200, R"({"version":"1.0.0","notes":"same"})", "", 1, "1.0.0", "same", page },
        { 200, R"({"version":"0.9.12"})", "", 1, "0.9.12", "", page },
        { 200, R"({"version":"1.0.0.7"})", "", 1, "1.0.0.7", "", page },
        { 200, R"({"version":"1.0.1-beta"})", "", 2, "1.0.1-beta", "", page },
        // No record; the bare version "2" has no "." and is ignored: the record keeps 1.0.1-beta.
        { 404, "", "2", 1, "1.0.1-beta", "", page },
        { 404, "", " 1.1\n", 2, "1.1", "", page },
        // A record that is not an object counts as missing; its notes do not survive.
        { 200, "[\"1.5.0\"]", "1.3.0", 2, "1.3.0", "", page },
        { 200, R"({"notes":"no version"})", "1.4.0", 2, "1.4.0", "no version", page },
        // Nothing anywhere: state 1, record unchanged.
        { 500, "", "", 1, "1.4.0", "no version", page },
    };

    for (const auto& c : cases)
    {
        server.set (recordPath, { c.recordStatus, c.record });
        server.set (versionPath, c.bareVersion.empty() ? FakeHttpServer::Response { 404, "" }
                                                       : FakeHttpServer::Response { 200, c.bareVersion, "text/plain" });
        // The return value does not tell whether anything was found: it is true even in the last
        // case, where both requests fail. The state carries the result.
        ASSERT_TRUE (runUpdateCheck());
        const auto info = copyOfInfo();
        EXPECT_EQ (updateState().load(), c.state) << c.record << c.bareVersion;
        EXPECT_EQ (info.version, c.version) << c.record << c.bareVersion;
        EXPECT_EQ (info.notes, c.notes) << c.record << c.bareVersion;
        EXPECT_EQ (info.url, c.url) << c.record << c.bareVersion;
    }
}

TEST_F (UpdateCheckTest, VersionPartsReadLikeAtoi)
{
    using Parts = std::array<int, 3>;
    EXPECT_EQ (versionParts ("1.2.0"), (Parts { 1, 2, 0 }));
    EXPECT_EQ (versionParts ("1.0.1-beta"), (Parts { 1, 0, 1 }));
    // An empty part counts as 0 and keeps its place, so the 3 stays third.
    EXPECT_EQ (versionParts ("1..3"), (Parts { 1, 0, 3 }));
    // Leading blanks and a sign are read; "x7" does not start with a digit and gives 0.
    EXPECT_EQ (versionParts (" +4. -2.x7"), (Parts { 4, -2, 0 }));
    EXPECT_EQ (versionParts ("2"), (Parts { 2, 0, 0 }));
    EXPECT_EQ (versionParts (""), (Parts { 0, 0, 0 }));
    // Parts beyond the int range stop at its limits instead of wrapping round.
    EXPECT_EQ (versionParts ("99999999999999999999.-99999999999999999999.1"), (Parts { INT_MAX, INT_MIN, 1 }));
}

TEST_F (UpdateCheckTest, OnlyAnHttpsPageOnTheUpdateHostIsKept)
{
    const juce::String page = NetFetch::webAddress;
    struct Case { juce::String url; bool kept; };
    // Two entries begin with the full origin and still name another host: ".evil.example" extends
    // the host text, and "@" turns everything before it into user information. A plain prefix
    // comparison would accept both. The right host over http is refused as well.
    const Case cases[] = {
        { origin() + "/download/1.2.0?os=linux#notes", true },
        { origin(), true },
        { origin() + "/a\"b", false },
        { origin() + "/a'b", false },
        { origin() + "/a b", false },
        { origin() + "/a\\b", false },
        { "file:///etc/passwd", false },
        { "http://127.0.0.1:" + juce::String (server.port()) + "/download", false },
        { "https://evil.example/download", false },
        { origin() + ".evil.example/", false },
        { origin() + "@evil.example/", false },
        { "javascript:alert(1)", false },
        { origin() + "/" + juce::String::repeatedString ("a", 3000), false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (acceptedUpdateUrl (c.url), c.kept ? c.url : page) << c.url;

        // Through the check itself, as the notice will read it.
        const auto record = "{\"version\":\"1.2.0\",\"url\":" + juce::JSON::toString (c.url) + "}";
        // JSON::toString has escaped the quote and the backslash, so those addresses arrive in a
        // valid record and are refused for what they contain.
        server.set (recordPath, { 200, record.toStdString() });
        ASSERT_TRUE (runUpdateCheck());
        EXPECT_EQ (copyOfInfo().url, c.kept ? c.url : page) << c.url;
    }

    // With the shipped settings the product's own pages are accepted.
    NetFetch::resetServiceBases();
    EXPECT_EQ (acceptedUpdateUrl ("https://velquorin.app/download"), "https://velquorin.app/download");
    EXPECT_EQ (acceptedUpdateUrl ("https://velquorin.app.evil.example/"), page);
}

TEST_F (UpdateCheckTest, SwitchedOffUpdatesMakeNoRequest)
{
    // Version 9.0.0 would give state 2 if the record were read.
    server.set (recordPath, { 200, R"({"version":"9.0.0"})" });
    netAllowedMask = 255 & ~(1 << 7);
    ASSERT_TRUE (runUpdateCheck());
    EXPECT_EQ (updateState().load(), 1);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (UpdateCheckTest, AScheduledCheckRunsOnItsOwnThread)
{
    server.set (recordPath, { 200, R"({"version":"1.2.0","notes":"n"})" });
    // The delay leaves room to see state 0 before the check finishes.
    scheduleUpdateCheck (50);
    EXPECT_EQ (updateState().load(), 0);
    ASSERT_TRUE (pumpMessagesUntil ([] { return updateState().load() != 0; }, 10000));
    EXPECT_EQ (updateState().load(), 2);
    EXPECT_EQ (copyOfInfo().version, "1.2.0");
    EXPECT_EQ (server.count (recordPath), 1);
}

TEST_F (UpdateCheckTest, StoppingCancelsArmedChecksAndEndsAHangingOnePromptly)
{
    // The last value holds the answer back for 30 s, far longer than this test runs.
    server.set (recordPath, { 200, R"({"version":"1.2.0"})", "application/json", 30000 });

    // Armed, then stopped before it fires: never runs.
    scheduleUpdateCheck (200);
    stopUpdateCheck();
    // Waits twice the armed delay, so a check that was still armed would have sent its request by
    // now.
    pumpMessages (400);
    EXPECT_EQ (server.count (recordPath), 0);

    // Running and hanging on the server: quitting kills curl and joins at once.
    scheduleUpdateCheck (0);
    // The logged request proves that the check is in progress and not just armed.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server.count (recordPath) == 1; }, 5000));
    juce::Thread::sleep (100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopUpdateCheck();
    // A check that did not notice the stop would be killed only after the 4 s allowed.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000);

    // The interrupted check stores nothing and asks for nothing more.
    pumpMessages (300);
    // An interrupted check leaves 0, unlike a failed one, which sets 1.
    EXPECT_EQ (updateState().load(), 0);
    EXPECT_EQ (server.count (recordPath), 1);
    // A failed record request falls back to version.txt; a stopped one must not.
    EXPECT_EQ (server.count (versionPath), 0);
}
