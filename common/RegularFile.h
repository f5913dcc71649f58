#pragma once

#include "common/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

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

// For files the app keeps beside its own (start markers, takes and their marks), which something
// else may have put a link, FIFO or device in the place of.
enum class Opened
{
    regular,
    notRegular,   // a link, folder, FIFO, device, nothing at all, or another file in its place
    failed        // errno says why
};

// Opens the path itself, never a link's target, and only when it names a regular file: opening
// a FIFO or a device can block or act on the device. The checks are made again on what was
// opened, which is never waited for (a FIFO put in its place since). info is what was opened.
// [any thread; does I/O]
Opened openNamed (FileDescriptor& descriptor, const juce::String& path, int access, struct stat& info);

// The same for the entry `name` of the folder open as `folder` (openat). [any thread; does I/O]
Opened openNamedAt (FileDescriptor& descriptor, int folder, const char* name, int access, struct stat& info);

// Whether the path names, without following a link, the same file as info (removing by that name
// removes that file). [any thread; does I/O]
bool stillNames (const juce::String& path, const struct stat& info) noexcept;

// The same for the entry `name` of the folder open as `folder`. [any thread; does I/O]
bool stillNamesAt (int folder, const char* name, const struct stat& info) noexcept;

bool sameFile (const struct stat& a, const struct stat& b) noexcept;
} // namespace RegularFile
