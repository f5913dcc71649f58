#pragma once

#include "common/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <memory>
#include <vector>

// New files the program names itself (takes) in folders other people may share. juce::File::exists
// follows links, so a link pointing nowhere looks free, and juce::FileOutputStream then writes
// through it, wherever it points. Here a name counts as taken by any entry of the folder, and a
// new file is created in one step that never follows a link.
namespace ExclusiveFile
{
// True when anything at all has this name in its folder: a file, a folder, a link (even one that
// points nowhere), a FIFO; also when that cannot be told. [any thread; does I/O]
bool isTaken (const juce::File& file);

// An output stream over a descriptor of its own, which it closes. The WAV writer writes its
// header a few bytes at a time and seeks back to it at the end: writes are gathered in a buffer.
// A write the system refuses (a full disk, a file-size limit, an I/O error) fails it and every
// later one, and error() says why; what reached the file before stays. [the thread that writes
// it, one at a time]
class Stream final : public juce::OutputStream
{
public:
    explicit Stream (int descriptor);
    ~Stream() override;

    void flush() override { writeBuffered(); }
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return written + (juce::int64) buffer.size(); }
    bool write (const void* data, size_t size) override;

    // The errno of the first write refused; 0 while every write went through.
    int error() const noexcept { return failure; }

    // The file, open for reading and writing, for a caller that mends what a refused write left.
    int descriptor() const noexcept { return fd; }

private:
    static constexpr size_t bufferSize = 65536;

    bool writeBuffered();
    bool writeAll (const char* data, size_t size);

    int fd;
    std::vector<char> buffer;
    juce::int64 written = 0;
    int failure = 0;
};

// A stream writing a new, empty regular file of that name (created with O_CREAT | O_EXCL, mode
// 0644 less the umask), buffered and seekable; nullptr when anything has that name already or
// the file cannot be created. [any thread; the stream is used by one thread at a time]
std::unique_ptr<Stream> create (const juce::File& file);

// A new, empty regular file at path (O_CREAT | O_EXCL, never through a link, mode less the
// umask), open with `access`, locked (flock) and still named by path: the form of the files
// that a sweep or a mend of another start may come upon (temporary files, recording marks,
// start markers). Such a pass takes a file's lock before it removes the file, so it can come
// upon the new file only before the lock here: a lock it holds is waited for up to a second, and
// a file it removed meanwhile is made again. On a file system that keeps no locks
// (FolderLock::refusedByFileSystem) the file is made unlocked: there no pass can lock, so none
// removes it. Closed when the file could not be made, with errno (EEXIST when anything had the
// name already); a file made but held by another for the whole second is removed again
// (EWOULDBLOCK). [any thread; does I/O; may wait up to a second]
FileDescriptor createLocked (const juce::String& path, int access, mode_t mode);
} // namespace ExclusiveFile
