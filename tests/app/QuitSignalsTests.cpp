#include "tests/common/TestEnvironment.h"

#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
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
// however it arrived, and stays caught after it ran (a second one during the quit must not end
// the process). The crash signals are left to the crash handler.
TEST (QuitSignals, EveryEndingSignalReachesTheMessageThreadAndStaysCaught)
{
    const int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    void (*crashHandlers[std::size (crashSignals)]) (int) {};
    for (size_t i = 0; i < std::size (crashSignals); ++i)
        crashHandlers[i] = currentHandler (crashSignals[i]);

    std::vector<int> seen;
    bool onMessageThread = true;
    // A grace period no loaded machine reaches here: every signal after the first is one that
    // comes while the quit it started is under way.
    ASSERT_TRUE (QuitSignals::install ([&] (int signalNumber)
    {
        seen.push_back (signalNumber);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }, 600000));

    struct Case { int number; const char* name; };
    const Case cases[] {
        { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" }, { SIGQUIT, "SIGQUIT" },
        { SIGUSR1, "SIGUSR1" }, { SIGUSR2, "SIGUSR2" }, { SIGALRM, "SIGALRM" },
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
        EXPECT_FALSE (hasDefaultAction (c.number));
    }
    ::raise (SIGINT);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 2; }, 5000)) << "a second SIGINT was not handled";
    EXPECT_TRUE (onMessageThread);

    for (size_t i = 0; i < std::size (crashSignals); ++i)
        EXPECT_EQ (currentHandler (crashSignals[i]), crashHandlers[i]) << "signal " << crashSignals[i];

    QuitSignals::remove();
    for (const auto& c : cases)   // the handlers stay after remove(); the rest of the program ends on them
        ::signal (c.number, SIG_DFL);
}

// A second quit signal right after the first lets the quit run on; one that comes after the
// grace period ends the process the default way, except SIGHUP, which a closing terminal sends
// more than once. remove() (the end of the quit) counts as its start when no signal came. The
// handler decides alone: the child's message loop never runs, as when the message thread is
// blocked. (Before the mend the second signal of a pair ended the process.)
TEST (QuitSignals, ASecondSignalLetsTheQuitFinishOnlyAHungQuitIsCutShort)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    constexpr int graceMs = 500;
    struct Case { const char* name; int first, second, late; bool killed; };
    const Case cases[] {
        { "SIGINT twice, then SIGINT", SIGINT, SIGINT, SIGINT, true },
        { "SIGTERM, SIGINT, then SIGTERM", SIGTERM, SIGINT, SIGTERM, true },
        { "SIGINT twice, then SIGHUP", SIGINT, SIGINT, SIGHUP, false },
        { "removed, SIGINT, then SIGINT", 0, SIGINT, SIGINT, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto child = [&c]
        {
            QuitSignals::install ([] (int) {}, graceMs);
            if (c.first != 0)
                ::raise (c.first);
            else
                QuitSignals::remove();
            ::raise (c.second);
            std::fprintf (stderr, "lived through the second signal\n");
            std::this_thread::sleep_for (std::chrono::milliseconds (graceMs + 300));
            ::raise (c.late);
            std::exit (0);
        };
        if (c.killed)
            EXPECT_EXIT (child(), ::testing::KilledBySignal (c.late), "lived through the second signal");
        else
            EXPECT_EXIT (child(), ::testing::ExitedWithCode (0), "lived through the second signal");
    }
}

// A write to a pipe whose reader is gone, or past the file-size limit (`ulimit -f`), fails with
// EPIPE or EFBIG where it is made instead of ending the process: from catchWriteSignals() on (the
// app's first step), and still after the quit signals were installed and removed; no quit is
// asked for. The signals are caught, not ignored, so child processes start with the default
// actions. (A child process runs the test: before the mend either signal would end it.)
TEST (QuitSignals, ARefusedWriteIsAWriteErrorNotTheEnd)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        int fds[2];
        std::FILE* file = std::tmpfile();
        if (::pipe (fds) != 0 || file == nullptr)
            std::exit (3);
        ::close (fds[0]);
        struct rlimit limit {};
        ::getrlimit (RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4;
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0 || ::write (::fileno (file), "four", 4) != 4)
            std::exit (4);
        const auto refused = [&]
        {
            const bool pipeRefused = ::write (fds[1], "x", 1) < 0 && errno == EPIPE;
            const bool fileRefused = ::write (::fileno (file), "x", 1) < 0 && errno == EFBIG;
            const bool caught = currentHandler (SIGPIPE) != SIG_IGN && ! hasDefaultAction (SIGPIPE)
                             && currentHandler (SIGXFSZ) != SIG_IGN && ! hasDefaultAction (SIGXFSZ);
            return pipeRefused && fileRefused && caught;
        };

        QuitSignals::catchWriteSignals();
        const bool fromTheStart = refused();
        int quits = 0;
        QuitSignals::install ([&] (int) { ++quits; });
        const bool whileInstalled = refused();
        QuitSignals::remove();
        const bool afterRemove = refused();
        pumpMessages (50);
        std::exit (fromTheStart && whileInstalled && afterRemove && quits == 0 ? 0 : 1);
    }, ::testing::ExitedWithCode (0), "");
}
