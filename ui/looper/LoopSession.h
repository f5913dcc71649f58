#pragma once

#include "processor/PluginProcessor.h"
#include "ui/theme/PhoneChoiceSheet.h"

#include <array>
#include <memory>
#include <vector>

// Loop sessions on disk: the looper's whole working state in one folder of the "Sessions"
// folder of the product folder (LoopStation::sessionsFolder). Per non-empty layer n (1..4) a stereo 24-bit WAV "loop-n.wav"
// holding exactly the loop and its MIDI "loop-n.mid"; and "session.json" with the environment
// switch, the format (1), the typed session name, the patch (the processor's saved state in
// JUCE's base-64 text of a memory block), one object per layer (MIDI mode, slot, file, pattern
// slot and steps, bars, source, tempo, origin, mute, gain) and the three freeze flags.
//
// A save is written into a hidden temporary folder that is moved into place only when every
// file is written, so a failed save leaves nothing behind. A load is all or nothing: every
// number of "session.json" is checked, every WAV and MIDI file read and the patch decoded before
// anything in the instrument changes, and the looper's command ring must have room for the whole
// session first.
//
// Everything here runs on the message thread.
namespace LoopSession
{
// The size "session.json" may have to be read (its patch included).
constexpr juce::int64 maxMetadataBytes = 32 * 1024 * 1024;

// Removes the hidden "(saving)" folders of saves that never finished (the app was ended during
// one; each can hold a whole session's audio that nothing lists), except one a save is still
// writing, in this process or another. Save does this first.
void clearUnfinishedSaves (const juce::File& sessions);

// Writes a session of the station's layers and the processor's state into a new folder of
// `sessions` named safeName + " - " + the local time "YYYY-MM-DD HH-MM-SS" (a number in brackets
// added when that folder exists); typedName is stored as the session's name. Returns the status
// sentence: "Session saved. LOAD restores it, including its patch.", or "Could not create session
// folder.", "Could not save loop audio.", "Could not save loop MIDI.", "Could not save session
// metadata.", after which no folder is left. `saved` receives the new folder on success.
juce::String save (const juce::File& sessions, const juce::String& typedName, const juce::String& safeName,
                   LoopStation& station, MorvanelProcessor& processor, juce::Time now, juce::File* saved = nullptr);

// The saved sessions: every sub-folder of `sessions` (hidden ones aside) sorted by path ignoring
// case; those holding a regular "session.json" are offered as choices whose id is the folder's
// position in `folders` plus one.
struct Listing
{
    std::vector<juce::File> folders;
    std::vector<PhoneChoiceSheet::Choice> choices;
};
Listing list (const juce::File& sessions);

// A session read from disk and checked, ready to be applied.
struct Loaded
{
    juce::String name;
    bool includeEnvironment = false;
    juce::MemoryBlock patch;                               // a saved state the processor accepts
    std::vector<int> slots;                                // the layers, in the file's order
    std::array<std::unique_ptr<LoopStation::Clip>, LoopStation::numSlots> clips;   // by layer
    std::array<float, LoopStation::numSlots> gain { 0.8f, 0.8f, 0.8f, 0.8f };
    std::array<bool, LoopStation::numSlots> muted {};
    std::array<bool, LoopStation::numSlots> midiMode {};
    bool freezeDrums = false, freezeSynth = false, freezeWorld = false;
};

// Reads and checks one session folder without changing anything. On success `problem` is empty;
// otherwise it is one sentence and nothing is returned: "Invalid session." (metadata missing,
// not JSON, not format 1, a number that is not finite or out of range, more than four layers, a
// slot outside 0..3 or repeated, a patch that is not a saved state), "Missing or invalid loop
// WAV." (missing, unreadable, cut short, empty, longer than the longest loop, not stereo),
// "Could not read the saved MIDI layer.", "Loop memory is full. Save a session, then use NEW or
// shorter loops." (more loop audio than the looper holds) or "Not enough memory for this loop.
// Try fewer bars." (allocation failed).
struct LoadResult
{
    std::unique_ptr<Loaded> session;
    juce::String problem;
};
LoadResult load (const juce::File& folder);

// Applies a loaded session: stops the loops and the sequencer clock, resets the looper,
// restores the patch (as a file: it may switch network services off, never on), queues every
// layer's loop, sets the environment switch and the status "Session loaded. Press PLAY to hear
// the loops.". The layers' gains, mutes, MIDI modes and the freeze flags are for the caller to
// store once LoopStation::processedCommands reaches the returned target (the audio thread has
// then applied the reset and every load). When the command ring has no room for the reset and
// every layer, nothing changes, the status reads "Please wait for audio to resume." and the
// result is -1. The session's clips are handed to the station.
int apply (Loaded& session, LoopStation& station, MorvanelProcessor& processor);
} // namespace LoopSession
