#pragma once

#include "params/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <functional>

// The parameter settings that applying a factory entry makes: each a parameter ID (from the
// parameter table) and a value in that parameter's own units, handed to a sink in the order of
// application. The preset loaders give them to the parameter tree; tests walk them to prove that
// every ID named here is a parameter of the tree and every value lies in its range.
// [message thread, allocates]
namespace FactoryPresetSettings
{
using Sink = std::function<void (const juce::String& id, float value)>;

// The synth voice and the Orbit oscillator: the orbit settings, both oscillators (one after the
// other, or interleaved field by field as the sound-only loader sets them), then the filter,
// voice shaping, envelopes, drift, voice mode, chords and unison.
void sound (const FactoryPreset& entry, bool interleavedOscillators, const Sink& sink);

// Delay, reverb, engine mode, the drum kit and the sequencer's switch, swing, tempo and root.
void effectsDrumsAndSequencer (const FactoryPreset& entry, const Sink& sink);

// What a whole preset sets after its pattern: delay sync free, the sky influence, LIVE off, trim.
void closing (const FactoryPreset& entry, const Sink& sink);
} // namespace FactoryPresetSettings
