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

constexpr int quitSignals[] = { SIGINT, SIGTERM };

// [any thread, inside a signal handler] write(2) is async-signal-safe; errno is kept for the
// code the signal interrupted.
void onQuitSignal (int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = (unsigned char) signalNumber;
    [[maybe_unused]] const auto written = ::write (pipeWrite, &byte, 1);
    errno = savedErrno;
}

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

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = (int) (SA_RESETHAND | SA_RESTART);
    for (int sig : quitSignals)
        ::sigaction (sig, &action, nullptr);
    return true;
}

void QuitSignals::remove()
{
    for (int sig : quitSignals)
        ::signal (sig, SIG_DFL);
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
    switch (signalNumber)
    {
        case SIGINT:  return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default:      return "a signal";
    }
}
