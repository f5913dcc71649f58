#pragma once

#include "common/FileDescriptor.h"

#include <juce_core/juce_core.h>

// A lock on a folder for as long as the object lives: flock on the folder itself, which the
// system drops when the process ends, however it ends. Instances of the app take turns through
// it (a loop session's save and another instance clearing unfinished saves, two starts reading
// the settings).
class FolderLock
{
public:
    // Waits as long as the holder keeps it.
    static constexpr int waitForever = -1;

    // Takes the lock, waiting at most waitMilliseconds (0: not at all) while another holds it.
    // No folder: nothing held. [any thread; may block up to the wait]
    FolderLock (const juce::File& folder, int waitMilliseconds);

    // Held, on a folder that was not removed before the lock was taken. What a pass asks before
    // it removes what no one holds: on a file system that keeps no locks nothing is held, so
    // such a pass removes nothing there. [the thread that made it]
    bool held() const;

    // Held, or on a file system that keeps no locks (refusedByFileSystem), where none can be:
    // what a writer asks before it goes on, as it would alone on such a file system.
    // [the thread that made it]
    bool heldWhereSupported() const;

    // Another held the lock for the whole wait.
    bool timedOut() const noexcept { return waitedOut; }

    // Takes the exclusive flock on fd, waiting at most waitMilliseconds (0: not at all) while
    // another holds it; flock itself has no time-out, so it is tried every 10 ms until the
    // deadline. False with errno set when it could not: EWOULDBLOCK when another held it for the
    // whole wait. [any thread; may block up to the wait]
    static bool lockWithin (int fd, int waitMilliseconds);

    // Whether a lock that failed with `error` was refused by the file system of `where`, which
    // keeps no locks (ENOLCK: an NFS server without a lock service; EOPNOTSUPP or ENOSYS: none
    // at all), rather than held by another or asked for wrongly. The first refusal of a run is
    // logged, once: what is written there goes without locks, and what runs cut off left there
    // stays. [any thread]
    static bool refusedByFileSystem (int error, const juce::File& where);

private:
    bool stillThere() const;

    FileDescriptor fd;
    bool waitedOut = false;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};
