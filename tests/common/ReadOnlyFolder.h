#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// While it lives, nothing can be made, removed or renamed in the folder, by root too: the folder
// carries the immutable attribute (FS_IOC_SETFLAGS, as chattr +i sets it). Tests run as root, for
// whom a folder's mode is no barrier; this stands in for a folder another user owns.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folder)
        : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        active = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0 && setFlags (flags | FS_IMMUTABLE_FL);
    }

    ~ReadOnlyFolder()
    {
        int flags = 0;
        if (active && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            setFlags (flags & ~FS_IMMUTABLE_FL);
        if (fd >= 0)
            ::close (fd);
    }

    // Whether the file system took the attribute (some, such as older tmpfs, have none).
    bool isActive() const noexcept { return active; }

private:
    bool setFlags (int flags) const { return ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0; }

    int fd;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFolder)
};
