#pragma once

#include <functional>

// Signals that would end the process where it stands end the app through its normal quit instead,
// which saves the processor state and the settings: a terminal's interrupt and quit keys (SIGINT,
// SIGQUIT), the terminal that started the app closing (SIGHUP), a logout or a system shutdown
// (SIGTERM), and a stray SIGUSR1, SIGUSR2 or SIGALRM, which nothing in the app uses and whose
// default action would lose everything since the last save. The signal handler only writes the
// signal's number into a pipe (the self-pipe method, async-signal-safe on any thread); the message
// loop watches the pipe and calls the handler given here on the message thread.
//
// SIGPIPE is caught and does nothing: a write to a closed pipe or socket then fails with EPIPE
// where it is made, which the writer handles like any other write error. It is caught rather than
// ignored so that child processes (curl, xdg-open) start with its default action.
//
// The crash signals (SIGSEGV, SIGABRT, ...) are left to the crash handler.
namespace QuitSignals
{
// Installs the handlers (replacing JUCE's own SIGINT handler, which quits without the app's quit
// steps). Each quit handler but SIGHUP's is reset once it has run, so a second Ctrl-C or SIGTERM
// while the quit is under way ends the process the default way; a closing terminal sends SIGHUP
// more than once (the kernel to the foreground job, the shell to each of its jobs), so a second
// SIGHUP reaches the handler again instead of ending the quit half-way. Returns false when the
// pipe cannot be made. [message thread, after the message manager exists]
bool install (std::function<void (int signalNumber)> onSignal);

// Unregisters the pipe from the message loop and gives the quit signals back their default
// action. SIGPIPE stays caught for the rest of the process. [message thread]
void remove();

// "SIGINT", "SIGTERM", "SIGHUP", ... for the quit signals, or "a signal" for any other.
const char* name (int signalNumber);
} // namespace QuitSignals
