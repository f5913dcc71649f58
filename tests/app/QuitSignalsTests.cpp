#include "tests/common/TestEnvironment.h"

#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <thread>

namespace
{
bool hasDefaultAction (int signalNumber)
{
    struct sigaction current {};
    ::sigaction (signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}
} // namespace

// The handler runs on the message thread, however the signal arrived; each signal's handler is
// reset once it ran, so a second one ends the process the default way.
TEST (QuitSignals, ASignalReachesTheMessageThreadOnceAndThenHasItsDefaultActionAgain)
{
    std::vector<int> seen;
    bool onMessageThread = true;
    ASSERT_TRUE (QuitSignals::install ([&] (int signalNumber)
    {
        seen.push_back (signalNumber);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }));
    EXPECT_FALSE (hasDefaultAction (SIGTERM));
    EXPECT_FALSE (hasDefaultAction (SIGINT));

    std::thread ([] { ::kill (::getpid(), SIGTERM); }).join();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 1; }, 5000));
    ::raise (SIGINT);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 2; }, 5000));

    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0], SIGTERM);
    EXPECT_EQ (seen[1], SIGINT);
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (hasDefaultAction (SIGTERM));
    EXPECT_TRUE (hasDefaultAction (SIGINT));
    EXPECT_STREQ (QuitSignals::name (SIGTERM), "SIGTERM");

    QuitSignals::remove();
}
