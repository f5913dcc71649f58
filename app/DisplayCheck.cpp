#include "app/DisplayCheck.h"

#include "app/DisplayLoss.h"
#include "common/FileDescriptor.h"
#include "processor/ProcessLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

DisplayCheck::Verdict DisplayCheck::check (int timeLimitMilliseconds)
{
    const char* named = std::getenv ("DISPLAY");
    const std::string displayName = named != nullptr && *named != 0 ? named : ":0.0";
    const Probe probe (displayName.c_str(), timeLimitMilliseconds);
    if (probe.verdict() != Verdict::opens)
        return probe.verdict();

    // JUCE connects the first time the desktop is asked for its displays.
    const bool screenFound = DisplayLoss::whileConnecting ([]
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    });
    return screenFound ? Verdict::opens : Verdict::none;
}

namespace
{
// [the probe's child] Connects; when the display accepted, says so with one byte on `told` and
// holds the connection until that socket closes (the probe goes, or this process ends). A failed
// connection is tried once more, as JUCE tries its own: an X server whose last client has just
// left (the app's previous run) resets itself, and drops a connection it took meanwhile; the
// second one waits until the reset is done.
[[noreturn]] void connectAndHold (const char* displayName, int told)
{
    bool connected = false;
    for (int attempt = 0; attempt < 2 && ! connected; ++attempt)
    {
        int screen = 0;
        connected = ::xcb_connection_has_error (::xcb_connect (displayName, &screen)) == 0;
    }
    if (! connected)
        ::_exit (1);
    const char yes = 1;
    char none;
    if (::write (told, &yes, 1) == 1)
        while (::read (told, &none, 1) < 0 && errno == EINTR) {}
    ::_exit (0);
}

// Waits until `fd` is readable or the deadline passed; false at the deadline.
bool readableBefore (int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd waiting { fd, POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, (int) left);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}
} // namespace

DisplayCheck::Probe::Probe (const char* displayName, int timeLimitMilliseconds)
{
    // A probe that cannot be made (no pipe, no socket, no process) leaves the verdict to JUCE's
    // connection, as before there was a probe.
    int ends[2], pair[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return;
    FileDescriptor reasonRead (ends[0]), reasonWrite (ends[1]);
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    FileDescriptor ours (pair[0]), childs (pair[1]);

    child = ::fork();
    if (child < 0)
        return;
    if (child == 0)
    {
        // The child only connects, and ends with _exit: nothing of the parent's (its atexit
        // functions, its buffered output) runs twice.
        ::dup2 (reasonWrite.get(), STDERR_FILENO);
        ours.reset();
        connectAndHold (displayName, childs.get());
    }
    reasonWrite.reset();
    childs.reset();

    // One byte when connected; the socket's end when the connection failed (the child ended).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMilliseconds);
    if (! readableBefore (ours.get(), deadline))
    {
        found = Verdict::noAnswer;
        ::kill (child, SIGKILL);
        return;
    }
    char connected = 0;
    ssize_t n;
    while ((n = ::read (ours.get(), &connected, 1)) < 0 && errno == EINTR) {}
    if (n == 1 && connected == 1)
    {
        found = Verdict::opens;
        held = std::move (ours);
        return;
    }
    // The library wrote the server's reason for a refusal, if any, before it returned; it is all
    // the library ever writes.
    ::fcntl (reasonRead.get(), F_SETFL, O_NONBLOCK);
    char reason[256];
    found = ::read (reasonRead.get(), reason, sizeof (reason)) > 0 ? Verdict::refused : Verdict::none;
}

DisplayCheck::Probe::~Probe()
{
    held.reset();
    if (child > 0)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    }
}

const char* DisplayCheck::sentence (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::refused:  return refusedSentence;
        case Verdict::noAnswer: return noAnswerSentence;
        case Verdict::opens:
        case Verdict::none:     break;
    }
    return noDisplaySentence;
}

void DisplayCheck::tell (const char* sentence)
{
    ProcessLog::open();
    if (ProcessLog::file() != juce::File())
        std::fprintf (stderr, "%s\n", sentence);
    juce::Logger::writeToLog (sentence);
}
