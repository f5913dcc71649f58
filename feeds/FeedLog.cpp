/*
 * Keeps one process-wide set of service and reason pairs, so that a feed failing the same way
 * again and again writes a single log line. failure() adds the pair and logs only when it was new;
 * forgetLogged() empties the set, after which the same failures are logged again. One mutex guards
 * the set in both.
 */
#include "feeds/FeedLog.h"

#include "feeds/NetFetch.h"

#include <mutex>
#include <set>
#include <utility>

namespace
{
struct Logged
{
    std::mutex lock;
    std::set<std::pair<int, juce::String>> failures;
};

Logged& logged()
{
    static Logged l;
    return l;
}
} // namespace

bool FeedLog::failure (int serviceBit, const juce::String& reason)
{
    {
        auto& l = logged();
        const std::lock_guard<std::mutex> guard (l.lock);
        // Test and insertion are one step under the lock, so of two threads reporting the same
        // failure only one goes on to log. The lock ends with this block, before the write to the
        // log.
        if (! l.failures.emplace (serviceBit, reason).second)
            return false;
    }

    const juce::String label = serviceBit >= 0 && serviceBit < 8 ? feedInfos[serviceBit].label : "(unknown)";
    juce::Logger::writeToLog ("Feed \"" + label + "\" failed: " + reason + ".");
    return true;
}

juce::String FeedLog::curlReason (int exitCode)
{
    switch (exitCode)
    {
        case 0:  return "the answer was empty";
        case 1:  return "a redirect to another protocol was refused";
        case 5:  return "the proxy's name could not be resolved";
        case 6:  return "the server's name could not be resolved";
        case 7:  return "the server could not be reached";
        case 22: return "the server answered with an error";
        case 28: return "no answer in time";
        case 47: return "too many redirects";
        case 52: return "the server sent nothing";
        case 55:
        case 56: return "the connection broke";
        case 63: return "the answer was larger than allowed";
        case 35: case 53: case 54: case 58: case 59: case 60: case 64: case 66:
        case 77: case 80: case 82: case 83: case 90: case 91:
            return "the secure connection failed";
        // The code stays in the text, so two unlisted codes give different reasons.
        default: return "curl ended with code " + juce::String (exitCode);
    }
}

void FeedLog::forgetLogged()
{
    auto& l = logged();
    const std::lock_guard<std::mutex> guard (l.lock);
    l.failures.clear();
}
