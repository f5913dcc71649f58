#pragma once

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
// Only files that look like the app's takes are mended: RIFF or RF64 "WAVE", 24-bit PCM stereo,
// the data chunk within the first 4 KiB and nothing claimed after it. Links, folders, FIFOs and
// devices are never opened; a header that counts more than the file holds (a copy cut short) is
// left as it is. Only the header is read: the work does not grow with the length of a take. A
// file written to after the pass began is a take being recorded now (by this instance or
// another) and is left alone: its writer keeps its header current.
namespace TakeMend
{
enum class Outcome
{
    mended,
    alreadyRight,
    notATake,       // not the app's kind of WAV, or its header is not one a cut-off take leaves
    notRegular,     // a link, folder, FIFO, device, or nothing at all
    unreadable,     // could not be opened or read
    unwritable,     // needed a mend that could not be written
    recording       // written to after the pass began: a take being recorded now
};

struct Result
{
    Outcome outcome = Outcome::notATake;
    juce::int64 countedBytes = 0;   // the data size the header counted
    juce::int64 dataBytes = 0;      // the whole frames the file holds, as the header now counts them
    double sampleRate = 0.0;
    int error = 0;                  // errno of a mend that could not be written
};

// Mends one file; with passBegan (CLOCK_REALTIME), one last written after that moment is left
// alone. [any thread; does I/O]
Result mendFile (const juce::File& file, const timespec* passBegan = nullptr);

// The mends the log names one by one; more in one pass are counted in one line at its end.
constexpr int maxMendsLogged = 10;

// Mends every "*.wav" file directly inside folder (none when it is no folder), leaving alone
// those written to since the pass began, and logs each mend as "Mended the take NAME: ..." (the
// first maxMendsLogged; then "Mended N more takes in FOLDER.") and each mend that failed. Asks
// shouldStop before each file, when given. Returns how many were mended. [any thread; does I/O]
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
