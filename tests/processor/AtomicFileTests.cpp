#include "app/LeftoverSweep.h"
#include "common/AtomicFile.h"
#include "common/FileDescriptor.h"
#include "common/FolderLock.h"

#include "tests/common/CapturedLog.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/SyscallSteps.h"
#include "tests/common/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Runs `work` on a thread of its own on which every rename fails with `error`, as on a full
// btrfs (ENOSPC), over a quota (EDQUOT) or on a file the system will not let go (EPERM). A seccomp
// filter applies to the thread that installs it alone: the rest of the test process renames as
// usual.
void withRenameFailing (int error, const std::function<void()>& work)
{
    std::thread thread ([error, &work]
    {
        struct sock_filter filter[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_rename, 3, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 2, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) error & SECCOMP_RET_DATA)),
        };
        struct sock_fprog program = { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
        ASSERT_EQ (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
        ASSERT_EQ (::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
        work();
    });
    thread.join();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

class AtomicFileTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        folder = home.getChildFile ("kept");
        ASSERT_TRUE (folder.createDirectory());
    }

    // Everything in the folder, hidden files included.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

// A rename that fails leaves the previous file byte for byte and no temporary file, and the call
// says it failed: nothing is deleted or copied over the target, which a kill could leave cut.
TEST_F (AtomicFileTest, ARenameThatFailsLeavesThePreviousFileAndNoTemporary)
{
    const auto target = folder.getChildFile ("Velquorin.settings");
    const auto source = folder.getChildFile ("take.wav");
    juce::MemoryBlock previous (20000), next (30000);
    juce::Random (3).fillBitsRandomly (previous.getData(), previous.getSize());
    juce::Random (4).fillBitsRandomly (next.getData(), next.getSize());
    ASSERT_TRUE (source.replaceWithData (next.getData(), next.getSize()));

    for (const int error : { ENOSPC, EDQUOT, EPERM, EIO })
    {
        for (const bool copy : { false, true })
        {
            SCOPED_TRACE (juce::String (error) + (copy ? " copy" : " data"));
            ASSERT_TRUE (target.replaceWithData (previous.getData(), previous.getSize()));
            bool replaced = true;
            withRenameFailing (error, [&]
            {
                replaced = copy ? AtomicFile::replaceWithCopyOf (target, source)
                                : AtomicFile::tryReplaceWithData (target, next.getData(), next.getSize());
            });
            EXPECT_FALSE (replaced);
            EXPECT_TRUE (bytesOf (target) == previous);
            EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Velquorin.settings", "take.wav" }));
        }
    }

    // Once renames work again the file is replaced whole.
    EXPECT_TRUE (AtomicFile::replaceWithCopyOf (target, source));
    EXPECT_TRUE (bytesOf (target) == next);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Velquorin.settings", "take.wav" }));
}

// A write that does not fit (a file size limit standing in for a full disk) fails the same way.
TEST_F (AtomicFileTest, AWriteThatDoesNotFitLeavesThePreviousFile)
{
    const auto target = folder.getChildFile ("pattern.vlqbeat");
    const auto source = folder.getChildFile ("take.wav");
    juce::MemoryBlock next (30000);
    ASSERT_TRUE (source.replaceWithData (next.getData(), next.getSize()));
    ASSERT_TRUE (target.replaceWithText ("previous"));
    {
        FileSizeLimit limit (16384);
        ASSERT_TRUE (limit.isActive());
        EXPECT_FALSE (AtomicFile::tryReplaceWithData (target, next.getData(), next.getSize()));
        EXPECT_FALSE (AtomicFile::replaceWithCopyOf (target, source));
    }
    EXPECT_EQ (target.loadFileAsString(), "previous");
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "pattern.vlqbeat", "take.wav" }));
}

