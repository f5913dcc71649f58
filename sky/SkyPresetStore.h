#pragma once

#include <juce_core/juce_core.h>

struct AstroState;

// Sky presets: one AstroState as its JSON text per file ("*.vlqsky"; the older "*.brvsky" is
// listed, loaded and deleted alike), in the folder "SkyPresets" of the product folder inside the
// user's application-data folder. Every failure comes back as one sentence for a status line.
class SkyPresetStore
{
public:
    static constexpr const char* extension = ".vlqsky";
    static constexpr const char* legacyExtension = ".brvsky";
    static constexpr const char* wildcard = "*.vlqsky;*.brvsky";

    // The place part of a default name: with " - " and the date (18 characters) it stays within
    // the 128 characters of a legal file name, and within the file system's 255 bytes.
    static constexpr int maxPlaceCharacters = 100;
    static constexpr int maxPlaceBytes = 200;

    // A preset file larger than this is not a sky preset (one is a few kilobytes).
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    // [message thread, may allocate] The preset folder, created with its parents when missing
    // (the result of the creation is not checked here: a failed save or an empty list shows it).
    static juce::File presetDirectory();

    // [message thread, may allocate] "<place> - YYYY-MM-DD HHMM" in the computer's local time;
    // the place is the location name up to its first comma, trimmed ("Somewhere" when empty),
    // and cut to maxPlaceCharacters characters and maxPlaceBytes bytes.
    static juce::String defaultNameFor (const AstroState& state);

    // [message thread, may allocate] The file a preset of this name is written to: a legal file
    // name (FileNames::legalName, cut to fit 255 bytes) inside the preset folder, never anywhere
    // else, whatever the name holds.
    static juce::File fileForName (const juce::String& name);

    // [message thread, may allocate] Writes the state under the name through a temporary file
    // moved into place; a failed write leaves any older preset of that name as it was.
    static juce::Result save (const AstroState& state, const juce::String& name);

    // [message thread, may allocate] Every preset file in the folder, sorted by path ignoring case.
    static juce::Array<juce::File> list();

    // [message thread, may allocate] Reads a preset into `state`. A file outside the folder, not
    // a preset, empty, too large or not a JSON object is refused and `state` stays as it was.
    static juce::Result load (const juce::File& file, AstroState& state);

    // [message thread] Deletes a preset file of the folder.
    static juce::Result remove (const juce::File& file);

    // [any thread] True for a file directly inside the preset folder with a preset extension.
    static bool isPresetFile (const juce::File& file);
};
