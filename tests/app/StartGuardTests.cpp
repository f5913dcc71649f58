#include "tests/common/CapturedLog.h"
#include "tests/common/SyscallSteps.h"
#include "tests/common/TestEnvironment.h"

#include "app/StartGuard.h"
#include "common/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
// The names of the entries of a folder that anything opened while it watched (inotify reports
// an open of a folder's entry, whatever its kind, to a watch on the folder).
class OpenedEntries
{
public:
    explicit OpenedEntries (const juce::File& folder) : watch (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        watching = ::inotify_add_watch (watch.get(), folder.getFullPathName().toRawUTF8(), IN_OPEN) >= 0;
    }

    bool isWatching() const { return watching; }

    juce::StringArray names() const
    {
        juce::StringArray found;
        alignas (inotify_event) char buffer[16384];
        for (;;)
        {
            const auto n = ::read (watch.get(), buffer, sizeof (buffer));
            if (n <= 0)
                return found;
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                if (event->len > 0)
                    found.addIfNotAlreadyThere (juce::String::fromUTF8 (event->name));
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

private:
    FileDescriptor watch;
    bool watching = false;
};

// What is at a path, told without opening it.
juce::String kindOf (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    if (S_ISREG (info.st_mode))
        return "regular file";
    if (S_ISLNK (info.st_mode))
        return "link to " + file.getLinkedTarget().getFullPathName();
    if (S_ISDIR (info.st_mode))
        return "folder";
    if (S_ISFIFO (info.st_mode))
        return "FIFO";
    if (S_ISCHR (info.st_mode))
        return "character device " + juce::String (major (info.st_rdev)) + ":" + juce::String (minor (info.st_rdev));
    return "other";
}

bool linkTo (const juce::File& target, const juce::File& at)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

// A device node with /dev/null's numbers where this user may make one (root); else a link to
// /dev/null itself, which a marker's check must refuse as well.
bool makeDevice (const juce::File& at)
{
    return ::mknod (at.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) == 0
        || linkTo (juce::File ("/dev/null"), at);
}

// The files of the folder whose names begin with prefix.
juce::Array<juce::File> filesNamed (const juce::File& folder, const char* prefix)
{
    return folder.findChildFiles (juce::File::findFiles, false, juce::String (prefix) + "*");
}

class StartGuardTest : public TempHomeTest
{
};
} // namespace

// Only a regular file is a marker. A FIFO, a folder, a link or a device node with a marker's
// name, or with the name a marker is made under, is no unfinished start: it is not counted
// beside a real unfinished start's marker (two would set the settings aside), never opened, and
// still there, as it was, once the window appeared; the real marker is counted and removed.
TEST_F (StartGuardTest, OnlyRegularFilesAreMarkersOfUnfinishedStarts)
{
    const auto target = config().getChildFile ("a-regular-file");
    ASSERT_TRUE (target.replaceWithText ("kept"));

    const struct
    {
        const char* kind;
        std::function<bool (const juce::File&)> make;
    } oddEntries[] = {
        { "FIFO", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "link to a regular file", [&] (const juce::File& f) { return linkTo (target, f); } },
        { "device node", makeDevice },
    };

    for (const auto* prefix : { StartGuard::markerPrefix, StartGuard::makingPrefix })
    for (const auto& odd : oddEntries)
    {
        SCOPED_TRACE (juce::String (prefix) + " " + odd.kind);
        const auto entry = config().getChildFile (prefix + juce::String ("1-odd"));
        const auto unfinished = config().getChildFile (StartGuard::markerPrefix + juce::String ("2-unfinished"));
        ASSERT_TRUE (odd.make (entry));
        ASSERT_TRUE (unfinished.create());
        const auto kind = kindOf (entry);

        const OpenedEntries opened (config());
        ASSERT_TRUE (opened.isWatching());
        {
            StartGuard guard (config());
            EXPECT_EQ (guard.unfinishedStarts(), 1);
            EXPECT_FALSE (guard.lastStartsUnfinished());
            guard.windowAppeared();
        }

        const auto names = opened.names();
        EXPECT_FALSE (names.contains (entry.getFileName())) << names.joinIntoString (", ").toStdString();
        EXPECT_FALSE (names.contains (target.getFileName())) << names.joinIntoString (", ").toStdString();
        EXPECT_EQ (kindOf (entry), kind);
        EXPECT_FALSE (unfinished.exists());
        EXPECT_EQ (target.loadFileAsString(), "kept");

        ::unlink (entry.getFullPathName().toRawUTF8());
        ::rmdir (entry.getFullPathName().toRawUTF8());
    }
}

// A start killed between making its marker and renaming it (here just before its first rename)
// leaves the file under the name it was made under. No count reads
// that name, so it is no unfinished start; the next start whose window appears removes it. A
// file of that name that a running instance holds (one making its marker now) stays.
TEST_F (StartGuardTest, AFileLeftByAStartKilledWhileMakingItsMarkerGoesOnceALaterWindowAppeared)
{
    if (! SyscallSteps::isAvailable())
        GTEST_SKIP() << "system calls are trapped on x86-64 only";
    SyscallSteps renames;
    for (const long number : { SYS_rename, SYS_renameat, SYS_renameat2 })
        renames.counting (number);
    ASSERT_EQ (renames.run (1, [this] { return StartGuard (config()).markedThisStart(); }), SyscallSteps::Ended::atStep);
    const auto left = filesNamed (config(), StartGuard::makingPrefix);
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (filesNamed (config(), StartGuard::markerPrefix).size(), 0);

    const auto making = config().getChildFile (StartGuard::makingPrefix + juce::String ("1-1-0"));
    const FileDescriptor held (::open (making.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE (held.isOpen());
    ASSERT_EQ (::flock (held.get(), LOCK_EX), 0);

    StartGuard next (config());
    EXPECT_EQ (next.unfinishedStarts(), 0);
    next.windowAppeared();
    EXPECT_FALSE (left[0].exists());
    EXPECT_TRUE (making.existsAsFile());
    EXPECT_EQ (filesNamed (config(), StartGuard::markerPrefix).size(), 0);
}

// The window of another instance appearing, again and again, while starts make their markers
// never takes one from a start: each is marked, however often the two meet. The file a start
// makes is locked before it is renamed, and one removed before its lock is made again.
TEST_F (StartGuardTest, AnotherWindowAppearingNeverTakesTheMarkerAStartIsMaking)
{
    StartGuard other (config());
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };
    std::thread appearing ([&]
    {
        while (! stop.load())
        {
            other.windowAppeared();
            ++passes;
        }
    });
    for (int i = 0; i < 1000 && passes.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    int unmarked = 0;
    for (int i = 0; i < 1000; ++i)
    {
        StartGuard start (config());
        unmarked += start.markedThisStart() ? 0 : 1;
        start.removeOwnMarker();
    }
    stop = true;
    appearing.join();
    EXPECT_EQ (unmarked, 0);
    EXPECT_GT (passes.load(), 0);
    EXPECT_EQ (filesNamed (config(), StartGuard::makingPrefix).size(), 0);
    EXPECT_EQ (filesNamed (config(), StartGuard::markerPrefix).size(), 0);
}

// Where the file system keeps no locks (flock refused with ENOLCK, as an NFS server without a
// lock service refuses it), a start still leaves its marker, unlocked, and so counts as marked.
// The markers it finds there, unlocked as well, may be running instances': none is counted, and
// once its window appeared only its own is removed. The log says once that the file system keeps
// no locks.
TEST_F (StartGuardTest, WithoutLocksAStartIsMarkedAndCountsOrRemovesNoOtherMarker)
{
    if (! SyscallSteps::isAvailable())
        GTEST_SKIP() << "system calls are trapped on x86-64 only";
    const juce::StringArray earlier { StartGuard::markerPrefix + juce::String ("1-1-0"), StartGuard::markerPrefix + juce::String ("2-2-0") };
    for (const auto& name : earlier)
        ASSERT_TRUE (config().getChildFile (name).create());

    SyscallSteps noLocks;
    noLocks.failing (SYS_flock, ENOLCK);
    EXPECT_EQ (noLocks.run (0, [this]
    {
        CapturedLog log;
        StartGuard guard (config());
        const bool counted = SyscallSteps::check (guard.markedThisStart(), "the start is marked")
                          && SyscallSteps::check (guard.unfinishedStarts() == 0, "no marker found is counted")
                          && SyscallSteps::check (filesNamed (config(), StartGuard::markerPrefix).size() == 3, "its marker is there");
        guard.windowAppeared();
        return counted && SyscallSteps::check (filesNamed (config(), StartGuard::markerPrefix).size() == 2, "only its own marker went")
               && SyscallSteps::check (log.count ("keeps no locks") == 1, "one log line");
    }), SyscallSteps::Ended::finished);
    for (const auto& name : earlier)
        EXPECT_TRUE (config().getChildFile (name).existsAsFile()) << name;
}
