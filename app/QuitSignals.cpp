#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace
{
// The pipe is made once and never closed: a signal handler may write into it at any moment, on
// any thread, and a closed descriptor's number may already name another file.
int pipeRead = -1;
std::atomic<int> pipeWrite { -1 };
bool registered = false;
std::function<void (int)> handler;

// The monotonic time of the first quit signal, or of remove(), in nanoseconds; 0 while no quit
// is under way. Read and written by the signal handler: lock-free atomics only.
std::atomic<std::int64_t> quitStartedNs { 0 };
std::atomic<std::int64_t> graceNs { std::int64_t { QuitSignals::defaultGraceMilliseconds } * 1000000 };
static_assert (std::atomic<std::int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

struct QuitSignal
{
    int number;
    const char* name;
};

constexpr QuitSignal quitSignals[] = {
    { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" }, { SIGQUIT, "SIGQUIT" },
    { SIGUSR1, "SIGUSR1" }, { SIGUSR2, "SIGUSR2" }, { SIGALRM, "SIGALRM" },
};

// [any thread, also inside a signal handler] clock_gettime is async-signal-safe. Never 0 (the
// monotonic clock counts from boot), which stands for "no quit".
std::int64_t nowNs() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return std::max<std::int64_t> (1, (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec);
}

// [any thread, also inside a signal handler] sigaction is async-signal-safe.
void setHandler (int signalNumber, void (*function) (int), int flags)
{
    struct sigaction action {};
    action.sa_handler = function;
    sigemptyset (&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction (signalNumber, &action, nullptr);
}

// [any thread, inside a signal handler] Only async-signal-safe calls; errno is kept for the code
// the signal interrupted.
void onQuitSignal (int signalNumber)
{
    const int savedErrno = errno;
    const auto now = nowNs();
    std::int64_t started = 0;
    if (! quitStartedNs.compare_exchange_strong (started, now) && signalNumber != SIGHUP
        && now - started >= graceNs.load())
    {
        // The quit has hung: this signal does what it would have done without the handler. It is
        // blocked while its handler runs, so it arrives, with the default action, on return.
        setHandler (signalNumber, SIG_DFL, 0);
        ::raise (signalNumber);
    }
    else if (const int fd = pipeWrite.load(); fd >= 0)
    {
        const auto byte = (unsigned char) signalNumber;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}

// [any thread, inside a signal handler] The write that raised it fails with EPIPE or EFBIG
// instead.
void onRefusedWrite (int) {}

// Reads every waiting signal number; hands each to the handler when given one.
void drainPipe (int fd, bool deliver)
{
    unsigned char numbers[16];
    for (;;)
    {
        const auto n = ::read (fd, numbers, sizeof (numbers));
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (deliver && handler)
                handler ((int) numbers[i]);
    }
}
} // namespace

bool QuitSignals::install (std::function<void (int)> onSignal, int graceMilliseconds)
{
    if (registered)
        remove();

    if (pipeRead < 0)
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        pipeRead = fds[0];
        pipeWrite.store (fds[1]);
    }
    drainPipe (pipeRead, false);   // signals of an earlier install's quit are not this one's

    handler = std::move (onSignal);
    graceNs.store (std::int64_t { std::max (0, graceMilliseconds) } * 1000000);
    quitStartedNs.store (0);
    juce::LinuxEventLoop::registerFdCallback (pipeRead, [] (int fd) { drainPipe (fd, true); });
    registered = true;

    for (const auto& sig : quitSignals)
        setHandler (sig.number, onQuitSignal, SA_RESTART);
    catchWriteSignals();
    return true;
}

void QuitSignals::catchWriteSignals()
{
    setHandler (SIGPIPE, onRefusedWrite, SA_RESTART);
    setHandler (SIGXFSZ, onRefusedWrite, SA_RESTART);
}

void QuitSignals::remove()
{
    std::int64_t none = 0;
    quitStartedNs.compare_exchange_strong (none, nowNs());
    if (registered)
        juce::LinuxEventLoop::unregisterFdCallback (pipeRead);
    registered = false;
    handler = nullptr;
}

const char* QuitSignals::name (int signalNumber)
{
    for (const auto& sig : quitSignals)
        if (sig.number == signalNumber)
            return sig.name;
    return "a signal";
}
