#pragma once

#include "common/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <ctime>
#include <functional>

// Mends the header of a take the app was cut off from. A take's WAV header is rewritten while it
// records and once more when it closes; a process killed, crashed or without power between two
// rewrites leaves a header that counts less audio than the file holds, which players then cut
// short. At start the header is set to what the file holds: the RIFF size and the data size (the
// RF64 form's ds64 fields), the data cut to whole frames. Nothing else of the file is touched.
//
// Only a take known to be cut off is mended: one that still carries its recording mark (below).
// A WAV without one (a finished take, one with a tag appended, another program's file) is never
// opened, however its header reads. Of a marked take, only the app's own header is mended: the
// 104 bytes JUCE's WAV writer lays out for a 24-bit stereo take, chunk for chunk (see parse in
// the .cpp); another WAV beside a stray mark is left as it is, and so logged. A marked take that
// holds nothing but zero bytes, a header's length at most, was cut off before its header reached
// the disk: it is removed with its mark, and so logged. Links, folders, FIFOs and devices are
// never opened, a file with more than one link is never written (the mend would reach its other
// names, outside the folder too), and a header that counts more than the file holds (a copy cut
// short) is left as it is. Only the header is read: the work does not grow with the length of a
// take. A file written to after the pass began is a take being recorded now (by this instance or
// another) and is left alone: its writer keeps its header current.
namespace TakeMend
{
// The mark a take carries while it is recorded: an empty file beside it, named as the take with
// ".rec" in place of ".wav" (the same length, so every take name that fits has a mark that
// fits), made and locked before the take's file is created, and removed once the take's final
// header is on the disk. A kill, a crash or a power cut leaves it (a journalled file
// system commits the mark's name before the blocks of audio written after it), and nothing but a
// take cut off carries one: another program's files come with none, and takes closed whole never
// had one left. Its writer holds a lock on it (flock, which the system drops when the process
// ends, however it ends), so a pass tells a take being recorded now from one cut off.
class RecordingMark
{
public:
    RecordingMark() = default;

    // Makes and locks the mark of take, a file this writer is about to create (unlocked on a
    // file system that keeps no locks): nothing is held when anything has the mark's name
    // already or it could not be made (held() says). [message thread; does I/O]
    explicit RecordingMark (const juce::File& take);

    // Ends it as end() does.
    ~RecordingMark() { end(); }

    RecordingMark (RecordingMark&& other) noexcept = default;
    RecordingMark& operator= (RecordingMark&& other) noexcept;

    bool held() const noexcept { return fd.isOpen(); }

    // The take is closed: its bytes are put on the disk, then its mark is removed. A power cut
    // must not leave the final header unwritten with the mark already gone (the take would read
    // short, and never be mended). [message thread; does I/O]
    void end();

    // The take's start was refused before it was written: the mark goes, whatever has the
    // take's name. [message thread; does I/O]
    void abandon();

    // The take's final header could not be written: the mark stays for the next start, which
    // mends the take; only the lock goes. [message thread]
    void leave() noexcept { fd.reset(); }

private:
    juce::File take;
    FileDescriptor fd;
};

// The mark of a take, and the take a mark belongs to.
juce::File markOf (const juce::File& take);
juce::File takeOf (const juce::File& mark);

enum class Outcome
{
    mended,
    alreadyRight,
    notMarked,      // no recording mark of the app's beside it: not a take cut off
    notATake,       // not the app's own take header, or not one a cut-off take leaves
    removedEmpty,   // nothing but zero bytes, cut off before its header reached the disk: removed
    notRegular,     // a link, folder, FIFO, device, or nothing at all
    otherLinks,     // more than one link: another name, maybe outside the folder, would change
    unreadable,     // could not be opened or read
    unwritable,     // needed a mend that could not be written
    recording       // its mark is held or it was written to after the pass began: recording now
};

struct Result
{
    Outcome outcome = Outcome::notATake;
    juce::int64 countedBytes = 0;   // the data size the header counted
    juce::int64 dataBytes = 0;      // the whole frames the file holds, as the header now counts them
    double sampleRate = 0.0;
    int error = 0;                  // errno of a mend that could not be written
};

// Mends one take when it carries a recording mark that no writer holds; with passBegan
// (CLOCK_REALTIME), one last written after that moment is left alone. The mark is removed once
// the take is dealt with (mended, right already, or not to be mended); it stays while the take
// is recorded or after a read or write that failed, for the next pass. [any thread; does I/O]
Result mendFile (const juce::File& take, const timespec* passBegan = nullptr);

// Sets the header of the app's own take, open for reading and writing as fd, to the whole frames
// the file holds and puts it on the disk; its writer's way to end a take whose writes were
// refused. With giveBack, the frames of that many bytes (rounded up) are first cut from its end:
// room for the take's MIDI file on a full disk. outcome is mended, notATake (not the app's
// header: nothing written), unreadable or unwritable (error says why); dataBytes is what the
// header now counts (what it would count, when the write failed). [any thread; does I/O]
Result fitHeader (int fd, juce::int64 giveBack = 0);

// The mends the log names one by one; more in one pass are counted in one line at its end.
constexpr int maxMendsLogged = 10;

// Mends the take of every recording mark directly inside folder (none when it is no folder),
// leaving alone those written to since the pass began, and logs each mend as "Mended the take
// NAME: ..." (the first maxMendsLogged; then "Mended N more takes in FOLDER."), each mend that
// failed, each take left unmended for its other links, each marked file left as it is for not
// being the app's take and each empty take removed. Asks shouldStop before each file, when
// given. Returns how many were mended. [any thread; does I/O]
int mendFolder (const juce::File& folder, const std::function<bool()>& shouldStop = {});

// A mendFolder pass on a thread of its own, so that a start never waits for a folder of many
// takes. Destroying it stops the pass before its next file and waits for it.
class FolderMend final : private juce::Thread
{
public:
    // Starts the pass. [message thread]
    explicit FolderMend (const juce::File& folder);
    ~FolderMend() override;

    // Whether the pass has ended, and how many takes it mended. [any thread]
    bool finished() const noexcept { return done.load(); }
    int mended() const noexcept { return count.load(); }

private:
    void run() override;

    const juce::File folder;
    std::atomic<bool> done { false };
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (FolderMend)
};
} // namespace TakeMend
