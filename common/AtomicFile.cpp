#include "common/AtomicFile.h"

namespace
{
bool writeThroughTemporary (const juce::File& target, const void* data, size_t numBytes)
{
    // Moving the temporary file into place would delete an empty folder of that name.
    if (target.isDirectory())
        return false;
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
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
    if (writeThroughTemporary (target, data, numBytes))
        return true;

    // The caller tells the user in one sentence; the log keeps which file it was.
    juce::Logger::writeToLog ("Could not write " + target.getFullPathName());
    return false;
}
