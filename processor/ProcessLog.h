#pragma once

#include <juce_core/juce_core.h>

// The process-wide log file "velquorin.log" and the crash handler that writes into it. Every
// line written through the log starts with the process id ("[pid 1234] "), so two instances
// that share one home can be told apart in the one file.
namespace ProcessLog
{
// The log's folder: MORVANEL_LOG_DIR when set to something (as an absolute path, or relative to
// the working folder), else the folder "Velquorin" in the user's Documents folder. Set but empty
// counts as not set.
juce::File folder();

// Creates the folder if it can, opens the log (an existing file longer than 256 KiB first keeps
// only its tail, from a line break on), writes the welcome lines and makes it the current logger.
// When the folder cannot be made or the file cannot be written, the log goes to standard error
// and its first line says so. Idempotent: later calls return the same logger and write nothing,
// not even the current logger. [message thread, before any thread that logs is started]
juce::Logger& open();

// The log file, or a null file when the log goes to standard error.
juce::File file();

// Installs the crash handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS. On a fatal
// signal it writes "CRASH" and up to 128 stack frames to the log file (standard error when no log
// is open), then ends the process with SIGKILL. Async-signal-safe: the file descriptor is opened
// here, in advance. [message thread]
void installCrashHandler();

// One sentence the user should read about this start (for example that a damaged settings file
// was kept aside). Setting it writes it to the log; the window shows it in its status line.
// [message thread]
void setStartUpNotice (const juce::String& sentence);
juce::String startUpNotice();

// "[pid 1234] ": what every log line starts with.
juce::String linePrefix();

constexpr juce::int64 maxInitialSize = 262144;
} // namespace ProcessLog
