#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{
int pipeRead = -1;
int pipeWrite = -1;
std::function<void (int)> handler;

struct QuitSignal
{
    int number;
    const char* name;
};

constexpr QuitSignal quitSignals[] = {
    { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" }, { SIGQUIT, "SIGQUIT" },
    { SIGUSR1, "SIGUSR1" }, { SIGUSR2, "SIGUSR2" }, { SIGALRM, "SIGALRM" },
};

// [any thread, inside a signal handler] write(2) is async-signal-safe; errno is kept for the
// code the signal interrupted.
void onQuitSignal (int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = (unsigned char) signalNumber;
    [[maybe_unused]] const auto written = ::write (pipeWrite, &byte, 1);
    errno = savedErrno;
}

// [any thread, inside a signal handler] The write that raised it fails with EPIPE instead.
void onBrokenPipe (int) {}

// [message thread] Reads every waiting signal number and hands each to the handler.
void drainPipe (int fd)
{
    unsigned char numbers[16];
    for (;;)
    {
        const auto n = ::read (fd, numbers, sizeof (numbers));
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (handler)
                handler ((int) numbers[i]);
    }
}

void setHandler (int signalNumber, void (*function) (int), int flags)
{
    struct sigaction action {};
    action.sa_handler = function;
    sigemptyset (&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction (signalNumber, &action, nullptr);
}
} // namespace

bool QuitSignals::install (std::function<void (int)> onSignal)
{
    if (pipeRead >= 0)
        remove();

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    pipeRead = fds[0];
    pipeWrite = fds[1];
    handler = std::move (onSignal);
    juce::LinuxEventLoop::registerFdCallback (pipeRead, drainPipe);

    for (const auto& sig : quitSignals)
        setHandler (sig.number, onQuitSignal, (int) (sig.number == SIGHUP ? SA_RESTART : SA_RESTART | SA_RESETHAND));
    setHandler (SIGPIPE, onBrokenPipe, SA_RESTART);
    return true;
}

void QuitSignals::remove()
{
    for (const auto& sig : quitSignals)
        ::signal (sig.number, SIG_DFL);
    if (pipeRead >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (pipeRead);
        ::close (pipeRead);
        ::close (pipeWrite);
    }
    pipeRead = pipeWrite = -1;
    handler = nullptr;
}

const char* QuitSignals::name (int signalNumber)
{
    for (const auto& sig : quitSignals)
        if (sig.number == signalNumber)
            return sig.name;
    return "a signal";
}
