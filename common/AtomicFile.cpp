#include "common/AtomicFile.h"

#include "common/ExclusiveFile.h"
#include "common/FileDescriptor.h"
#include "common/FileNames.h"
#include "common/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace
{
constexpr char temporaryMark[] = "_temp";
constexpr int markLength = (int) sizeof (temporaryMark) - 1;
constexpr int hexDigits = 8;

// The stem a target's temporary files carry. The temporary name is 14 bytes longer than the
// target's ("." + "_temp" + the digits): a target whose name fits the file system with less room
// than that (a take named after a long session) could not be written at all. Here the target's
// name part is shortened instead, so every target that fits gets a temporary file that fits.
juce::String temporaryStemOf (const juce::File& target)
{
    constexpr int added = 1 + markLength + hexDigits;
    return FileNames::fitBytes (target.getFileNameWithoutExtension(),
                                FileNames::maxNameBytes - added - (int) target.getFileExtension().getNumBytesAsUTF8());
}

juce::File temporaryFileFor (const juce::File& target)
{
    // arc4random, not juce::Random's shared generator: saves run on several threads at once (the
    // settings on the message thread, a take's MIDI on its writer's), and that generator is one
    // unguarded state. toHexString writes lower-case digits, as targetOfTemporaryName expects.
    const auto digits = juce::String::toHexString ((juce::int64) ::arc4random()).paddedLeft ('0', hexDigits);
    return target.getSiblingFile ("." + temporaryStemOf (target) + temporaryMark + digits + target.getFileExtension());
}

bool failed (const juce::File& target)
{
    // The caller tells the user in one sentence; the log keeps which file it was.
    juce::Logger::writeToLog ("Could not write " + target.getFullPathName());
    return false;
}

// Makes the temporary file, locked, under a new random name when the first is taken.
FileDescriptor createTemporary (const juce::File& target, juce::File& temp)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        temp = temporaryFileFor (target);
        auto fd = ExclusiveFile::createLocked (temp.getFullPathName(), O_WRONLY, 0666);
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    return {};
}

// The previous file's permission bits and owner go to the new one: a file the player made
// private (it holds their place) stays private. A new target takes 0666 less the umask.
void keepModeOf (const juce::File& target, int fd)
{
    struct stat previous {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &previous) != 0 || ! S_ISREG (previous.st_mode))
        return;
    // Only root may give a file away: elsewhere the new file stays the writer's own.
    struct stat now {};
    if (::fstat (fd, &now) == 0 && (now.st_uid != previous.st_uid || now.st_gid != previous.st_gid))
        juce::ignoreUnused (::fchown (fd, previous.st_uid, previous.st_gid));
    ::fchmod (fd, previous.st_mode & 07777);
}

// Syncs the folder, so that the rename survives a power cut. A file system that cannot sync a
// folder (EINVAL) commits renames by itself.
bool syncFolderOf (const juce::File& target)
{
    const FileDescriptor folder (::open (target.getParentDirectory().getFullPathName().toRawUTF8(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.isOpen() && (::fsync (folder.get()) == 0 || errno == EINVAL);
}

// Writes the temporary file with `fill`, then puts it in place by rename alone.
// The new file takes the mode and owner of modeFrom (the target, unless it is to take another's).
bool replaceThroughTemporary (const juce::File& target, const std::function<bool (int fd)>& fill,
                              const juce::File& modeFrom)
{
    // Renaming over an empty folder of the target's name would remove it.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::File temp;
    const auto fd = createTemporary (target, temp);
    if (! fd.isOpen())
        return false;
    const auto tempPath = temp.getFullPathName();
    keepModeOf (modeFrom, fd.get());
    if (fill (fd.get()) && ::fsync (fd.get()) == 0
        && ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return syncFolderOf (target);

    ::unlink (tempPath.toRawUTF8());
    return false;
}

bool writeThroughTemporary (const juce::File& target, const void* data, size_t numBytes, const juce::File& modeFrom)
{
    return replaceThroughTemporary (target, [data, numBytes] (int fd)
    {
        return FileDescriptor::writeAll (fd, data, numBytes) == 0;
    }, modeFrom);
}

} // namespace

bool AtomicFile::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, target) || failed (target);
}

bool AtomicFile::tryReplaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, target);
}

bool AtomicFile::tryReplaceWithDataLike (const juce::File& target, const juce::File& model, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, model);
}

bool AtomicFile::replaceWithCopyOf (const juce::File& target, const juce::File& source)
{
    FileDescriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (! in.isOpen() || ::fstat (in.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return failed (target);

    const bool copied = replaceThroughTemporary (target, [&in, &info] (int fd)
    {
        juce::HeapBlock<char> buffer (1 << 16);
        off_t total = 0;
        for (;;)
        {
            const auto n = ::read (in.get(), buffer.get(), 1 << 16);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return total == info.st_size;   // a source that changed while it was read is not copied
            if (FileDescriptor::writeAll (fd, buffer.get(), (size_t) n) != 0)
                return false;
            total += n;
        }
    }, target);
    return copied || failed (target);
}

juce::String AtomicFile::targetOfTemporaryName (const juce::String& name)
{
    const auto extension = name.lastIndexOfChar ('.');
    const auto digits = extension - hexDigits;
    const auto mark = digits - markLength;
    // Hidden, a stem of one character at least, the mark, the digits, an extension.
    if (! name.startsWithChar ('.') || mark < 2 || name.substring (mark, digits) != temporaryMark)
        return {};
    for (int i = digits; i < extension; ++i)
        if (const auto c = name[i]; (c < '0' || c > '9') && (c < 'a' || c > 'f'))
            return {};
    return name.substring (1, mark) + name.substring (extension);
}

namespace
{
bool earlier (const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Removes the entry `name` of the folder open as `folder` when it is a leftover: a regular file
// of this user with no other name, changed (its bytes or anything about it) before
// changedBefore, that no writer holds locked. It is removed while it is held here and its name
// still leads to it.
bool removeLeftover (int folder, const char* name, const timespec& changedBefore)
{
    FileDescriptor fd;
    struct stat info {};
    if (RegularFile::openNamedAt (fd, folder, name, O_RDONLY, info) != RegularFile::Opened::regular
        || info.st_uid != ::geteuid() || info.st_nlink != 1
        || ! earlier (info.st_mtim, changedBefore) || ! earlier (info.st_ctim, changedBefore)
        || ::flock (fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    return RegularFile::stillNamesAt (folder, name, info) && ::unlinkat (folder, name, 0) == 0;
}
} // namespace

int AtomicFile::removeLeftovers (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnTarget,
                                 const timespec& changedBefore)
{
    // Listed and removed through the folder opened once, never through a link: a folder put in
    // its place during the sweep is not reached either.
    const int opened = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return 0;
    const std::unique_ptr<DIR, int (*) (DIR*)> listing (::fdopendir (opened), &::closedir);
    if (listing == nullptr)
    {
        ::close (opened);
        return 0;
    }

    int removed = 0;
    while (const auto* entry = ::readdir (listing.get()))
    {
        const auto target = targetOfTemporaryName (juce::String::fromUTF8 (entry->d_name));
        if (target.isNotEmpty() && isOwnTarget (target) && removeLeftover (::dirfd (listing.get()), entry->d_name, changedBefore))
            ++removed;
    }
    return removed;
}
