#pragma once

#include <juce_core/juce_core.h>

// Files the user picks in a dialog are read only when they are regular files (never a folder, a
// FIFO or a device: reading a FIFO would block the message thread until a writer appears) and
// no larger than the caller's cap, checked before a byte is read.
namespace RegularFile
{
// Why a read was refused; `none` when it succeeded.
enum class Problem
{
    none,
    missing,       // nothing at that path
    notRegular,    // a folder, FIFO, device or socket
    tooLarge,      // more bytes than the cap
    unreadable     // it could not be opened or read
};

// True for a regular file, after following links. [any thread; does I/O]
bool isRegular (const juce::File& file);

// Reads the whole file into out when it is a regular file of at most maxBytes. The checks are
// made on the opened file itself, so a path swapped between the check and the read cannot slip
// a FIFO or a larger file through. On a refusal out is left empty. [any thread, may allocate;
// does I/O]
Problem read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);
} // namespace RegularFile
