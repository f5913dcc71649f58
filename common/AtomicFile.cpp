#include "common/AtomicFile.h"

#include "common/FileNames.h"
#include "common/RegularFile.h"

namespace
{
// Moving the temporary file into place would delete an empty folder of the target's name.
bool mayReplace (const juce::File& target)
{
    if (target.isDirectory())
        return false;
    target.getParentDirectory().createDirectory();
    return true;
}

// The hidden temporary file beside the target. JUCE's own name for it is "." + the target's name
// + "_temp" + eight hex digits, 14 bytes more than the target's: a target whose name fits the
// file system with less room than that (a take named after a long session) could not be written
// at all. Here the target's name part is shortened instead, so every target that fits gets a
// temporary file that fits.
juce::File temporaryFileFor (const juce::File& target)
{
    const auto extension = target.getFileExtension();
    constexpr int added = 1 + 5 + 8 + 4;   // ".", "_temp", the hex digits, a number if taken
    const auto stem = FileNames::fitBytes (target.getFileNameWithoutExtension(),
                                           FileNames::maxNameBytes - added - (int) extension.getNumBytesAsUTF8());
    return target.getParentDirectory().getNonexistentChildFile (
        "." + stem + "_temp" + juce::String::toHexString (juce::Random().nextInt()), extension, false);
}

bool failed (const juce::File& target)
{
    // The caller tells the user in one sentence; the log keeps which file it was.
    juce::Logger::writeToLog ("Could not write " + target.getFullPathName());
    return false;
}

bool writeThroughTemporary (const juce::File& target, const void* data, size_t numBytes)
{
    if (! mayReplace (target))
        return false;
    juce::TemporaryFile temp (target, temporaryFileFor (target));
    {
        juce::FileOutputStream out (temp.getFile(), 32768);
        if (! out.openedOk() || ! out.write (data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // FileOutputStream does not report a short write on flush: compare the size on disk.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

bool AtomicFile::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes) || failed (target);
}

bool AtomicFile::tryReplaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes);
}

bool AtomicFile::replaceWithCopyOf (const juce::File& target, const juce::File& source)
{
    if (! RegularFile::isRegular (source) || ! mayReplace (target))
        return failed (target);
    juce::TemporaryFile temp (target, temporaryFileFor (target));
    const bool copied = source.copyFileTo (temp.getFile()) && temp.getFile().getSize() == source.getSize()
                     && temp.overwriteTargetFileWithTemporary();
    return copied || failed (target);
}
