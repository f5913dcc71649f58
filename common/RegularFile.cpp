#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Closes the descriptor when the read is over, whichever way it ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

bool RegularFile::isRegular (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFile::Problem RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    const auto path = file.getFullPathName();
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return Problem::missing;
    if (! S_ISREG (info.st_mode))
        return Problem::notRegular;

    // Non-blocking, so that a FIFO put in the file's place after the check cannot hold the open.
    Descriptor d;
    d.fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0)
        return Problem::unreadable;
    if (::fstat (d.fd, &info) != 0)
        return Problem::unreadable;
    if (! S_ISREG (info.st_mode))
        return Problem::notRegular;
    if (info.st_size > maxBytes)
        return Problem::tooLarge;

    // The file may still grow while it is read: never take more than the cap allows.
    juce::MemoryBlock bytes;
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (d.fd, buffer, sizeof (buffer));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return Problem::unreadable;
        }
        if (n == 0)
            break;
        if ((juce::int64) bytes.getSize() + n > maxBytes)
            return Problem::tooLarge;
        bytes.append (buffer, (size_t) n);
    }
    out = std::move (bytes);
    return Problem::none;
}
