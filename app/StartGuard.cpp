#include "app/StartGuard.h"

#include "common/ExclusiveFile.h"
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace
{
// Whether no process holds the marker locked. With `remove`, such a marker is removed while
// this process holds it, so that a start reusing its name is never the one removed. Only a
// regular file is a marker; anything else of the name is left alone and never opened (opening a
// device node can do what its driver does on open). A marker whose lock the file system refuses
// counts as held: nothing tells it from a running instance's.
bool unheld (const juce::File& marker, bool remove)
{
    const auto path = marker.getFullPathName();
    FileDescriptor fd;
    struct stat opened {};
    if (RegularFile::openNamed (fd, path, O_RDONLY, opened) != RegularFile::Opened::regular)
        return false;
    const bool free = ::flock (fd.get(), LOCK_EX | LOCK_NB) == 0;
    // Removed only while the name still leads to the file locked here.
    if (free && remove && RegularFile::stillNames (path, opened))
        ::unlink (path.toRawUTF8());
    return free;
}

// The files named with prefix in the folder, listed as they are reached (a count may stop
// early).
juce::RangedDirectoryIterator markersIn (const juce::File& folder, const char* prefix = StartGuard::markerPrefix)
{
    return juce::RangedDirectoryIterator (folder, false, juce::String (prefix) + "*", juce::File::findFiles);
}
} // namespace

StartGuard::StartGuard (const juce::File& markerFolder) : folder (markerFolder)
{
    // Counted up to what the decision needs: a folder holding many markers costs no more.
    for (const auto& m : markersIn (folder))
        if (unheld (m.getFile(), false) && ++unfinished == unfinishedToSetAside)
            break;

    // This start's marker is made and locked under a name no count reads, then renamed: no other
    // start ever sees it unlocked.
    folder.createDirectory();
    static std::atomic<int> made { 0 };
    const auto id = juce::String ((int) ::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (made++);
    const auto making = folder.getChildFile (makingPrefix + id);
    const auto named = folder.getChildFile (markerPrefix + id);
    descriptor = ExclusiveFile::createLocked (making.getFullPathName(), O_RDWR, 0644);
    if (descriptor.isOpen() && ::rename (making.getFullPathName().toRawUTF8(), named.getFullPathName().toRawUTF8()) == 0)
    {
        marker = named;
        marked = true;
        return;
    }
    if (descriptor.isOpen())
        ::unlink (making.getFullPathName().toRawUTF8());
    descriptor.reset();
    unfinished = 0;
}

void StartGuard::windowAppeared()
{
    removeOwnMarker();
    // A start killed between making its marker and renaming it left the file under its first
    // name. One being made now is locked by its maker, or, removed here before that lock, made
    // again by it (ExclusiveFile::createLocked).
    for (const auto* prefix : { markerPrefix, makingPrefix })
        for (const auto& m : markersIn (folder, prefix))
            unheld (m.getFile(), true);
    unfinished = 0;
}

void StartGuard::removeOwnMarker()
{
    if (descriptor.isOpen())
    {
        ::unlink (marker.getFullPathName().toRawUTF8());
        descriptor.reset();
    }
}
