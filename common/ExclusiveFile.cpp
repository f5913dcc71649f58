#include "common/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace
{
// An output stream over a descriptor of its own, which it closes. The WAV writer writes its
// header a few bytes at a time and seeks back to it at the end: writes are gathered in a buffer.
class DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (int descriptor) : fd (descriptor) { buffer.reserve (bufferSize); }

    ~DescriptorStream() override
    {
        writeBuffered();
        ::close (fd);
    }

    void flush() override { writeBuffered(); }

    bool setPosition (juce::int64 position) override
    {
        if (! writeBuffered() || ::lseek (fd, (off_t) position, SEEK_SET) < 0)
            return false;
        written = position;
        return true;
    }

    juce::int64 getPosition() override { return written + (juce::int64) buffer.size(); }

    bool write (const void* data, size_t size) override
    {
        if (failed || (buffer.size() + size > bufferSize && ! writeBuffered()))
            return false;
        if (size >= bufferSize)
            return writeAll (static_cast<const char*> (data), size);
        const auto* bytes = static_cast<const char*> (data);
        buffer.insert (buffer.end(), bytes, bytes + size);
        return true;
    }

private:
    static constexpr size_t bufferSize = 65536;

    bool writeBuffered()
    {
        const bool ok = writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }

    bool writeAll (const char* data, size_t size)
    {
        while (size > 0 && ! failed)
        {
            const auto n = ::write (fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = true;
                break;
            }
            data += n;
            size -= (size_t) n;
            written += n;
        }
        return ! failed;
    }

    int fd;
    std::vector<char> buffer;
    juce::int64 written = 0;
    bool failed = false;
};
} // namespace

bool ExclusiveFile::isTaken (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT;
}

std::unique_ptr<juce::OutputStream> ExclusiveFile::create (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DescriptorStream> (fd);
}
