#pragma once

#include "looper/LoopStation.h"

#include <memory>
#include <vector>

// Performance takes as the looper page handles them: the take button that starts and stops a
// take, the names of take files, the list of saved takes, and a layer made from the first bars of
// the last take. The station records and saves the take itself (a 24-bit WAV with a ".mid" of
// the same name beside it, in the "Recordings" folder of the product folder).
//
// Everything here runs on the message thread.
namespace LoopTakes
{
// What a press of the take button did.
enum class Press
{
    started,    // a take records: "Recording performance to WAV."
    stopping,   // the running take was asked to stop; the station saves it shortly
    busy,       // a take is being finished: nothing to do
    refused     // it could not start or stop; the status line says why
};

// The WAV file for a take started at `now`: the session's safe name, " - ", the local time as
// "YYYY-MM-DD HH-MM-SS" and ".wav" in `folder`. When that name or its ".mid" twin is taken by
// anything (a file, a folder, a link even if it points nowhere), a number in brackets is added
// before the extension ("(2)", "(3)" ...), the first for which neither name is, so a take never
// overwrites a recording or a MIDI file.
juce::File newTakeFile (const juce::File& folder, const juce::String& safeName, juce::Time now);

// The take button: stops the running take, or starts one named after the session (safeName)
// into the "Recordings" folder at the session tempo, else at sequencerBpm. A listen-back in
// progress stops first. Statuses: "Could not create the Recordings folder.", those of
// LoopStation::startTake and stopTake, "Recording performance to WAV.".
Press pressTakeButton (LoopStation& station, const juce::String& safeName, double sequencerBpm,
                       juce::Time now = juce::Time::getCurrentTime());

// The saved takes: the regular "*.wav" files of the "Recordings" folder, sorted by path.
std::vector<juce::File> listTakes();

// The bars a take is placed with for the page's length choice: 1 to 8 (a free length, 99, is 8).
int placedBars (int lengthChoice) noexcept;

// Why clipFromTake made no clip.
enum class TakeProblem
{
    none,
    unreadable,   // no reader for the file, or reading its samples failed
    memoryFull,   // over the looper's memory cap
    noMemory      // the audio could not be allocated
};

// A loop of `bars` 4/4 bars at `bpm` made from the start of the take `wav`: its sample rate,
// source 2 (synth and drums with the environment), origin 0, the whole audio as the loop. The
// audio is the take's first bars (silent past a shorter take's end), faded in and out over
// min(length / 8, 128) samples unless silent; the MIDI is that of the ".mid" twin up to the
// loop's end, notes still sounding there closed. `station` is asked only whether its memory cap
// has room. [message thread, may allocate]
std::unique_ptr<LoopStation::Clip> clipFromTake (const juce::File& wav, int bars, double bpm, const LoopStation& station,
                                                 TakeProblem& problem);

// "Loop the last take" into `layer`: services the station; does nothing while a capture is
// armed; else makes the clip at the session tempo (or sequencerBpm, 20..400) and places it, the
// layer's old loop staying behind for UNDO. Statuses: "Take placed in slot N (first B bars).
// Press PLAY.", "Record and stop a take first.", "Could not read the last take.", "Loop memory
// is full. Save a session, then use NEW or shorter loops.", "Not enough memory for this loop. Try
// fewer bars.", "Please wait for audio to resume.". True when placed.
bool placeLastTake (LoopStation& station, int layer, int bars, double sequencerBpm);
} // namespace LoopTakes
