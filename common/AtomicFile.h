#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <functional>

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

// The name of the target that a file named `name` would be the temporary file of, when name has
// the one form this code gives: "." + the target's name without its extension (shortened where
// the whole would not fit) + "_temp" + 8 lower-case hex digits + the target's extension. Empty
// for any other name. [any thread]
juce::String targetOfTemporaryName (const juce::String& name);

// A process killed while it wrote leaves its temporary file behind. This removes such leftovers
// directly inside folder (none when folder is a link: it may lead anywhere): entries named as the
// temporary file of a target that isOwnTarget accepts, which are regular files of this user with
// no other name, last changed before changedBefore, and that no writer holds locked. A file
// changed since is being written now, by a program that may hold no lock; another running
// instance of this app holds its temporary files locked. Returns how many were removed.
// [any thread; does I/O]
int removeLeftovers (const juce::File& folder, const std::function<bool (const juce::String& target)>& isOwnTarget,
                     const timespec& changedBefore);
} // namespace AtomicFile
