#include "common/AtomicFile.h"
#include "common/FileDescriptor.h"

#include "tests/common/FileSizeLimit.h"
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

#include <cerrno>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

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
// says it failed. (The framework's fallback deleted the target and copied the new file over it:
// a kill during the copy left it cut, a copy that failed too left nothing.)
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

// Leftovers of a save cut off are removed: regular files of this code's temporary names (and of
// the names JUCE's TemporaryFile gave, which older versions left) that no writer holds. Another
// program's files, names of another form, files held by a running writer, links, folders and
// FIFOs stay, and a FIFO is never opened.
TEST_F (AtomicFileTest, LeftoversOfASaveCutOffAreRemovedAndNothingElse)
{
    const auto settings = folder.getChildFile ("Velquorin.settings");
    struct Entry
    {
        const char* name;
        char kind;          // 'f' a file, 'l' a file held locked by a writer, 'p' a FIFO, 'd' a folder, 's' a link
        bool ofSettings;    // removed by the sweep of the settings' own leftovers (and its kept copies')
        bool anyTarget;     // removed by the sweep of a folder of the app's own
    };
    const Entry entries[] = {
        { ".Velquorin_temp0a1b2c3d.settings", 'f', true, true },
        { ".Velquorin.settings_temp0a1b2c3d.damaged-20261218-101010", 'f', true, true },   // a kept copy's
        { ".Velquorin_tempdeadbeef.settings", 'f', true, true },
        { ".Velquorin_temp5f2.settings", 'f', true, true },                 // JUCE's fewer digits
        { ".Velquorin_temp5f22.settings", 'l', false, false },              // being written now
        { ".Velquorin_temp0a1b2c3e.settings", 'p', false, false },
        { ".Velquorin_temp0a1b2c3f.settings", 'd', false, false },
        { ".Velquorin_temp0a1b2c40.settings", 's', false, false },
        { ".Other_temp0a1b2c3d.settings", 'f', false, true },               // another program's
        { ".Velquorin_temp0a1b2c3d.xml", 'f', false, true },
        { ".take 1_temp12345678.mid", 'f', false, true },
        { ".take 1_temp12345678", 'f', false, true },
        { "Velquorin.settings", 'f', false, false },
        { "Velquorin_temp12345678.settings", 'f', false, false },           // not hidden
        { ".Velquorin_temp.settings", 'f', false, false },                  // no digits
        { ".Velquorin_tempxyz.settings", 'f', false, false },
        { ".Velquorin_temp1234-old.settings", 'f', false, false },
        { ".Velquorin.start-1-2-3", 'f', false, false },
    };

    const auto make = [this] (const Entry& e, std::vector<FileDescriptor>& held)
    {
        const auto file = folder.getChildFile (e.name);
        const auto path = file.getFullPathName().toRawUTF8();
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
        }
    };

    for (const bool anyTarget : { false, true })
    {
        SCOPED_TRACE (anyTarget ? "any target" : "the settings alone");
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        std::vector<FileDescriptor> held;
        for (const auto& e : entries)
            make (e, held);

        const int removed = anyTarget ? AtomicFile::removeLeftovers (folder)
                                      : AtomicFile::removeLeftovers (folder, settings.getFileName());
        int expected = 0;
        for (const auto& e : entries)
        {
            const bool gone = anyTarget ? e.anyTarget : e.ofSettings;
            expected += gone ? 1 : 0;
            struct stat info {};
            EXPECT_EQ (::lstat (folder.getChildFile (e.name).getFullPathName().toRawUTF8(), &info) != 0, gone) << e.name;
        }
        EXPECT_EQ (removed, expected);
    }
}

// A sweep running while a save is under way never removes its temporary file, however often the
// two meet: the save's file is locked before it is written.
TEST_F (AtomicFileTest, ASweepNeverRemovesASaveUnderWay)
{
    const auto target = folder.getChildFile ("Velquorin.settings");
    std::atomic<bool> stop { false };
    std::thread sweeper ([&]
    {
        while (! stop.load())
            AtomicFile::removeLeftovers (folder, target.getFileName());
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
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Velquorin.settings" }));
}
