#include "common/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

FolderLock::FolderLock (const juce::File& folder, int waitMilliseconds)
    : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (! fd.isOpen())
        return;

    if (waitMilliseconds == waitForever)
    {
        if (::flock (fd.get(), LOCK_EX) != 0)
            fd.reset();
        return;
    }

    // A bounded wait: flock itself has no time-out, so it is tried every 10 ms until the deadline.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMilliseconds);
    for (;;)
    {
        if (::flock (fd.get(), LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
        {
            waitedOut = true;
            break;
        }
        juce::Thread::sleep (10);
    }
    fd.reset();
}

bool FolderLock::held() const
{
    struct stat info {};
    return fd.isOpen() && ::fstat (fd.get(), &info) == 0 && info.st_nlink > 0;
}
