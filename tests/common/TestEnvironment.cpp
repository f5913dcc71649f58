#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace
{
const char* const redirected[] = { "HOME", "MORVANEL_LOG_DIR", "TZ" };

// The home of the running test, for the child processes it starts: a death test of the
// "threadsafe" style runs the test again in a child that ends inside the test and never reaches
// TearDown, so it works in its parent's home rather than make one that nobody removes.
const char* const parentHome = "VLQ_TEST_PARENT_HOME";
} // namespace

void TempHomeTest::SetUp()
{
    for (auto* name : redirected)
        if (auto* value = std::getenv (name))
            savedEnvironment.set (name, value);

    if (const char* inherited = std::getenv (parentHome))
    {
        home = juce::File (inherited);
        ownsHome = false;
    }
    else
    {
        home = juce::File::createTempFile ("vlq-home");
        ::setenv (parentHome, home.getFullPathName().toRawUTF8(), 1);
    }
    ASSERT_TRUE (home.createDirectory());
    documents().createDirectory();
    config().createDirectory();
    logDir().createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("MORVANEL_LOG_DIR", logDir().getFullPathName().toRawUTF8(), 1);
    ::setenv ("TZ", "UTC", 1);
    ::tzset();

    // No test reaches the network unless it is about it (and then only a loopback server).
    netAllowedMask = 0;
}

void TempHomeTest::TearDown()
{
    for (auto* name : redirected)
    {
        if (savedEnvironment.containsKey (name))
            ::setenv (name, savedEnvironment[name].toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
    ::tzset();
    if (ownsHome)
    {
        ::unsetenv (parentHome);
        home.deleteRecursively();
    }
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpPostedMessages (int timeoutMs)
{
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { handled->store (true); });
    return pumpMessagesUntil ([handled] { return handled->load(); }, timeoutMs);
}
