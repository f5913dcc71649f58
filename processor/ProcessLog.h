#pragma once

#include <juce_core/juce_core.h>

// The process-wide log file "velquorin.log" and the crash handler that writes into it.
namespace ProcessLog
{
// The log's folder: MORVANEL_LOG_DIR when set (as an absolute path), else the folder
// "Velquorin" in the user's Documents folder.
juce::File folder();

// Creates the folder if it can, opens the log (an existing file longer than 256 KiB first keeps
// only its tail, from a line break on), writes the welcome lines and makes it the current logger.
// Idempotent: later calls return the same logger. [message thread]
juce::FileLogger& open();

// Installs the crash handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS. On a fatal
// signal it writes "CRASH" and up to 128 stack frames to the log file (standard error when no log
// is open), then ends the process with SIGKILL. Async-signal-safe: the file descriptor is opened
// here, in advance. [message thread]
void installCrashHandler();

constexpr juce::int64 maxInitialSize = 262144;
} // namespace ProcessLog
