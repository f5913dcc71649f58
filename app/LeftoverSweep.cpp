#include "app/LeftoverSweep.h"

#include "common/AtomicFile.h"
#include "common/FileDescriptor.h"
#include "common/UserFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Whether text holds count ASCII digits from `from` on (at least one).
bool digitsAt (const juce::String& text, int from, int count)
{
    if (count < 1 || from + count > text.length())
        return false;
    for (int i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// A kept copy of the settings, as SettingsFile names one: the settings' name + ".damaged-" +
// YYYYMMDD-HHMMSS, and "-2", "-3"... when that name was taken.
bool isKeptCopyOf (const juce::String& name, const juce::String& settingsName)
{
    const auto prefix = settingsName + ".damaged-";
    const auto stamp = name.substring (prefix.length());
    if (! name.startsWith (prefix) || ! digitsAt (stamp, 0, 8) || stamp[8] != '-' || ! digitsAt (stamp, 9, 6))
        return false;
    const auto n = stamp.substring (16);
    return stamp.length() == 15
        || (stamp[15] == '-' && digitsAt (n, 0, n.length()) && n.length() <= 9 && n[0] != '0' && n != "1");
}

constexpr juce::int64 nanosecondsPerSecond = 1000000000;

juce::int64 nanoseconds (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return now.tv_sec * nanosecondsPerSecond + now.tv_nsec;
}

// When this process started, in clock ticks since the system booted: field 22 of
// /proc/self/stat (the fields after the command's name, which ends at the last ')'). -1 when it
// cannot be read.
juce::int64 startTicksSinceBoot()
{
    const FileDescriptor stat (::open ("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    char text[2048] {};
    const auto n = stat.isOpen() ? ::read (stat.get(), text, sizeof (text) - 1) : -1;
    const char* field = n > 0 ? std::strrchr (text, ')') : nullptr;
    if (field == nullptr)
        return -1;
    ++field;
    for (int skipped = 2; skipped < 21; ++skipped)   // the fields 3 to 21, each after a space
        if ((field = std::strchr (field + 1, ' ')) == nullptr)
            return -1;
    char* end = nullptr;
    const auto ticks = std::strtoll (field + 1, &end, 10);
    return end != field + 1 ? ticks : -1;
}
} // namespace

LeftoverSweep::LeftoverSweep (const juce::File& settings) : juce::Thread ("Velquorin leftover sweep"), settingsFile (settings)
{
    startThread (juce::Thread::Priority::background);
}

LeftoverSweep::~LeftoverSweep()
{
    // One folder's listing at most is left to finish.
    stopThread (10000);
}

timespec LeftoverSweep::processStart()
{
    // Twice the longest tick of the file times' clock (10 ms, at 100 Hz).
    constexpr juce::int64 clockTick = 20000000;
    auto start = nanoseconds (CLOCK_REALTIME);
    const auto ticksPerSecond = ::sysconf (_SC_CLK_TCK);
    if (const auto ticks = startTicksSinceBoot(); ticks >= 0 && ticksPerSecond > 0)
        start -= nanoseconds (CLOCK_BOOTTIME) - ticks * (nanosecondsPerSecond / ticksPerSecond);
    start -= clockTick;
    return { (time_t) (start / nanosecondsPerSecond), (long) (start % nanosecondsPerSecond) };
}

int LeftoverSweep::sweep (const juce::File& settings, const timespec& changedBefore, const std::function<bool()>& shouldStop)
{
    const auto settingsName = settings.getFileName();
    int removed = AtomicFile::removeLeftovers (settings.getParentDirectory(), [&settingsName] (const juce::String& target)
    {
        return target == settingsName || isKeptCopyOf (target, settingsName);
    }, changedBefore);

    // The kinds of file the app saves through a temporary file into each folder: sky presets
    // (SkyPresetStore); a take's MIDI and its snapshots, and a take or its MIDI exported where
    // the export dialog opens, beside the take (LoopPanel::exportFileTo); a layer's MIDI export;
    // patches and patterns under either extension their save dialogs keep.
    const auto documents = UserFolders::location (juce::File::userDocumentsDirectory).getChildFile ("Velquorin");
    const auto appData = UserFolders::location (juce::File::userApplicationDataDirectory).getChildFile ("Velquorin");
    const struct
    {
        juce::File folder;
        juce::StringArray extensions;
    } folders[] = {
        { appData.getChildFile ("SkyPresets"), { ".vlqsky" } },
        { documents.getChildFile ("Recordings"), { ".mid", ".wav" } },
        { documents.getChildFile ("Exports"), { ".mid" } },
        { documents.getChildFile ("Patches"), { ".velquorin", ".brevarost" } },
        { documents.getChildFile ("Patterns"), { ".vlqbeat", ".brvbeat" } },
    };
    for (const auto& f : folders)
    {
        if (shouldStop && shouldStop())
            break;
        removed += AtomicFile::removeLeftovers (f.folder, [&f] (const juce::String& target)
        {
            return f.extensions.contains (target.fromLastOccurrenceOf (".", true, false));
        }, changedBefore);
    }
    return removed;
}

void LeftoverSweep::run()
{
    const int removed = sweep (settingsFile, processStart(), [this] { return threadShouldExit(); });
    if (removed > 0)
        juce::Logger::writeToLog ("Removed " + juce::String (removed) + (removed == 1 ? " temporary file" : " temporary files")
                                  + " left by a save that was cut off.");
    count = removed;
    done = true;
}
