#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

// An open file descriptor, closed when its owner goes, whichever way a function using it ends.
// -1 stands for none. [any thread]
class FileDescriptor
{
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor (FileDescriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = std::exchange (other.fd, -1);
        }
        return *this;
    }

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }

    // Writes all the bytes to fd, going on after a short write or a signal. 0 when every byte
    // went, else the errno of the write that failed (ENOSPC for one that moved nothing: a full
    // disk). [any thread]
    static int writeAll (int fd, const void* data, std::size_t size) noexcept { return writeFrom (fd, data, size, -1); }

    // The same at offset, leaving the file's position where it was (pwrite). [any thread]
    static int writeAllAt (int fd, const void* data, std::size_t size, off_t offset) noexcept
    {
        return offset < 0 ? EINVAL : writeFrom (fd, data, size, offset);
    }

    bool isOpen() const noexcept { return fd >= 0; }

    // Closes it now (a flock on it goes with it).
    void reset() noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

private:
    // At the file's position when offset is -1, else at offset.
    static int writeFrom (int fd, const void* data, std::size_t size, off_t offset) noexcept
    {
        for (const auto* bytes = static_cast<const char*> (data); size > 0;)
        {
            const auto n = offset < 0 ? ::write (fd, bytes, size) : ::pwrite (fd, bytes, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : ENOSPC;
            bytes += n;
            size -= (std::size_t) n;
            if (offset >= 0)
                offset += n;
        }
        return 0;
    }

    int fd = -1;
};
