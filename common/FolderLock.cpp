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

    if (lockWithin (fd.get(), waitMilliseconds))
        return;
    waitedOut = errno == EWOULDBLOCK;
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
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
        {
            errno = EWOULDBLOCK;
            return false;
        }
        juce::Thread::sleep (10);
    }
}

bool FolderLock::held() const
{
    struct stat info {};
    return fd.isOpen() && ::fstat (fd.get(), &info) == 0 && info.st_nlink > 0;
}
