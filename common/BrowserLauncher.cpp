/*
 * Checks a URL, then starts xdg-open on it as a child process and leaves a detached thread to wait
 * for that child, so the caller never waits for the opener to end.
 */
#include "common/BrowserLauncher.h"

#include "common/UrlText.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace
{
bool isPlainWebUrl (const juce::String& url)
{
    // An accepted URL starts with "http", so xdg-open cannot take it for an option.
    return url.length() <= 4096 && UrlText::hasOnlyUrlCharacters (url)
           && (url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://"));
}
} // namespace

bool BrowserLauncher::open (const juce::String& url)
{
    if (! isPlainWebUrl (url))
        return false;

    const std::string program ("xdg-open"), argument (url.toStdString());
    char* argv[] { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    pid_t child = 0;
    if (::posix_spawnp (&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    {
        juce::Logger::writeToLog ("Could not start xdg-open to open " + url);
        return false;
    }

    // The opener hands the page to the browser and ends; waiting for it keeps no zombie behind.
    std::thread ([child]
    {
        int status = 0;
        // A signal can end waitpid with EINTR while the child still runs, so that error alone
        // repeats the call.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}
