#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// New files the program names itself (takes) in folders other people may share. juce::File::exists
// follows links, so a link pointing nowhere looks free, and juce::FileOutputStream then writes
// through it, wherever it points. Here a name counts as taken by any entry of the folder, and a
// new file is created in one step that never follows a link.
namespace ExclusiveFile
{
// True when anything at all has this name in its folder: a file, a folder, a link (even one that
// points nowhere), a FIFO; also when that cannot be told. [any thread; does I/O]
bool isTaken (const juce::File& file);

// A stream writing a new, empty regular file of that name (created with O_CREAT | O_EXCL, mode
// 0644 less the umask), buffered and seekable; nullptr when anything has that name already or
// the file cannot be created. A write that fails (a full disk) fails every later one.
// [any thread; the stream is used by one thread at a time]
std::unique_ptr<juce::OutputStream> create (const juce::File& file);
} // namespace ExclusiveFile
