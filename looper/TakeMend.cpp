#include "looper/TakeMend.h"

#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
constexpr int headerBytes = 4096;
constexpr int bytesPerFrame = 6;   // 24-bit stereo, what the app records
constexpr juce::uint64 riffLimit = 0xFFFFFFFFu;

// KSDATAFORMAT_SUBTYPE_PCM, the sub-format of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk (the form
// JUCE writes once a take passes 4 GiB and becomes RF64).
constexpr std::uint8_t pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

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
};

bool isTakeFormat (const std::uint8_t* fmt, juce::uint32 size) noexcept
{
    if (size < 16)
        return false;
    const auto tag = juce::ByteOrder::littleEndianShort (fmt);
    const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 40 && std::memcmp (fmt + 24, pcmSubFormat, 16) == 0);
    return pcm && juce::ByteOrder::littleEndianShort (fmt + 2) == 2 && read32 (fmt + 4) > 0
        && juce::ByteOrder::littleEndianShort (fmt + 12) == bytesPerFrame && juce::ByteOrder::littleEndianShort (fmt + 14) == 24;
}

// Walks the chunks before the audio: "ds64" (first, in the RF64 form), "fmt " and any other
// (JUCE's writer pads the RIFF form with a JUNK chunk) up to "data". False for anything but a
// 24-bit stereo PCM WAV whose audio starts within the bytes read.
bool parse (const std::uint8_t* bytes, int numBytes, Header& header)
{
    if (numBytes < 12 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;
    header.rf64 = std::memcmp (bytes, "RF64", 4) == 0;
    if (! header.rf64 && std::memcmp (bytes, "RIFF", 4) != 0)
        return false;
    header.riffSize = read32 (bytes + 4);

    bool haveFormat = false, haveDs64 = false;
    for (juce::int64 pos = 12; pos + 8 <= numBytes;)
    {
        const auto* chunk = bytes + pos;
        const auto size = read32 (chunk + 4);
        if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat || header.rf64 != haveDs64)
                return false;
            header.dataStart = pos + 8;
            header.dataSizeAt = pos + 4;
            if (! header.rf64)
                header.dataSize = size;
            return true;
        }
        if (pos + 8 + (juce::int64) size > numBytes)
            return false;   // a chunk before the audio that does not fit the header read
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (! isTakeFormat (chunk + 8, size))
                return false;
            header.sampleRate = read32 (chunk + 12);
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "ds64", 4) == 0 && header.rf64 && pos == 12 && size >= 28)
        {
            header.ds64At = pos + 8;
            header.riffSize = read64 (chunk + 8);
            header.dataSize = read64 (chunk + 16);
            haveDs64 = true;
        }
        pos += 8 + (juce::int64) size + (size & 1);
    }
    return false;
}

