#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The app's settings file "Velquorin.settings" (in ~/.config on Linux): what it is, the check
// made before it is read, and the save at quit. JUCE's PropertiesFile writes XML to a temporary
// file beside the target, flushes it to the disk and renames it over the target, so a process
// killed during a save leaves the old file or the new one, never half of one.
namespace SettingsFile
{
// XML, saved 3 s after a change and at quit.
juce::PropertiesFile::Options options();

// A settings file this large is not the app's: it is treated as damaged without being parsed.
constexpr juce::int64 maxBytes = 64 << 20;

// Before the settings are read: a file that cannot be read as the app's settings (not XML or
// JUCE's binary form, cut off, too large, a folder in its place, or a saved processor state in it
// that is not a readable state) is moved aside to "Velquorin.settings.damaged-<time>", so that
// the defaults used now are never saved over it. Returns one sentence for the log and the
// window, empty when the file is fine or absent. A file refused only for a value too long for
// the XML reader is moved aside too, and written again with that value cut, so that the rest of
// it is used. When the file cannot be moved aside,
// options.doNotSave is set and the sentence says the settings will not be saved.
// [message thread, before the settings are first read]
juce::String keepDamaged (juce::PropertiesFile::Options& options);

// Whether `file` can be read as the app's settings (absent counts as readable).
bool isReadable (const juce::File& file, const juce::PropertiesFile::Options& options);

// The saved processor state ("filterState") as bytes; empty when there is none. A state that
// cannot be read is taken out of the settings first, because the standalone wrapper decodes it
// trusting the byte count it declares, and a hostile count ends the process. Only a damaged file
// that could not be moved aside (keepDamaged) still holds one here. [message thread]
juce::MemoryBlock takeSavedState (juce::PropertiesFile& settings);

// Writes the settings when they changed. A file that cannot be written is logged with its path
// (when logFailure: a periodic save logs only the first of a run of failures). Returns whether
// the file on disk holds the settings now. [message thread]
bool save (juce::PropertiesFile& settings, const juce::PropertiesFile::Options& options, bool logFailure = true);
} // namespace SettingsFile
