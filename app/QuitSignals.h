#pragma once

#include <functional>

// A terminal's Ctrl-C (SIGINT), a logout or a system shutdown (SIGTERM) end the app through its
// normal quit, which saves the processor state and the settings, rather than ending the process
// where it stands. The signal handler only writes the signal's number into a pipe (the self-pipe
// method, async-signal-safe on any thread); the message loop watches the pipe and calls the
// handler given here on the message thread.
namespace QuitSignals
{
// Installs the handlers for SIGINT and SIGTERM (replacing JUCE's own SIGINT handler, which quits
// without the app's quit steps). Each handler is reset once it has run, so a second Ctrl-C or
// SIGTERM while the quit is under way ends the process the default way. Returns false when the
// pipe cannot be made. [message thread, after the message manager exists]
bool install (std::function<void (int signalNumber)> onSignal);

// Unregisters the pipe from the message loop and gives the signals back their default action.
// [message thread]
void remove();

// "SIGINT", "SIGTERM", or "a signal" for any other.
const char* name (int signalNumber);
} // namespace QuitSignals
