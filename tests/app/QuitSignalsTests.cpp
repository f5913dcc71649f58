#include "tests/common/TestEnvironment.h"

#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
void (*currentHandler (int signalNumber)) (int)
{
    struct sigaction current {};
    ::sigaction (signalNumber, nullptr, &current);
    return current.sa_handler;
}

bool hasDefaultAction (int signalNumber) { return currentHandler (signalNumber) == SIG_DFL; }
} // namespace

// Every signal whose default action would end the app reaches the handler on the message thread,
// however it arrived. Each is reset once it ran, so a second one ends the process the default
// way; but SIGHUP, which a closing terminal sends more than once, stays with the handler. The
// crash signals are left to the crash handler.
TEST (QuitSignals, EveryEndingSignalReachesTheMessageThreadAndOnlySigHupStaysCaught)
{
    const int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    void (*crashHandlers[std::size (crashSignals)]) (int) {};
    for (size_t i = 0; i < std::size (crashSignals); ++i)
        crashHandlers[i] = currentHandler (crashSignals[i]);

    std::vector<int> seen;
    bool onMessageThread = true;
    ASSERT_TRUE (QuitSignals::install ([&] (int signalNumber)
    {
        seen.push_back (signalNumber);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }));

    struct Case { int number; const char* name; bool resetOnceRun; };
    const Case cases[] {
        { SIGTERM, "SIGTERM", true }, { SIGINT, "SIGINT", true }, { SIGHUP, "SIGHUP", false },
        { SIGQUIT, "SIGQUIT", true }, { SIGUSR1, "SIGUSR1", true }, { SIGUSR2, "SIGUSR2", true },
        { SIGALRM, "SIGALRM", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (hasDefaultAction (c.number));
        EXPECT_STREQ (QuitSignals::name (c.number), c.name);
        seen.clear();
        std::thread ([&c] { ::kill (::getpid(), c.number); }).join();   // from another thread
        EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 1; }, 5000));
        EXPECT_EQ (seen, std::vector<int> { c.number });
        EXPECT_EQ (hasDefaultAction (c.number), c.resetOnceRun);
    }
    ::raise (SIGHUP);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 2; }, 5000)) << "a second SIGHUP was not handled";
    EXPECT_TRUE (onMessageThread);

    for (size_t i = 0; i < std::size (crashSignals); ++i)
        EXPECT_EQ (currentHandler (crashSignals[i]), crashHandlers[i]) << "signal " << crashSignals[i];

    QuitSignals::remove();
    EXPECT_TRUE (hasDefaultAction (SIGHUP));
}

// A write to a pipe whose reader is gone fails with EPIPE where it is made instead of ending the
// process, also after the quit signals were removed; no quit is asked for. (A child process runs
// the test: before the mend the signal would end it.)
TEST (QuitSignals, ABrokenPipeIsAWriteErrorNotTheEnd)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        int quits = 0;
        QuitSignals::install ([&] (int) { ++quits; });
        int fds[2];
        if (::pipe (fds) != 0)
            std::exit (3);
        ::close (fds[0]);
        const bool failedWithEpipe = ::write (fds[1], "x", 1) < 0 && errno == EPIPE;
        QuitSignals::remove();
        const bool stillCaught = ::write (fds[1], "x", 1) < 0 && errno == EPIPE;
        pumpMessages (50);
        std::exit (failedWithEpipe && stillCaught && quits == 0 ? 0 : 1);
    }, ::testing::ExitedWithCode (0), "");
}