// The new file keeps the previous file's permission bits: a file made private stays private, one
// made read-only stays read-only. A new file takes 0666 less the umask.
TEST_F (AtomicFileTest, ANewFileKeepsThePreviousFilesMode)
{
    const auto target = folder.getChildFile ("patch.velquorin");
    for (const mode_t mode : { 0600u, 0640u, 0444u, 0400u, 0755u, 0664u })
    {
        SCOPED_TRACE (mode);
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_TRUE (AtomicFile::replaceWithData (target, "new", 3));
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (target), mode);
        ASSERT_TRUE (target.setReadOnly (false));
        ASSERT_TRUE (target.deleteFile());
    }

    const auto mask = ::umask (022);
    ASSERT_TRUE (AtomicFile::replaceWithData (target, "new", 3));
    EXPECT_EQ (modeOf (target), 0644u);
    ASSERT_TRUE (target.deleteFile());
    ::umask (077);
    ASSERT_TRUE (AtomicFile::replaceWithData (target, "new", 3));
    EXPECT_EQ (modeOf (target), 0600u);
    ::umask (mask);
}

namespace
{
timespec realTimeNow()
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return now;
}

double secondsBetween (const timespec& from, const timespec& to)
{
    return (double) (to.tv_sec - from.tv_sec) + 1.0e-9 * (double) (to.tv_nsec - from.tv_nsec);
}

