#include "looper/TakeMend.h"

#include "common/ExclusiveFile.h"
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
constexpr int headerBytes = 4096;
constexpr int bytesPerFrame = 6;   // 24-bit stereo, what the app records
constexpr juce::uint64 riffLimit = 0xFFFFFFFFu;

// The header JUCE's WAV writer gives a 24-bit stereo take: 104 bytes in either form, so that a
// take passing 4 GiB switches to RF64 in place (the RIFF form's JUNK chunk is as long as the
// RF64 form's ds64 chunk and the extensible format's extra 24 bytes together).
//   RIFF form: "RIFF" size "WAVE" | "JUNK" 52, zeros | "fmt " 16, PCM | "data" size
//   RF64 form: "RF64" -1 "WAVE" | "ds64" 28: RIFF size, data size, 12 zeros
//              | "fmt " 40, WAVE_FORMAT_EXTENSIBLE with the PCM sub-format | "data" -1
constexpr int takeHeaderBytes = 104;

// KSDATAFORMAT_SUBTYPE_PCM, the sub-format of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk.
constexpr std::uint8_t pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

juce::uint16 read16 (const std::uint8_t* p) noexcept { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 read32 (const std::uint8_t* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
juce::uint64 read64 (const std::uint8_t* p) noexcept { return juce::ByteOrder::littleEndianInt64 (p); }

// What a take's header counts and where its size fields are.
struct Header
{
    bool rf64 = false;
    juce::int64 dataStart = 0;     // the first byte of audio
    juce::int64 dataSizeAt = 0;    // the data chunk's 32-bit size (RIFF form)
    juce::int64 ds64At = 0;        // the ds64 chunk's 64-bit RIFF size, then data size (RF64 form)
    juce::uint64 riffSize = 0;
    juce::uint64 dataSize = 0;
    double sampleRate = 0.0;

    // The RIFF size of a file whose data chunk, of this size, is its last chunk.
    juce::uint64 riffSizeFor (juce::uint64 data) const noexcept
    {
        return (juce::uint64) dataStart - 8 + data + (data & 1);
    }

    // The whole frames after the header of a file of this size; the RIFF form counts at most
    // 4 GiB.
    juce::uint64 wholeFramesIn (juce::int64 fileSize) const noexcept
    {
        auto held = (juce::uint64) juce::jmax<juce::int64> (0, fileSize - dataStart);
        if (! rf64)
            held = juce::jmin (held, riffLimit - (juce::uint64) (dataStart - 8));
        return held - held % bytesPerFrame;
    }
};

bool isChunk (const std::uint8_t* at, const char* id, juce::uint32 size) noexcept
{
    return std::memcmp (at, id, 4) == 0 && read32 (at + 4) == size;
}

bool allZero (const std::uint8_t* bytes, size_t size) noexcept
{
    return std::all_of (bytes, bytes + size, [] (std::uint8_t b) { return b == 0; });
}

// A "fmt " chunk's body as the writer fills it for a take: 24-bit stereo PCM, the byte rate
// and block size that follow, and in the extensible form the valid bits, no channel mask (JUCE
// writes none for stereo) and the PCM sub-format. The byte rate is compared in 64 bits: a rate
// of 2^31 or more times the frame size would wrap in 32 and match a foreign byte rate.
bool isTakeFormat (const std::uint8_t* fmt, bool extensible) noexcept
{
    const juce::uint64 rate = read32 (fmt + 4);
    if (read16 (fmt) != (extensible ? 0xFFFE : 1) || read16 (fmt + 2) != 2 || rate == 0
        || read32 (fmt + 8) != rate * bytesPerFrame || read16 (fmt + 12) != bytesPerFrame || read16 (fmt + 14) != 24)
        return false;
    return ! extensible
        || (read16 (fmt + 16) == 22 && read16 (fmt + 18) == 24 && read32 (fmt + 20) == 0
            && std::memcmp (fmt + 24, pcmSubFormat, 16) == 0);
}

// True only for the app's own take header in one of its two forms, chunk for chunk: a WAV of
// another program (other chunks, other sizes or order, another format) never is one, whatever
// follows its header.
bool parse (const std::uint8_t* bytes, int numBytes, Header& header)
{
    if (numBytes < takeHeaderBytes || std::memcmp (bytes + 8, "WAVE", 4) != 0 || std::memcmp (bytes + 96, "data", 4) != 0)
        return false;

    header.dataStart = takeHeaderBytes;
    if (std::memcmp (bytes, "RF64", 4) == 0)
    {
        if (read32 (bytes + 4) != riffLimit || ! isChunk (bytes + 12, "ds64", 28) || ! allZero (bytes + 36, 12)
            || ! isChunk (bytes + 48, "fmt ", 40) || ! isTakeFormat (bytes + 56, true) || read32 (bytes + 100) != riffLimit)
            return false;
        header.rf64 = true;
        header.ds64At = 20;
        header.riffSize = read64 (bytes + 20);
        header.dataSize = read64 (bytes + 28);
        header.sampleRate = read32 (bytes + 60);
        return true;
    }
    if (std::memcmp (bytes, "RIFF", 4) != 0 || ! isChunk (bytes + 12, "JUNK", 52) || ! allZero (bytes + 20, 52)
        || ! isChunk (bytes + 72, "fmt ", 16) || ! isTakeFormat (bytes + 80, false))
        return false;
    header.rf64 = false;
    header.dataSizeAt = 100;
    header.riffSize = read32 (bytes + 4);
    header.dataSize = read32 (bytes + 100);
    header.sampleRate = read32 (bytes + 84);
    return true;
}

// The data size first, then the RIFF size: a mend cut short leaves a RIFF size too small for
// the data, which the next start mends again (the reverse would look like chunks after the
// audio, which are never touched). 0, else the errno of the write that failed.
int writeSizes (int fd, const Header& header, juce::uint64 dataSize)
{
    const auto riffSize = header.riffSizeFor (dataSize);
    if (header.rf64)
    {
        const auto data = juce::ByteOrder::swapIfBigEndian (dataSize);
        const auto riff = juce::ByteOrder::swapIfBigEndian (riffSize);
        if (const int error = FileDescriptor::writeAllAt (fd, &data, 8, (off_t) header.ds64At + 8))
            return error;
        return FileDescriptor::writeAllAt (fd, &riff, 8, (off_t) header.ds64At);
    }
    const auto data = juce::ByteOrder::swapIfBigEndian ((juce::uint32) dataSize);
    const auto riff = juce::ByteOrder::swapIfBigEndian ((juce::uint32) riffSize);
    if (const int error = FileDescriptor::writeAllAt (fd, &data, 4, (off_t) header.dataSizeAt))
        return error;
    return FileDescriptor::writeAllAt (fd, &riff, 4, 4);
}

// Whether the file was last written after `moment`. The kernel may take a file's time from a
// clock that lags the real one by a tick, never one that runs ahead: a file written before the
// moment is never taken for one written after it (a take being written now, which is written
// every few milliseconds, carries a later time by the time the pass reaches it).
bool writtenAfter (const struct stat& info, const timespec& moment) noexcept
{
    return info.st_mtim.tv_sec != moment.tv_sec ? info.st_mtim.tv_sec > moment.tv_sec : info.st_mtim.tv_nsec > moment.tv_nsec;
}

using TakeMend::Outcome;

// A result's outcome and errno, the result returned.
TakeMend::Result& ended (TakeMend::Result& result, Outcome outcome, int error = 0) noexcept
{
    result.outcome = outcome;
    result.error = error;
    return result;
}

// Reads the first bytes of the file, as much of them as there are. False with errno set when
// the read failed.
bool readHead (int fd, std::uint8_t (&bytes)[headerBytes], int& numBytes)
{
    ssize_t n;
    do
        n = ::pread (fd, bytes, sizeof (bytes), 0);
    while (n < 0 && errno == EINTR);
    numBytes = (int) juce::jmax<ssize_t> (0, n);
    return n >= 0;
}

// Reads the header of the take open as fd, a file of fileSize bytes, into header, and what it
// counts and holds into result: false (notATake, unreadable) when it is not the app's take.
bool readTake (int fd, juce::int64 fileSize, Header& header, TakeMend::Result& result)
{
    std::uint8_t bytes[headerBytes];
    int numBytes = 0;
    if (! readHead (fd, bytes, numBytes))
    {
        ended (result, Outcome::unreadable, errno);
        return false;
    }
    if (! parse (bytes, numBytes, header))
    {
        ended (result, Outcome::notATake);
        return false;
    }
    result.sampleRate = header.sampleRate;
    result.countedBytes = (juce::int64) header.dataSize;
    result.dataBytes = (juce::int64) header.wholeFramesIn (fileSize);
    return true;
}

// Puts the header's sizes for dataBytes of audio on the disk.
TakeMend::Result& writeHeader (int fd, const Header& header, juce::uint64 dataBytes, TakeMend::Result& result)
{
    if (const int error = writeSizes (fd, header, dataBytes))
        return ended (result, Outcome::unwritable, error);
    if (::fdatasync (fd) != 0)
        return ended (result, Outcome::unwritable, errno);
    return ended (result, Outcome::mended);
}

// Whether a take of a header's length at most holds nothing but zero bytes: what is left of one
// cut off between its creation and its header's write (a power cut can leave a length whose
// bytes never came). False with errno set when the read failed.
bool isEmptyTake (int fd, bool& readFailed)
{
    std::uint8_t bytes[headerBytes];
    int numBytes = 0;
    readFailed = ! readHead (fd, bytes, numBytes);
    return ! readFailed && allZero (bytes, (size_t) numBytes);
}

// Sets the header of a take known to be cut off to what the file holds.
TakeMend::Result mendHeader (const juce::String& path, const timespec* passBegan)
{
    TakeMend::Result result;

    FileDescriptor in;
    struct stat opened {};
    switch (RegularFile::openNamed (in, path, O_RDONLY, opened))
    {
        case RegularFile::Opened::notRegular: return ended (result, Outcome::notRegular);
        case RegularFile::Opened::failed: return ended (result, Outcome::unreadable, errno);
        case RegularFile::Opened::regular: break;
    }
    if (passBegan != nullptr && writtenAfter (opened, *passBegan))
        return ended (result, Outcome::recording);
    if (opened.st_nlink > 1)
        return ended (result, Outcome::otherLinks);

    bool readFailed = false;
    if (opened.st_size <= takeHeaderBytes && isEmptyTake (in.get(), readFailed))
    {
        if (! RegularFile::stillNames (path, opened))
            return ended (result, Outcome::notRegular);   // another file was put in its place
        if (::unlink (path.toRawUTF8()) != 0)
            return ended (result, Outcome::unwritable, errno);
        return ended (result, Outcome::removedEmpty);
    }
    if (readFailed)
        return ended (result, Outcome::unreadable, errno);

    Header header;
    if (! readTake (in.get(), opened.st_size, header, result))
        return result;
    const auto held = (juce::uint64) result.dataBytes;

    // A RIFF size beyond the counted audio claims chunks after it, and a data size beyond the
    // file is a file cut short: neither is what a writer cut off leaves.
    if (header.riffSize > header.riffSizeFor (header.dataSize) || header.dataSize > held)
        return ended (result, Outcome::notATake);
    if (header.dataSize == held && header.riffSize == header.riffSizeFor (held))
        return ended (result, Outcome::alreadyRight);

    FileDescriptor out;
    struct stat reopened {};
    switch (RegularFile::openNamed (out, path, O_WRONLY, reopened))
    {
        case RegularFile::Opened::notRegular: return ended (result, Outcome::notRegular);
        case RegularFile::Opened::failed: return ended (result, Outcome::unwritable, errno);
        case RegularFile::Opened::regular: break;
    }
    if (! RegularFile::sameFile (opened, reopened))
        return ended (result, Outcome::notRegular);   // another file was put in its place since the read
    // Asked again of the descriptor written through: a link made since the read counts.
    if (reopened.st_nlink > 1)
        return ended (result, Outcome::otherLinks);
    // On the disk before the pass removes the take's mark, so a power cut now mends it again.
    return writeHeader (out.get(), header, held, result);
}
} // namespace

juce::File TakeMend::markOf (const juce::File& take) { return take.withFileExtension (".rec"); }
juce::File TakeMend::takeOf (const juce::File& mark) { return mark.withFileExtension (".wav"); }

TakeMend::Result TakeMend::fitHeader (int fd, juce::int64 giveBack)
{
    Result result;
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return ended (result, Outcome::unreadable, errno);
    Header header;
    if (! readTake (fd, info.st_size, header, result))
        return result;

    if (giveBack > 0)
    {
        const auto frames = (juce::uint64) (giveBack + bytesPerFrame - 1) / bytesPerFrame;
        const auto cut = juce::jmin ((juce::uint64) result.dataBytes, frames * bytesPerFrame);
        result.dataBytes -= (juce::int64) cut;
        if (::ftruncate (fd, (off_t) (header.dataStart + result.dataBytes)) != 0)
            return ended (result, Outcome::unwritable, errno);
    }
    return writeHeader (fd, header, (juce::uint64) result.dataBytes, result);
}

TakeMend::RecordingMark::RecordingMark (const juce::File& t)
    : take (t),
      // On a file system that keeps no locks the mark is made unlocked: still a mark, which
      // passes leave alone there, as they cannot lock it.
      fd (ExclusiveFile::createLocked (markOf (t).getFullPathName(), O_RDONLY, 0644))
{
}

TakeMend::RecordingMark& TakeMend::RecordingMark::operator= (RecordingMark&& other) noexcept
{
    if (this != &other)
    {
        end();
        take = std::move (other.take);
        fd = std::move (other.fd);
    }
    return *this;
}

void TakeMend::RecordingMark::end()
{
    if (! fd.isOpen())
        return;

    // A take whose bytes could not be put on the disk keeps its mark: the next start looks at
    // it again. One that is gone (removed while it recorded) has nothing to wait for.
    FileDescriptor file (::open (take.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const bool onDisk = file.isOpen() ? ::fdatasync (file.get()) == 0 : errno == ENOENT;
    const auto path = markOf (take).getFullPathName();
    struct stat info {};
    if (onDisk && ::fstat (fd.get(), &info) == 0 && RegularFile::stillNames (path, info))
        ::unlink (path.toRawUTF8());
    fd.reset();
}

void TakeMend::RecordingMark::abandon()
{
    const auto path = markOf (take).getFullPathName();
    struct stat info {};
    if (fd.isOpen() && ::fstat (fd.get(), &info) == 0 && RegularFile::stillNames (path, info))
        ::unlink (path.toRawUTF8());
    fd.reset();
}

TakeMend::Result TakeMend::mendFile (const juce::File& take, const timespec* passBegan)
{
    Result result;

    // The mark: an empty regular file (a file of that name with bytes in it is another
    // program's), which no writer holds.
    const auto markPath = markOf (take).getFullPathName();
    FileDescriptor mark;
    struct stat markInfo {};
    if (RegularFile::openNamed (mark, markPath, O_RDONLY, markInfo) != RegularFile::Opened::regular || markInfo.st_size != 0)
        return ended (result, Outcome::notMarked);
    if (::flock (mark.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? ended (result, Outcome::recording) : ended (result, Outcome::unreadable, errno);
    if (! RegularFile::stillNames (markPath, markInfo))
        return ended (result, Outcome::notMarked);   // its writer ended and removed it since it was opened

    // The mark stays for the next pass while the take is recorded and after a failed read or
    // write; a take dealt with, or one there is nothing to do for, needs it no more.
    result = mendHeader (take.getFullPathName(), passBegan);
    const auto again = result.outcome == Outcome::recording || result.outcome == Outcome::unreadable
                    || result.outcome == Outcome::unwritable;
    if (! again)
        ::unlink (markPath.toRawUTF8());
    return result;
}

int TakeMend::mendFolder (const juce::File& folder, const std::function<bool()>& shouldStop)
{
    if (! folder.isDirectory())
        return 0;

    timespec began {};
    ::clock_gettime (CLOCK_REALTIME, &began);
    int mended = 0;
    // Only the marks are visited: a folder of many takes closed whole costs a listing.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.rec", juce::File::findFiles))
    {
        if (shouldStop && shouldStop())
            break;
        const auto file = takeOf (entry.getFile());
        const auto result = mendFile (file, &began);
        const auto seconds = [&result] (juce::int64 bytes)
        {
            return juce::String ((double) bytes / bytesPerFrame / result.sampleRate, 2) + " s";
        };
        if (result.outcome == Outcome::mended && ++mended <= maxMendsLogged)
        {
            // Bytes as well as seconds: a mend of a few frames must not read as if nothing changed.
            juce::Logger::writeToLog ("Mended the take " + file.getFileName() + ": its header counted "
                                      + seconds (result.countedBytes) + " of audio (" + juce::String (result.countedBytes)
                                      + " bytes), the file holds " + seconds (result.dataBytes) + " ("
                                      + juce::String (result.dataBytes) + " bytes)");
        }
        else if (result.outcome == Outcome::notATake)
        {
            juce::Logger::writeToLog ("Left " + file.getFileName() + " as it is: a recording mark lay beside it, but it is not a take "
                                      "this app was cut off from. The mark was removed.");
        }
        else if (result.outcome == Outcome::removedEmpty)
        {
            juce::Logger::writeToLog ("Removed the empty take " + file.getFileName()
                                      + ": the app was cut off before its header reached the disk.");
        }
        else if (result.outcome == Outcome::unwritable)
        {
            juce::Logger::writeToLog ("Could not mend the take " + file.getFileName() + ": " + juce::String (std::strerror (result.error)));
        }
        else if (result.outcome == Outcome::otherLinks)
        {
            juce::Logger::writeToLog ("Did not mend the take " + file.getFileName() + ": the file has other names (hard links).");
        }
    }
    if (mended > maxMendsLogged)
        juce::Logger::writeToLog ("Mended " + juce::String (mended - maxMendsLogged) + " more takes in " + folder.getFullPathName() + ".");
    return mended;
}

TakeMend::FolderMend::FolderMend (const juce::File& f) : juce::Thread ("Velquorin take mend"), folder (f)
{
    startThread (juce::Thread::Priority::background);
}

TakeMend::FolderMend::~FolderMend()
{
    // A pass stops before its next file, and one file takes a header's read and write.
    stopThread (10000);
}

void TakeMend::FolderMend::run()
{
    count = mendFolder (folder, [this] { return threadShouldExit(); });
    done = true;
}
