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
#include <sys/wait.h>
#include <unistd.h>

DisplayCheck::Verdict DisplayCheck::check (int timeLimitMilliseconds)
{
    const char* named = std::getenv ("DISPLAY");
    const std::string displayName = named != nullptr && *named != 0 ? named : ":0.0";
    if (const auto verdict = probe (displayName.c_str(), timeLimitMilliseconds); verdict != Verdict::opens)
        return verdict;

    // JUCE connects the first time the desktop is asked for its displays.
    const bool screenFound = DisplayLoss::whileConnecting ([]
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    });
    return screenFound ? Verdict::opens : Verdict::none;
}

DisplayCheck::Verdict DisplayCheck::probe (const char* displayName, int timeLimitMilliseconds)
{
    // A probe that cannot be made (no pipe, no process) leaves the verdict to JUCE's connection,
    // as before there was a probe.
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return Verdict::opens;
    FileDescriptor readEnd (ends[0]), writeEnd (ends[1]);

    const pid_t child = ::fork();
    if (child < 0)
        return Verdict::opens;
    if (child == 0)
    {
        // The child connects and ends: _exit, so that nothing of the parent's (its atexit
        // functions, its buffered output) runs twice.
        ::dup2 (writeEnd.get(), STDERR_FILENO);
        int screen = 0;
        auto* connection = ::xcb_connect (displayName, &screen);
        ::_exit (::xcb_connection_has_error (connection) == 0 ? 0 : 1);
    }
    writeEnd.reset();

    // What the child writes on standard error until it ends (its end of the pipe closes then) or
    // the time is up. The library writes only the server's reason for a refusal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMilliseconds);
    bool answered = false, reasonGiven = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd waiting { readEnd.get(), POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, (int) left);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char text[256];
        const auto n = ::read (readEnd.get(), text, sizeof (text));
        if (n > 0)
            reasonGiven = true;
        else if (n == 0 || errno != EINTR)
        {
            answered = n == 0;
            break;
        }
    }

    if (! answered)
        ::kill (child, SIGKILL);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    if (! answered)
        return Verdict::noAnswer;
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return Verdict::opens;
    return reasonGiven ? Verdict::refused : Verdict::none;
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