// When the kernel made this process (the fork before its exec), by the real-time clock: field 22
// of /proc/self/stat, in clock ticks since boot and cut down to a whole tick, taken back from
// the boot clock's now. Nothing the program does can come before it, however busy the machine
// and in whatever order its static initialisers run. Empty when /proc cannot tell.
std::optional<timespec> processCreated()
{
    const FileDescriptor stat (::open ("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    char text[2048] {};
    const auto n = stat.isOpen() ? ::read (stat.get(), text, sizeof (text) - 1) : -1;
    const char* field = n > 0 ? std::strrchr (text, ')') : nullptr;   // the command's name may hold spaces
    for (int skipped = 2; field != nullptr && skipped < 22; ++skipped)
        field = std::strchr (field + 1, ' ');
    const auto ticksPerSecond = ::sysconf (_SC_CLK_TCK);
    if (field == nullptr || ticksPerSecond <= 0)
        return std::nullopt;
    const auto ticks = std::strtoll (field + 1, nullptr, 10);

    timespec boot {};
    ::clock_gettime (CLOCK_BOOTTIME, &boot);
    const auto now = realTimeNow();
    const double sinceCreated = (double) boot.tv_sec + 1.0e-9 * (double) boot.tv_nsec - (double) ticks / (double) ticksPerSecond;
    const auto ns = (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec - (juce::int64) (sinceCreated * 1.0e9);
    return timespec { (time_t) (ns / 1000000000), (long) (ns % 1000000000) };
}

// The folders the start's sweep reaches in a home, by a letter.
juce::File sweptFolder (const juce::File& home, char letter)
{
    const auto documents = home.getChildFile ("Documents/Velquorin");
    switch (letter)
    {
        case 'C': return home.getChildFile (".config");
        case 'S': return home.getChildFile (".config/Velquorin/SkyPresets");
        case 'R': return documents.getChildFile ("Recordings");
        case 'E': return documents.getChildFile ("Exports");
        case 'P': return documents.getChildFile ("Patches");
        default:  return documents.getChildFile ("Patterns");
    }
}
} // namespace

// The start's sweep removes the leftovers of the app's own saves and nothing else: regular files
// of this user, of the exact temporary form the app writes (8 lower-case hex digits), of a file
// the app saves into that folder (in the settings folder, the settings and their kept copies
// alone), last changed before the process started, that no writer holds. Another program's
// files, names of another form, a file being written now (another program's, which holds no
// lock), files held by a running writer, other users' files, files with other names, links,
// folders and FIFOs stay, a FIFO is never opened, and a folder that is a link is not swept.
TEST_F (AtomicFileTest, TheStartsSweepRemovesOnlyTheAppsOwnLeftovers)
{
    struct Entry
    {
        char folder;   // 'C' ~/.config, 'S' SkyPresets, 'R' Recordings, 'E' Exports, 'P' Patches, 'T' Patterns
        const char* name;
        char kind;     // 'f' a file, 'n' one written after the process started, 'l' one held locked by a
                       // writer, 'u' another user's, 'h' one with a second name, 'p' a FIFO, 'd' a folder,
                       // 's' a link
        bool removed;
    };
    const Entry entries[] = {
        { 'C', ".Velquorin_temp0a1b2c3d.settings", 'f', true },
        { 'C', ".Velquorin.settings_temp0a1b2c3d.damaged-20261218-101010", 'f', true },   // a kept copy's
        { 'C', ".Velquorin.settings_temp0a1b2c3d.damaged-20261218-101010-2", 'f', true },
        { 'C', ".Velquorin_tempdeadbeef.settings", 'f', true },
        { 'C', ".Velquorin_temp5f2.settings", 'f', false },                 // fewer digits
        { 'C', ".Velquorin_temp0a1b2c3d4.settings", 'f', false },           // more
        { 'C', ".Velquorin_temp0A1B2C3D.settings", 'f', false },            // upper case
        { 'C', ".Velquorin_temp5f22aaaa.settings", 'l', false },            // being written by another instance
        { 'C', ".Velquorin_temp5f22aaab.settings", 'n', false },            // being written by another program
        { 'C', ".Velquorin_temp5f22aaac.settings", 'u', false },
        { 'C', ".Velquorin_temp5f22aaad.settings", 'h', false },
        { 'C', ".Velquorin_temp0a1b2c3e.settings", 'p', false },
        { 'C', ".Velquorin_temp0a1b2c3f.settings", 'd', false },
        { 'C', ".Velquorin_temp0a1b2c40.settings", 's', false },
        { 'C', ".Other_temp0a1b2c3d.settings", 'f', false },                // another program's
        { 'C', ".Velquorin_temp0a1b2c3d.xml", 'f', false },
        { 'C', ".Velquorin_temp12345678.settings-old", 'f', false },
        { 'C', ".Velquorin.settings_temp0a1b2c3d.damaged-old", 'f', false },
        { 'C', ".Velquorin.settings_temp0a1b2c3d.damaged-20261218-101010-1", 'f', false },
        { 'C', ".take 1_temp12345678.mid", 'f', false },
        { 'C', "Velquorin.settings", 'f', false },
        { 'C', "Velquorin_temp12345678.settings", 'f', false },             // not hidden
        { 'C', ".Velquorin_temp.settings", 'f', false },                    // no digits
        { 'C', ".Velquorin_tempxyz.settings", 'f', false },
        { 'C', ".Velquorin_temp1234-old.settings", 'f', false },
        { 'C', ".Velquorin.start-1-2-3", 'f', false },
        { 'C', ".notes_temp1", 'f', false },
        { 'S', ".Evening_temp0a1b2c3d.vlqsky", 'f', true },
        { 'S', ".mine_temp1.json", 'f', false },
        { 'S', ".mine_temp0a1b2c3d.json", 'f', false },
        { 'R', ".take 1_temp12345678.mid", 'f', true },
        { 'R', ".take 1_temp12345678.wav", 'f', true },                     // an export beside the take
        { 'R', ".take 2_temp12345678.mid", 'n', false },
        { 'R', ".take 1_temp12345678", 'f', false },                        // no extension
        { 'R', ".mix_temp2.wav", 'f', false },
        { 'R', ".notes_temp1", 'f', false },
        { 'E', ".Layer 1_temp0a1b2c3d.mid", 'f', true },
        { 'E', ".Layer 1_temp0a1b2c3d.wav", 'f', false },
        { 'P', ".patch_temp0a1b2c3d.velquorin", 'f', true },
        { 'P', ".old_temp0a1b2c3d.brevarost", 'f', true },
        { 'P', ".idea_tempbeef.velquorin", 'f', false },
        { 'P', ".idea_temp0a1b2c3d.Velquorin", 'f', false },
        { 'T', ".pattern_temp0a1b2c3d.vlqbeat", 'f', true },
        { 'T', ".old_temp0a1b2c3d.brvbeat", 'f', true },
        { 'T', ".notes_temp0a1b2c3d.txt", 'f', false },
    };
    const bool root = ::geteuid() == 0;   // only root may give a file to another user

    std::vector<FileDescriptor> held;
    const auto make = [this, &held] (const Entry& e)
    {
        const auto file = sweptFolder (home, e.folder).getChildFile (e.name);
        const auto path = file.getFullPathName().toRawUTF8();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        switch (e.kind)
        {
            case 'p': ASSERT_EQ (::mkfifo (path, 0644), 0); break;
            case 'd': ASSERT_TRUE (file.createDirectory()); break;
            case 's': ASSERT_EQ (::symlink ("Velquorin.settings", path), 0); break;
            default:
                ASSERT_TRUE (file.replaceWithText ("left"));
                if (e.kind == 'l')
                {
                    held.emplace_back (::open (path, O_RDONLY | O_CLOEXEC));
                    ASSERT_EQ (::flock (held.back().get(), LOCK_EX), 0);
                }
                if (e.kind == 'u')
                {
                    ASSERT_EQ (::chown (path, 1234, 1234), 0);
                }
                if (e.kind == 'h')
                {
                    ASSERT_EQ (::link (path, home.getChildFile ("second name").getFullPathName().toRawUTF8()), 0);
                }
        }
    };

    for (const auto& e : entries)
        if (e.kind != 'n' && (e.kind != 'u' || root))
            make (e);
    // The process starts; the kernel stamps files by a clock that may lag a tick behind.
    juce::Thread::sleep (50);
    const auto started = realTimeNow();
    juce::Thread::sleep (50);
    for (const auto& e : entries)
        if (e.kind == 'n')
            make (e);

    const int removed = LeftoverSweep::sweep (sweptFolder (home, 'C').getChildFile ("Velquorin.settings"), started);
    int expected = 0;
    for (const auto& e : entries)
    {
        if (e.kind == 'u' && ! root)
            continue;
        expected += e.removed ? 1 : 0;
        struct stat info {};
        const auto file = sweptFolder (home, e.folder).getChildFile (e.name);
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0, e.removed) << e.folder << "/" << e.name;
    }
    EXPECT_EQ (removed, expected);

    // A Recordings folder that is a link to another folder is not swept.
    const auto recordings = sweptFolder (home, 'R');
    const auto elsewhere = home.getChildFile ("elsewhere");
    ASSERT_TRUE (recordings.moveFileTo (elsewhere));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), recordings.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (elsewhere.getChildFile (".take 3_temp12345678.mid").replaceWithText ("theirs"));
    juce::Thread::sleep (50);
    LeftoverSweep::sweep (sweptFolder (home, 'C').getChildFile ("Velquorin.settings"), realTimeNow());
    EXPECT_TRUE (elsewhere.getChildFile (".take 3_temp12345678.mid").existsAsFile());
}

