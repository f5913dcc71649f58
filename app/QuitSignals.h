#pragma once

#include <functional>

// Signals that would end the process where it stands end the app through its normal quit instead,
// which saves the processor state and the settings: a terminal's interrupt and quit keys (SIGINT,
// SIGQUIT), the terminal that started the app closing (SIGHUP), a logout or a system shutdown
// (SIGTERM), and a stray SIGUSR1, SIGUSR2 or SIGALRM, which nothing in the app uses and whose
// default action would lose everything since the last save. The signal handler writes the
// signal's number into a pipe (the self-pipe method, async-signal-safe on any thread); the message
// loop watches the pipe and calls the handler given here on the message thread.
//
// The first quit signal starts the quit. A further one (a second Ctrl-C, a SIGTERM after a
// SIGINT) while the quit is under way reaches the handler too but does not end the process, so
// the quit still saves the state, the settings and a take being recorded. Only a quit that has not
// ended within the grace period may be cut short: a further quit signal then ends the process the
// default way. The signal handler decides this itself (a monotonic clock read, then the default
// action restored and the signal raised again), so it holds when the message thread is blocked.
// SIGHUP never cuts a quit short: a closing terminal sends it more than once (the kernel to the
// foreground job, the shell to each of its jobs).
//
// SIGPIPE and SIGXFSZ are caught and do nothing (catchWriteSignals): a write to a closed pipe or
// socket then fails with EPIPE, and one past the file-size limit (`ulimit -f`) with EFBIG, where
// it is made, which the writer handles like any other write error. They are caught rather than
// ignored so that child processes (curl, xdg-open) start with their default actions.
//
// The crash signals (SIGSEGV, SIGABRT, ...) are left to the crash handler.
namespace QuitSignals
{
// Five seconds: the orderly quit takes 10-20 ms (0.3 s under a sanitizer), saving a long take's
// last queued audio and its MIDI file included, so a quit still running after that hangs; a user
// pressing Ctrl-C again then is not made to wait much longer, nor to reach for kill -9.
constexpr int defaultGraceMilliseconds = 5000;

// Catches SIGPIPE and SIGXFSZ for the rest of the process, so that a refused write is an error
// where it is made rather than the end: a take that reaches the file-size limit ends with its
// sentence, and the app runs on to save its settings. [message thread, before anything is
// written: the app's first step]
void catchWriteSignals();

// Installs the handlers (replacing JUCE's own SIGINT handler, which quits without the app's quit
// steps), catches the write signals as catchWriteSignals() does, and forgets any quit an earlier
// install saw. Every quit signal reaches onSignal; one that comes graceMilliseconds or more after
// the first quit signal (or after remove()) ends the process instead, unless it is SIGHUP.
// Returns false when the pipe cannot be made.
// [message thread, after the message manager exists]
bool install (std::function<void (int signalNumber)> onSignal, int graceMilliseconds = defaultGraceMilliseconds);

// Unregisters the pipe from the message loop; from here on the process is quitting. The handlers
// stay: a quit signal during the rest of the quit is let pass, unless the grace period (counted
// from the first quit signal, else from this call) is over. SIGPIPE and SIGXFSZ stay caught for
// the rest of the process. [message thread]
void remove();

// "SIGINT", "SIGTERM", "SIGHUP", ... for the quit signals, or "a signal" for any other.
const char* name (int signalNumber);
} // namespace QuitSignals
