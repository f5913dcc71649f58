#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The app's settings file "Velquorin.settings" (in ~/.config on Linux): what it is, how it is
// read, and the save at quit. JUCE's PropertiesFile reads the file itself and parses it with
// JUCE's XML reader, which outside text can hang or crash (common/OutsideText.h). So the app
// reads the bytes first, through the door for outside XML, and puts in the file's place the text
// JUCE's own writer makes of what it read; JUCE then reads only that. JUCE writes XML to a
// temporary file beside the target and renames it over the target, so a process killed during a
// save leaves the old file or the new one, never half of one.
namespace SettingsFile
{
// XML, saved 3 s after a change and at quit.
juce::PropertiesFile::Options options();

// A settings file this large is not the app's: it is treated as damaged without being parsed.
// The app's own are some 25 KB; the largest state a patch file may hold (16 MiB) is 21.4 MiB as
// the base-64 text the settings keep it in.
constexpr juce::int64 maxBytes = 32 << 20;

// The app writes about ten values (the saved state, the audio setup, the window's place, the
// MIDI inputs switched off...), each under a short name. JUCE keeps them in a list that it
// searches once per value it reads, comparing names, so that many more values, or long names
// alike at their start, made a start take minutes (200,000 values: no window after 12 minutes).
// A file with more values is damaged; a value with a longer name is left out.
constexpr int maxEntries = 1024;
constexpr int maxNameLength = 256;

// The settings as JUCE reads them, and one sentence for the log and the window about what was
// found (empty when the file was fine or absent).
struct Opened
{
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String notice;
};

// Reads the settings file (only a regular file of at most maxBytes) through the door and leaves
// in its place the text JUCE's writer makes of it, before JUCE reads it:
// - a file that differs from that text only in its layout is rewritten without a word;
// - a file from which something was cut (an attribute value too costly for JUCE's reader) or
//   left out (a value that looks like XML but does not pass the door, a name too long) is moved
//   aside to "Velquorin.settings.damaged-<time>" and the rest written in its place;
// - a file that cannot be read as the app's settings (not XML, cut off, too large, too many
//   entries, a folder, FIFO or device in its place, JUCE's binary forms, which the app never
//   wrote, or a saved processor state in it that is not a readable state) is moved aside and
//   the defaults are used, so that they are never saved over it;
// - with lastStartsUnfinished (StartGuard), the file is moved aside whatever it holds.
// When the file cannot be moved aside or rewritten, options.doNotSave is set, JUCE reads
// nothing and the sentence says the settings will not be saved. Two instances starting at once
// take turns (a lock on the settings folder). [message thread, once at start]
Opened open (juce::PropertiesFile::Options& options, bool lastStartsUnfinished = false);

// The saved processor state ("filterState") as bytes; empty when there is none. A state that
// cannot be read is taken out of the settings first, because the standalone wrapper decodes it
// trusting the byte count it declares, and a hostile count ends the process. [message thread]
juce::MemoryBlock takeSavedState (juce::PropertiesFile& settings);

// Writes the settings when they changed. A file that cannot be written is logged with its path
// (when logFailure: a periodic save logs only the first of a run of failures). Returns whether
// the file on disk holds the settings now. [message thread]
bool save (juce::PropertiesFile& settings, const juce::PropertiesFile::Options& options, bool logFailure = true);
} // namespace SettingsFile
