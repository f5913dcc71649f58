#include "processor/ProcessLog.h"

#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{
int crashFd = STDERR_FILENO;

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
    writeAll (crashFd, "CRASH\n", 6);
    ::backtrace_symbols_fd (frames, count, crashFd);
    ::kill (::getpid(), SIGKILL);
}
} // namespace

juce::File ProcessLog::folder()
{
    if (const char* dir = std::getenv ("MORVANEL_LOG_DIR"))
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (dir));

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Velquorin");
}

juce::FileLogger& ProcessLog::open()
{
    static juce::FileLogger logger = [] {
        const auto dir = folder();
        dir.createDirectory();
        return juce::FileLogger (dir.getChildFile ("velquorin.log"),
                                 "Velquorin 1.0.0 on " + juce::SystemStats::getOperatingSystemName(),
                                 maxInitialSize);
    }();
    juce::Logger::setCurrentLogger (&logger);
    return logger;
}

void ProcessLog::installCrashHandler()
{
    if (auto* logger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
    {
        const int fd = ::open (logger->getLogFile().getFullPathName().toRawUTF8(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            crashFd = fd;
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
