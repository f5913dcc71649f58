#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    const FileDescriptor d (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (! d.isOpen())
        return Problem::unreadable;
    if (::fstat (d.get(), &info) != 0)
        return Problem::unreadable;
    if (! S_ISREG (info.st_mode))
        return Problem::notRegular;
    if (info.st_size > maxBytes)
        return Problem::tooLarge;

    // The file may still grow while it is read: never take more than the cap allows. The block
    // starts one byte larger than the file, so a file that stays as it is takes one allocation
    // and no copy (a block grown by pieces is copied at each step).
    juce::MemoryBlock bytes ((size_t) info.st_size + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.getSize())
            bytes.setSize ((size_t) std::min<juce::int64> (maxBytes + 1, 2 * (juce::int64) filled));
        const auto n = ::read (d.get(), static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return Problem::unreadable;
        }
        if (n == 0)
            break;
        filled += (size_t) n;
        if ((juce::int64) filled > maxBytes)
            return Problem::tooLarge;
    }
    bytes.setSize (filled);
    out = std::move (bytes);
    return Problem::none;
}

bool RegularFile::sameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool RegularFile::stillNames (const juce::String& path, const struct stat& info) noexcept
{
    return stillNamesAt (AT_FDCWD, path.toRawUTF8(), info);
}

bool RegularFile::stillNamesAt (int folder, const char* name, const struct stat& info) noexcept
{
    struct stat named {};
    return ::fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (named, info);
}

RegularFile::Opened RegularFile::openNamed (FileDescriptor& descriptor, const juce::String& path, int access, struct stat& info)
{
    if (path.isEmpty())
        return Opened::notRegular;
    return openNamedAt (descriptor, AT_FDCWD, path.toRawUTF8(), access, info);
}

RegularFile::Opened RegularFile::openNamedAt (FileDescriptor& descriptor, int folder, const char* name, int access, struct stat& info)
{
    struct stat named {};
    if (::fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode))
        return Opened::notRegular;
    descriptor = FileDescriptor (::openat (folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (! descriptor.isOpen() || ::fstat (descriptor.get(), &info) != 0)
        return Opened::failed;
    return S_ISREG (info.st_mode) && sameFile (named, info) ? Opened::regular : Opened::notRegular;
}
