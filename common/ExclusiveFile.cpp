/*
 * Creates files that must be new, and gathers writes to them. In Stream, written is the file
 * offset and buffer holds the bytes that follow it; data reaches the descriptor through
 * Stream::writeAll, which does nothing more after a first error. createLocked returns a bare
 * descriptor instead, and since it can lock only after creating, it checks the name again once the
 * lock is settled.
 */
#include "common/ExclusiveFile.h"

#include "common/FolderLock.h"
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ExclusiveFile::Stream::Stream (int descriptor) : fd (descriptor) { buffer.reserve (bufferSize); }

ExclusiveFile::Stream::~Stream()
{
    writeBuffered();
    ::close (fd);
}

bool ExclusiveFile::Stream::setPosition (juce::int64 position)
{
    // Buffered bytes belong at the old offset, so they must go out before the seek.
    if (! writeBuffered() || ::lseek (fd, (off_t) position, SEEK_SET) < 0)
        return false;
    written = position;
    return true;
}

bool ExclusiveFile::Stream::write (const void* data, size_t size)
{
    // With 65,000 bytes buffered, a write of 1,000 would pass 65,536 and empties the buffer first.
    // A write of 65,536 or more finds the buffer empty below, so going straight out keeps the
    // order.
    if (failure != 0 || (buffer.size() + size > bufferSize && ! writeBuffered()))
        return false;
    if (size >= bufferSize)
        return writeAll (static_cast<const char*> (data), size);
    const auto* bytes = static_cast<const char*> (data);
    buffer.insert (buffer.end(), bytes, bytes + size);
    return true;
}

bool ExclusiveFile::Stream::writeBuffered()
{
    const bool ok = writeAll (buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool ExclusiveFile::Stream::writeAll (const char* data, size_t size)
{
    if (failure == 0)
        failure = FileDescriptor::writeAll (fd, data, size);
    if (failure == 0)
        written += (juce::int64) size;
    return failure == 0;
}

bool ExclusiveFile::isTaken (const juce::File& file)
{
    struct stat info {};
    // An error other than ENOENT, such as a folder that may not be searched, counts as taken.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT;
}

std::unique_ptr<ExclusiveFile::Stream> ExclusiveFile::create (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Stream> (fd);
}

FileDescriptor ExclusiveFile::createLocked (const juce::String& path, int access, mode_t mode)
{
    const auto* name = path.toRawUTF8();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        FileDescriptor fd (::open (name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        struct stat made {};
        if (! fd.isOpen() || ::fstat (fd.get(), &made) != 0)
            return {};
        const bool locked = FolderLock::lockWithin (fd.get(), 1000);
        // Saved at once, because the calls below may overwrite errno.
        const int lockError = errno;
        if (! RegularFile::stillNames (path, made))
            continue;   // a pass removed it before it was locked
        if (locked || FolderLock::refusedByFileSystem (lockError, juce::File (path).getParentDirectory()))
            return fd;
        ::unlink (name);
        errno = lockError;
        return {};
    }
    errno = ENOENT;
    return {};
}
