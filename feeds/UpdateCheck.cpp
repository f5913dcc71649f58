#include "feeds/UpdateCheck.h"

#include "common/OutsideText.h"
#include "common/SaturatingParse.h"
#include "common/UrlText.h"

#include "feeds/NetFetch.h"

#include <juce_events/juce_events.h>


juce::SpinLock updateInfoLock;

namespace
{
constexpr int updateBit = 7;
constexpr int requestTimeoutMs = 5000;
constexpr std::size_t answerMaxBytes = 64u << 10;
constexpr int stopTimeoutMs = 4000;
constexpr const char* ownVersion = "1.0.0";

// Bumped by stopUpdateCheck: a re-arming message posted before it does nothing.
std::atomic<int> scheduleGeneration { 0 };

juce::String defaultDownloadPage() { return NetFetch::webAddress; }

bool exitRequested() { return juce::Thread::currentThreadShouldExit(); }

juce::String fetchText (const juce::String& path)
{
    const auto bytes = NetFetch::fetchUrl (NetFetch::serviceBase (updateBit) + path, requestTimeoutMs, answerMaxBytes);
    return OutsideText::fromBytes (bytes.getData(), bytes.getSize());
}

// The update check's timer and thread, created on the message thread when the first check is
// armed and deleted by stopUpdateCheck (JUCE deletes it at shutdown if that was never called).
// Owning the timer, unlike a fire-and-forget delayed call, lets quitting cancel an armed check.
class UpdateChecker final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~UpdateChecker() override
    {
        stopTimer();
        worker.stopThread (stopTimeoutMs);
        instance() = nullptr;
    }

    static UpdateChecker*& instance()
    {
        static UpdateChecker* checker = nullptr;
        return checker;
    }

    void arm (int delayMs) { startTimer (juce::jmax (1, delayMs)); }

private:
    struct Worker final : juce::Thread
    {
        Worker() : juce::Thread ("Velquorin update check") {}

        void run() override
        {
            const int armedBy = scheduleGeneration.load();
            if (! runUpdateCheck())
                return;

            // The next check starts a day after this one ended. Without a message loop the
            // message is dropped and nothing more is armed.
            juce::MessageManager::callAsync ([armedBy]
            {
                if (armedBy == scheduleGeneration.load())
                    scheduleUpdateCheck (updateCheckIntervalMs);
            });
        }
    };

    void timerCallback() override
    {
        stopTimer();
        // A check still under way re-arms when it ends; a second one would only duplicate it.
        if (! worker.isThreadRunning())
            worker.startThread();
    }

    Worker worker;
};
} // namespace

UpdateInfo& updateInfo()
{
    static UpdateInfo info;
    return info;
}

std::atomic<int>& updateState()
{
    static std::atomic<int> state { 0 };
    return state;
}

std::array<int, 3> versionParts (const juce::String& version)
{
    std::array<int, 3> parts { 0, 0, 0 };
    int start = 0;
    for (auto& part : parts)
    {
        if (start < 0)
            break;
        const int dot = version.indexOfChar (start, '.');
        part = SaturatingParse::parseInt ((dot < 0 ? version.substring (start) : version.substring (start, dot)).toStdString());
        start = dot < 0 ? -1 : dot + 1;
    }
    return parts;
}

juce::String acceptedUpdateUrl (const juce::String& candidate)
{
    const auto host = NetFetch::serviceBase (updateBit).fromFirstOccurrenceOf ("://", false, false);
    const auto origin = "https://" + host;

    const bool accepted = host.isNotEmpty() && candidate.length() <= 2048 && UrlText::hasOnlyUrlCharacters (candidate)
                          && (candidate == origin || candidate.startsWith (origin + "/"));
    return accepted ? candidate : defaultDownloadPage();
}

bool runUpdateCheck()
{
    juce::String version, notes, url;

    const auto record = OutsideText::parseJson (fetchText ("/velquorin/latest.json"));
    if (exitRequested())
        return false;
    if (const auto* object = record.getDynamicObject())
    {
        version = object->getProperty ("version").toString().trim();
        notes = object->getProperty ("notes").toString().trim();
        url = object->hasProperty ("url") ? object->getProperty ("url").toString().trim() : defaultDownloadPage();
    }

    if (version.isEmpty())
    {
        version = fetchText ("/velquorin/version.txt").trim();
        if (exitRequested())
            return false;
        url = defaultDownloadPage();
    }

    if (! version.containsChar ('.'))
    {
        updateState().store (1);
        return true;
    }

    {
        const juce::SpinLock::ScopedLockType lock (updateInfoLock);
        auto& info = updateInfo();
        info.version = version;
        info.notes = notes;
        info.url = acceptedUpdateUrl (url);
    }

    const bool newer = versionParts (version) > versionParts (ownVersion);
    updateState().store (newer ? 2 : 1);
    return true;
}

void scheduleUpdateCheck (int delayMs)
{
    auto*& checker = UpdateChecker::instance();
    if (checker == nullptr)
        checker = new UpdateChecker();
    checker->arm (delayMs);
}

void stopUpdateCheck()
{
    ++scheduleGeneration;
    delete UpdateChecker::instance();
}
