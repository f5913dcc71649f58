#pragma once

#include "sky/AstroEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the chart wheel's gestures do to the sky (the sky panel's wheel handlers call these, then
// refresh and show the returned text in their status line): moving the sky through time,
// seeking the date on which a body stood under the pointer, bending a body away from the true
// sky and taking the bend back.
//
// live is the "astro_live" parameter. Moving through time leaves the live mode; a bend does not.
// The display state is read under the engine's display lock; the bends are single atomic stores.
//
// [message thread, may allocate]
namespace DateSeek
{
// Moving through time leaves the live mode: live goes to 0 as one change gesture; nothing when it
// is off already.
void leaveLive (juce::RangedAudioParameter& live);

// Moves the sky time by a number of days (truncated to whole milliseconds; the engine keeps the
// moment within the years 1 to 4000). A non-finite number of days changes nothing.
void scrub (AstroEngine&, juce::RangedAudioParameter& live, double days);

// A body held on the wheel was dragged to an ecliptic longitude (degrees). With bend, the body's
// offset becomes the way from its natural place to the pointer (-180..180) and the geometry is
// derived again; without, the sky moves to the moment the body naturally stands under the pointer
// (its bend taken out), when there is one within 1 degree. Returns the status text; empty (and
// nothing changed) for a body outside 0..8 or a longitude that is not finite.
juce::String dragBody (AstroEngine&, juce::RangedAudioParameter& live, int body, double longitudeDeg, bool bend);

// Takes a body's bend back (also when it had none). Returns the status text; empty for a body
// outside 0..8.
juce::String restoreBody (AstroEngine&, int body);
} // namespace DateSeek
