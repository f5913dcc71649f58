/*
 * Locks a folder through flock on a descriptor of it. The constructor ends in one of three states:
 * locked, refused by the file system with the descriptor kept open, or closed with nothing held.
 * held and heldWhereSupported differ only in how they take a refusal, and both look at the folder
 * afresh on each call.
 */
#include "common/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

FolderLock::FolderLock (const juce::File& folder, int waitMilliseconds)
    : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (! fd.isOpen())
        return;

    const bool locked = waitMilliseconds == waitForever ? ::flock (fd.get(), LOCK_EX) == 0
                                                        : lockWithin (fd.get(), waitMilliseconds);
    if (locked)
        return;
    const int error = errno;
    // Kept open: heldWhereSupported() still asks whether the folder is there.
    refused = refusedByFileSystem (error, folder);
    if (refused)
        return;
    waitedOut = error == EWOULDBLOCK;
    fd.reset();
}

bool FolderLock::lockWithin (int fd, int waitMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMilliseconds);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // The signed difference survives the wrap of the 32-bit counter: with deadline 5 and the
        // counter at 4294967290 it is -11, so the wait goes on.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
        {
            // The last try may have ended in EINTR; callers are told of a time-out either way.
            errno = EWOULDBLOCK;
            return false;
        }
        juce::Thread::sleep (10);
    }
}

bool FolderLock::refusedByFileSystem (int error, const juce::File& where)
{
    // EOPNOTSUPP and ENOTSUP are one number on Linux, two elsewhere. EINVAL (a descriptor that
    // cannot be locked, a wrong operation) is a fault of the call, not of the file system.
    if (error != ENOLCK && error != EOPNOTSUPP && error != ENOTSUP && error != ENOSYS)
        return false;
    static std::atomic<bool> told { false };
    // exchange shows false to one thread alone, so threads arriving together still log once.
    if (! told.exchange (true))
        juce::Logger::writeToLog ("The file system of " + where.getFullPathName() + " keeps no locks ("
                                  + juce::String (std::strerror (error)) + "): files are written there without them, and "
                                  "what an earlier run left unfinished there is left as it is.");
    return true;
}

bool FolderLock::stillThere() const
{
    struct stat info {};
    // An open descriptor outlives its folder's removal; a link count of 0 shows the folder is
    // gone.
    return fd.isOpen() && ::fstat (fd.get(), &info) == 0 && info.st_nlink > 0;
}

bool FolderLock::held() const
{
    return ! refused && stillThere();
}

bool FolderLock::heldWhereSupported() const
{
    return stillThere();
}
