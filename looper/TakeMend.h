#pragma once

#include <juce_core/juce_core.h>

// Mends the header of a take the app was cut off from. A take's WAV header is rewritten while it
// records and once more when it closes; a process killed, crashed or without power between two
// rewrites leaves a header that counts less audio than the file holds, which players then cut
// short. At start the header is set to what the file holds: the RIFF size and the data size (the
// RF64 form's ds64 fields), the data cut to whole frames. Nothing else of the file is touched.
//
// Only files that look like the app's takes are mended: RIFF or RF64 "WAVE", 24-bit PCM stereo,
// the data chunk within the first 4 KiB and nothing claimed after it. Links, folders, FIFOs and
// devices are never opened; a header that counts more than the file holds (a copy cut short) is
// left as it is. Only the header is read: the work does not grow with the length of a take.
namespace TakeMend
{
enum class Outcome
{
    mended,
    alreadyRight,
    notATake,       // not the app's kind of WAV, or its header is not one a cut-off take leaves
    notRegular,     // a link, folder, FIFO, device, or nothing at all
    unreadable,     // could not be opened or read
    unwritable      // needed a mend that could not be written
};

struct Result
{
    Outcome outcome = Outcome::notATake;
    juce::int64 countedBytes = 0;   // the data size the header counted
    juce::int64 dataBytes = 0;      // the whole frames the file holds, as the header now counts them
    double sampleRate = 0.0;
    int error = 0;                  // errno of a mend that could not be written
};

// Mends one file. [any thread; does I/O]
Result mendFile (const juce::File& file);

// Mends every "*.wav" file directly inside folder (none when it is no folder) and logs each mend
// as "Mended the take NAME: ..." and each mend that failed. Returns how many were mended.
// [any thread; does I/O]
int mendFolder (const juce::File& folder);
} // namespace TakeMend
