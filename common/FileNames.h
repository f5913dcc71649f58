#pragma once

#include <juce_core/juce_core.h>

// Names of files the program makes up itself (takes, sessions, sky presets, temporary files) from
// text it was given: they stay inside their folder, are never hidden, and fit the file system.
namespace FileNames
{
// The longest file name Linux and macOS file systems take, in bytes of UTF-8.
constexpr int maxNameBytes = 255;

// The longest start of the text that takes at most maxBytes bytes as UTF-8, cut between
// characters. [any thread, allocates]
juce::String fitBytes (const juce::String& text, int maxBytes);

// The text as the name of a file or folder: what juce::File::createLegalFileName leaves (no path
// separators, at most 128 characters), without leading dots or spaces (a hidden name, which
// lists skip, or "..") and without white space at its end. Empty when nothing is left.
// [any thread, allocates]
juce::String legalName (const juce::String& text);
} // namespace FileNames