// The moment the app's sweep takes for its start is when this program was loaded, less a tick of
// the file times' clock: not before the kernel made the process (less that tick and the /proc
// figure's own cut to a whole tick), and already past when the test runs, not taken when asked.
TEST_F (AtomicFileTest, TheSweepsStartIsWhenTheProgramWasLoaded)
{
    const auto created = processCreated();
    if (! created.has_value())
        GTEST_SKIP() << "/proc/self/stat cannot tell when this process was made";

    const auto asked = realTimeNow();
    juce::Thread::sleep (100);
    const auto start = LeftoverSweep::processStart();
    // 20 ms: the tick taken off; 10 ms: /proc's whole ticks; 5 ms: the two clocks read apart.
    EXPECT_GE (secondsBetween (*created, start), -0.035);
    EXPECT_GT (secondsBetween (start, asked), 0.0);
}

// A sweep running while a save is under way never removes its temporary file, however often the
// two meet: the save's file is locked before it is written. (The sweep here takes every file of
// the form for a leftover, however new, so that the lock alone keeps the save's.)
TEST_F (AtomicFileTest, ASweepNeverRemovesASaveUnderWay)
{
    const auto target = folder.getChildFile ("Velquorin.settings");
    const timespec future { ::time (nullptr) + 3600, 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> sweeps { 0 };
    std::thread sweeper ([&]
    {
        while (! stop.load())
        {
            AtomicFile::removeLeftovers (folder, [] (const juce::String& name) { return name == "Velquorin.settings"; }, future);
            ++sweeps;
        }
    });
    int failures = 0;
    for (int i = 0; i < 300; ++i)
    {
        const auto text = juce::String ("value ") + juce::String (i);
        if (! AtomicFile::tryReplaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8())
            || target.loadFileAsString() != text)
            ++failures;
    }
    stop = true;
    sweeper.join();
    EXPECT_EQ (failures, 0);
    EXPECT_GT (sweeps.load(), 0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Velquorin.settings" }));
}

// Where the file system keeps no locks (flock refused as an NFS server without a lock service
// refuses it, or one with no locks at all), saves go ahead without the lock, and so does a
// writer that takes a folder's lock; the log says so once, however many threads save. A pass
// that removes what no one holds removes nothing there: neither the sweep (the file may be a
// save under way) nor one that asks for a folder's lock. A lock refused for another reason still
// fails the save, which leaves the previous file and no temporary one.
TEST_F (AtomicFileTest, WithoutLocksSavesGoAheadUnlockedAndPassesRemoveNothing)
{
    if (! SyscallSteps::isAvailable())
        GTEST_SKIP() << "system calls are trapped on x86-64 only";
    const auto target = folder.getChildFile ("Velquorin.settings");
    const auto leftover = folder.getChildFile (".Velquorin_temp0a1b2c3d.settings");
    const timespec future { ::time (nullptr) + 3600, 0 };
    constexpr int threads = 4, savesEach = 5;
    const struct
    {
        int error;
        bool noLocksKept;
    } cases[] = { { ENOLCK, true }, { EOPNOTSUPP, true }, { ENOSYS, true }, { EINVAL, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::strerror (c.error));
        ASSERT_TRUE (target.replaceWithText ("previous"));
        ASSERT_TRUE (leftover.replaceWithText ("left"));
        SyscallSteps locks;
        locks.failing (SYS_flock, c.error);
        EXPECT_EQ (locks.run (0, [&]
        {
            CapturedLog log;
            std::atomic<int> saved { 0 };
            std::vector<std::thread> savers;
            for (int t = 0; t < threads; ++t)
                savers.emplace_back ([&, t]
                {
                    const auto file = folder.getChildFile ("saved " + juce::String (t));
                    for (int i = 0; i < savesEach; ++i)
                        saved += AtomicFile::tryReplaceWithData (file, "new", 3) ? 1 : 0;
                });
            for (auto& saver : savers)
                saver.join();
            const bool wrote = AtomicFile::tryReplaceWithData (target, "new", 3);
            const FolderLock now (folder, 0), waited (folder, FolderLock::waitForever);
            const int swept = AtomicFile::removeLeftovers (folder, [] (const juce::String& name) { return name == "Velquorin.settings"; },
                                                           future);
            return SyscallSteps::check (saved == (c.noLocksKept ? threads * savesEach : 0), "the saves from threads")
                && SyscallSteps::check (wrote == c.noLocksKept, "the save")
                && SyscallSteps::check (! now.held() && ! waited.held(), "no folder lock held")
                && SyscallSteps::check (now.heldWhereSupported() == c.noLocksKept && waited.heldWhereSupported() == c.noLocksKept,
                                        "a writer goes on without the folder lock")
                && SyscallSteps::check (swept == 0, "the sweep removes nothing")
                && SyscallSteps::check (log.count ("keeps no locks") == (c.noLocksKept ? 1 : 0), "one log line");
        }), SyscallSteps::Ended::finished);

        EXPECT_EQ (target.loadFileAsString(), c.noLocksKept ? "new" : "previous");
        EXPECT_EQ (leftover.loadFileAsString(), "left");
        juce::StringArray expected { ".Velquorin_temp0a1b2c3d.settings", "Velquorin.settings" };
        for (int t = 0; c.noLocksKept && t < threads; ++t)
            expected.add ("saved " + juce::String (t));
        expected.sort (false);
        EXPECT_EQ (namesInFolder(), expected);
        for (int t = 0; t < threads; ++t)
            folder.getChildFile ("saved " + juce::String (t)).deleteFile();
    }
}
