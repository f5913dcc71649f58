#pragma once

#include <juce_core/juce_core.h>

// Files the user keeps are replaced whole or not at all: the bytes go to a hidden temporary file
// beside the target, which is moved into place only when every byte is on the disk. A failed
// write leaves the previous file as it was and is logged. [any thread, may allocate; does I/O]
namespace AtomicFile
{
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

// The same without the log line, for a caller that says once what failed (the settings, saved
// again after every change while a disk is full).
bool tryReplaceWithData (const juce::File& target, const void* data, size_t numBytes);

// The same for a copy of a regular file (an export of a recording): streamed, never held whole
// in memory.
bool replaceWithCopyOf (const juce::File& target, const juce::File& source);
} // namespace AtomicFile
