#pragma once

#include <juce_core/juce_core.h>

// Files the user keeps are replaced whole or not at all. The bytes go to a hidden temporary file
// beside the target, locked while it is written; once every byte is on the disk (fsync) it is
// renamed over the target, and the folder is synced so the new name survives a power cut. The
// new file keeps the old one's permission bits (and its owner, where the process may set it).
// When anything fails, the rename included, the temporary file is removed and the previous
// file stays byte for byte: nothing is ever deleted or copied over the target.
// [any thread, may allocate; does I/O]
namespace AtomicFile
{
// Logs the target's path when it fails.
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

// The same without the log line, for a caller that says once what failed (the settings, saved
// again after every change while a disk is full).
bool tryReplaceWithData (const juce::File& target, const void* data, size_t numBytes);

// The same for a file written beside another (`model`) that it will then replace by other means
// (an exchange of the two names): it takes the model's permission bits and owner, as a
// replacement of the model itself would.
bool tryReplaceWithDataLike (const juce::File& target, const juce::File& model, const void* data, size_t numBytes);

// The same for a copy of a regular file (an export of a recording): streamed, never held whole
// in memory.
bool replaceWithCopyOf (const juce::File& target, const juce::File& source);

// A process killed while it wrote leaves its temporary file behind. This removes such leftovers
// in a folder: regular files named as this code names its temporary files that no writer holds
// locked (a write of another running instance is never touched), of every target, or only of
// targets whose names start with targetNamePrefix (in a folder shared with other programs, such
// as ~/.config). Returns how many were removed. [any thread; does I/O]
int removeLeftovers (const juce::File& folder, const juce::String& targetNamePrefix = {});

// Whether a file name is one of this code's temporary names, of a target whose name starts with
// targetNamePrefix. [any thread]
bool isTemporaryName (const juce::String& name, const juce::String& targetNamePrefix = {});
} // namespace AtomicFile
