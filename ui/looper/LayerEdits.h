#pragma once

#include "looper/LoopStation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the looper page does with the gestures of its waveform-and-notes display on a recorded
// layer: a note moved, re-pitched (through the note picker) or deleted, and the loop trimmed at
// either end or lengthened. A loop is never changed in place: each edit builds a new clip, hands
// it to the station and queues it, so UNDO on the layer brings the old one back.
//
// Everything here runs on the message thread.
namespace LayerEdits
{
// The longest loop a trim makes (two minutes); also the longest loop the looper makes at all,
// so a saved session may hold layers of that length.
constexpr double longestLoopSeconds = 120.0;

// The shortest loop a trim leaves, in samples; a shorter result is not made.
constexpr int shortestTrim = 2048;

// A silent stereo loop of `frames` samples with the clip defaults; null when the memory for it
// could not be had. [message thread, may allocate]
std::unique_ptr<LoopStation::Clip> silentLoop (juce::int64 frames);

struct BarsAndTempo
{
    int bars = 4;
    double bpm = 120.0;
};

// The bars and tempo a loop of this many seconds most likely has: 1, 2, 4 or 8 bars at the tempo
// that fills the length, counted only between 50 and 200 BPM, scored by the distance from 110
// BPM, with 8 more for every bar count but 4; the fewer bars win a tie. 4 bars at 120 when no
// count fits. Lengths under 0.05 s are taken as 0.05 s. [any thread]
BarsAndTempo guessBarsAndTempo (double seconds) noexcept;

// Why trimmedClip made no clip.
enum class TrimProblem
{
    none,
    unchanged,    // too short a result, or the same loop again: nothing to do
    noMemory      // the new audio could not be allocated
};

// A new loop cut from `loop`: from start × length to end × length (start 0..0.9 with end 1, or
// start 0 with end 0.05..3: a lengthened loop is silent past the old end), at least 0.05 s and at
// most longestLoopSeconds. It keeps the loop's rate, source, pattern slot and steps and capture
// flags, starts at origin 0, takes the MIDI events inside the new window (notes still sounding at
// its end are closed there), its bars and tempo from guessBarsAndTempo and a fresh overview.
// Null, with the reason, when the result would be under shortestTrim samples or the same loop,
// or when memory ran out. [message thread, may allocate]
std::unique_ptr<LoopStation::Clip> trimmedClip (const LoopStation::Clip& loop, double start, double end,
                                                TrimProblem& problem);

// The page's trim of layer `layer`: services the station, then, unless the layer is empty or a
// capture is armed, builds the trimmed loop and places it (the old loop stays for UNDO). The
// status line reads "Loop is now N.NNs. UNDO restores it.", "Not enough memory to resize this
// loop." or "Please wait for audio to resume."; nothing to do says nothing. True when queued.
bool trim (LoopStation& station, int layer, double start, double end);

// Opens the note picker over the window that holds `page` on the octave of `pitch`; a note
// chosen there re-pitches the note (its note-on at onIndex and note-off at offIndex) of layer
// `layer`, "Rest" deletes it and "Done" leaves it. The choice is dropped when the page is gone
// by then.
void pickNote (juce::Component& page, LoopStation& station, int layer, int onIndex, int offIndex, int pitch);
} // namespace LayerEdits
