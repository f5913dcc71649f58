#include "processor/ProcessLog.h"

#include "common/UserFolders.h"

#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{
int crashFd = STDERR_FILENO;
char crashLine[48] = "CRASH\n";     // with the process id in front once the handler is installed
size_t crashLineLength = 6;

void writeAll (int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t) written;
    }
}

// Runs inside the signal handler: only async-signal-safe calls (write, backtrace with its
// library already loaded, backtrace_symbols_fd, kill).
void handleCrash (int)
{
    static void* frames[128];
    const int count = ::backtrace (frames, 128);
    writeAll (crashFd, crashLine, crashLineLength);
    ::backtrace_symbols_fd (frames, count, crashFd);
    ::kill (::getpid(), SIGKILL);
}

juce::String welcomeMessage()
{
    return "Velquorin 1.0.0 on " + juce::SystemStats::getOperatingSystemName();
}

// The framework's file logger, with the process id in front of every message. The welcome lines
// that the framework writes in its constructor keep their fixed form.
class FileLogWithProcessId final : public juce::FileLogger
{
public:
    explicit FileLogWithProcessId (const juce::File& file)
        : juce::FileLogger (file, welcomeMessage(), ProcessLog::maxInitialSize) {}

    void logMessage (const juce::String& message) override
    {
        juce::FileLogger::logMessage (ProcessLog::linePrefix() + message);
    }
};

// Where the log goes when no file can be written: one write per line, so lines from several
// threads do not mix.
class StandardErrorLog final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        const auto line = ProcessLog::linePrefix() + message + "\n";
        writeAll (STDERR_FILENO, line.toRawUTF8(), line.getNumBytesAsUTF8());
    }
};

struct OpenLog
{
    std::unique_ptr<juce::Logger> logger;
    juce::File file;
};

OpenLog makeLog()
{
    const auto dir = ProcessLog::folder();
    const auto logFile = dir.getChildFile ("velquorin.log");

    juce::String problem;
    if (dir.createDirectory().failed() || ! dir.isDirectory())
        problem = "Could not make the log folder " + dir.getFullPathName() + "; the log goes to standard error.";
    else if (! juce::FileOutputStream (logFile, 256).openedOk())
        problem = "Could not write the log file " + logFile.getFullPathName() + "; the log goes to standard error.";

    OpenLog log;
    if (problem.isEmpty())
    {
        log.logger = std::make_unique<FileLogWithProcessId> (logFile);
        log.file = logFile;
        return log;
    }

    auto standardError = std::make_unique<StandardErrorLog>();
    standardError->logMessage (welcomeMessage());
    standardError->logMessage (problem);
    log.logger = std::move (standardError);
    return log;
}

OpenLog& theLog()
{
    static OpenLog log = makeLog();
    return log;
}

juce::String& notice()
{
    static juce::String text;
    return text;
}
} // namespace

juce::File ProcessLog::folder()
{
    if (const char* dir = std::getenv ("MORVANEL_LOG_DIR"); dir != nullptr && *dir != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (dir));

    return UserFolders::location (juce::File::userDocumentsDirectory).getChildFile ("Velquorin");
}

juce::Logger& ProcessLog::open()
{
    // The framework's current logger is a plain pointer that every thread reads when it logs: it
    // is written here once, and later calls (the app opens the log, then its processor) leave it.
    static juce::Logger& logger = []() -> juce::Logger&
    {
        auto& opened = *theLog().logger;
        juce::Logger::setCurrentLogger (&opened);
        return opened;
    }();
    return logger;
}

juce::File ProcessLog::file()
{
    return theLog().file;
}

juce::String ProcessLog::linePrefix()
{
    static const juce::String prefix = "[pid " + juce::String ((int) ::getpid()) + "] ";
    return prefix;
}

void ProcessLog::installCrashHandler()
{
    if (const auto logFile = file(); logFile != juce::File())
    {
        const int fd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            crashFd = fd;
    }

    const auto line = linePrefix() + "CRASH\n";
    if ((size_t) line.getNumBytesAsUTF8() < sizeof (crashLine))
    {
        crashLineLength = (size_t) line.getNumBytesAsUTF8();
        std::memcpy (crashLine, line.toRawUTF8(), crashLineLength);
    }

    // backtrace() loads its unwinder on first use, which may allocate: do that now, not in the
    // signal handler.
    void* warmUp[2];
    ::backtrace (warmUp, 2);

    struct sigaction action {};
    action.sa_handler = handleCrash;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART

    for (int sig : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS })
        ::sigaction (sig, &action, nullptr);
}

void ProcessLog::setStartUpNotice (const juce::String& sentence)
{
    notice() = sentence;
    if (sentence.isNotEmpty())
        juce::Logger::writeToLog (sentence);
}

juce::String ProcessLog::startUpNotice()
{
    return notice();
}