bool writeAll (int fd, juce::int64 offset, const void* data, size_t size)
{
    for (const auto* p = static_cast<const char*> (data); size > 0;)
    {
        const auto n = ::pwrite (fd, p, size, (off_t) offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= (size_t) n;
    }
    return true;
}

// The data size first, then the RIFF size: a mend cut short leaves a RIFF size too small for
// the data, which the next start mends again (the reverse would look like chunks after the
// audio, which are never touched).
bool writeSizes (int fd, const Header& header, juce::uint64 dataSize)
{
    const auto riffSize = header.riffSizeFor (dataSize);
    if (header.rf64)
    {
        const auto data = juce::ByteOrder::swapIfBigEndian (dataSize);
        const auto riff = juce::ByteOrder::swapIfBigEndian (riffSize);
        return writeAll (fd, header.ds64At + 8, &data, 8) && writeAll (fd, header.ds64At, &riff, 8);
    }
    const auto data = juce::ByteOrder::swapIfBigEndian ((juce::uint32) dataSize);
    const auto riff = juce::ByteOrder::swapIfBigEndian ((juce::uint32) riffSize);
    return writeAll (fd, header.dataSizeAt, &data, 4) && writeAll (fd, 4, &riff, 4);
}

// Takes the lock on the file when it is free; true while another holds it.
bool lockBusy (int fd) noexcept
{
    return ::flock (fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR);
}

// Whether the file was last written after `moment`. The kernel may take a file's time from a
// clock that lags the real one by a tick, never one that runs ahead: a file written before the
// moment is never taken for one written after it (a take being written now, which is written
// every few milliseconds, carries a later time by the time the pass reaches it).
bool writtenAfter (const struct stat& info, const timespec& moment) noexcept
{
    return info.st_mtim.tv_sec != moment.tv_sec ? info.st_mtim.tv_sec > moment.tv_sec : info.st_mtim.tv_nsec > moment.tv_nsec;
}

// Sets the header of a take known to be cut off to what the file holds.
TakeMend::Result mendHeader (const juce::String& path, const timespec* passBegan)
{
    using TakeMend::Outcome;
    TakeMend::Result result;
    const auto ended = [&result] (Outcome outcome, int error = 0)
    {
        result.outcome = outcome;
        result.error = error;
        return result;
    };

    FileDescriptor in;
    struct stat opened {};
    switch (RegularFile::openNamed (in, path, O_RDONLY, opened))
    {
        case RegularFile::Opened::notRegular: return ended (Outcome::notRegular);
        case RegularFile::Opened::failed: return ended (Outcome::unreadable, errno);
        case RegularFile::Opened::regular: break;
    }
    if (passBegan != nullptr && writtenAfter (opened, *passBegan))
        return ended (Outcome::recording);
    if (opened.st_nlink > 1)
        return ended (Outcome::otherLinks);

    std::uint8_t bytes[headerBytes];
    ssize_t numBytes;
    do
        numBytes = ::pread (in.get(), bytes, sizeof (bytes), 0);
    while (numBytes < 0 && errno == EINTR);
    if (numBytes < 0)
        return ended (Outcome::unreadable, errno);

    Header header;
    if (! parse (bytes, (int) numBytes, header))
        return ended (Outcome::notATake);
    result.sampleRate = header.sampleRate;
    result.countedBytes = (juce::int64) header.dataSize;

    // The whole frames after the data chunk's header; the RIFF form counts at most 4 GiB.
    auto held = (juce::uint64) juce::jmax<juce::int64> (0, opened.st_size - header.dataStart);
    if (! header.rf64)
        held = juce::jmin (held, riffLimit - (juce::uint64) (header.dataStart - 8));
    held -= held % bytesPerFrame;
    result.dataBytes = (juce::int64) held;

    // A RIFF size beyond the counted audio claims chunks after it, and a data size beyond the
    // file is a file cut short: neither is what a writer cut off leaves.
    if (header.riffSize > header.riffSizeFor (header.dataSize) || header.dataSize > held)
        return ended (Outcome::notATake);
    if (header.dataSize == held && header.riffSize == header.riffSizeFor (held))
        return ended (Outcome::alreadyRight);

    FileDescriptor out;
    struct stat reopened {};
    switch (RegularFile::openNamed (out, path, O_WRONLY, reopened))
    {
        case RegularFile::Opened::notRegular: return ended (Outcome::notRegular);
        case RegularFile::Opened::failed: return ended (Outcome::unwritable, errno);
        case RegularFile::Opened::regular: break;
    }
    if (! RegularFile::sameFile (opened, reopened))
        return ended (Outcome::notRegular);   // another file was put in its place since the read
    // Asked again of the descriptor written through: a link made since the read counts.
    if (reopened.st_nlink > 1)
        return ended (Outcome::otherLinks);
    // On the disk before the pass removes the take's mark, so a power cut now mends it again.
    if (! writeSizes (out.get(), header, held) || ::fdatasync (out.get()) != 0)
        return ended (Outcome::unwritable, errno);
    return ended (Outcome::mended);
}
} // namespace

juce::File TakeMend::markOf (const juce::File& take) { return take.withFileExtension (".rec"); }
juce::File TakeMend::takeOf (const juce::File& mark) { return mark.withFileExtension (".wav"); }

TakeMend::RecordingMark::RecordingMark (const juce::File& t) : take (t)
{
    const auto path = markOf (take).getFullPathName();
    // Made, then locked. A pass of another instance that came upon it in between may hold it
    // for a moment (a header's read; the lock is waited for up to lockWaitMs) and, seeing no
    // audio in the take yet, remove it: it is made again then. A pass removes only a mark whose
    // lock it holds, which it cannot once the lock is held here. A mark that could not be locked
    // (a file system without locks) is still a mark, which passes then leave alone.
    constexpr int lockWaitMs = 1000;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        FileDescriptor made (::open (path.toRawUTF8(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        struct stat info {};
        if (! made.isOpen() || ::fstat (made.get(), &info) != 0)
            return;
        for (int waited = 0; lockBusy (made.get()) && waited < lockWaitMs; waited += 10)
            juce::Thread::sleep (10);
        if (RegularFile::stillNames (path, info))
        {
            fd = std::move (made);
            return;
        }
    }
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

TakeMend::Result TakeMend::mendFile (const juce::File& take, const timespec* passBegan)
{
    Result result;
    const auto ended = [&result] (Outcome outcome, int error = 0)
    {
        result.outcome = outcome;
        result.error = error;
        return result;
    };

    // The mark: an empty regular file (a file of that name with bytes in it is another
    // program's), which no writer holds.
    const auto markPath = markOf (take).getFullPathName();
    FileDescriptor mark;
    struct stat markInfo {};
    if (RegularFile::openNamed (mark, markPath, O_RDONLY, markInfo) != RegularFile::Opened::regular || markInfo.st_size != 0)
        return ended (Outcome::notMarked);
    if (::flock (mark.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? ended (Outcome::recording) : ended (Outcome::unreadable, errno);
    if (! RegularFile::stillNames (markPath, markInfo))
        return ended (Outcome::notMarked);   // its writer ended and removed it since it was opened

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
            juce::Logger::writeToLog ("Mended the take " + file.getFileName() + ": its header counted "
                                      + seconds (result.countedBytes) + " of audio, the file holds "
                                      + seconds (result.dataBytes) + " (" + juce::String (result.dataBytes) + " bytes)");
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
