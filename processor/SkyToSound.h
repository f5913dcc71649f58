#pragma once

#include "sky/AstroState.h"
#include "sky/OrbitSky.h"
#include "sky/SkyValueHandOff.h"
#include "sound/Constellation.h"
#include "sound/OrbitTypes.h"
#include "sound/SkySpectrum.h"

// The sky-to-sound adapter: what the sound units take from a sky state, built here so that the
// sound units never see the sky's own types. Pure functions over constant tables; none fails.
namespace SkyToSound
{
// The "Orbit" oscillator's per-body data (OrbitSky::build); fills the magnitudes and distances
// the orbit page shows when detail is given. [message thread or sky thread, no allocation]
Orbit::Sky orbitData (const AstroState& state, OrbitSky::Detail* detail = nullptr) noexcept;

// The nine wavetable partials, one per body: loudness from the body's weight, its height, its
// house and its aspects; phase from its longitude (half a turn more when retrograde); pan from
// its angle to the ascendant; the more sunspots, the brighter the upper harmonics.
// [any thread, no allocation]
SkySpectrum::Partials wavetablePartials (const AstroState& state) noexcept;

// The constellation of a sky state's aspects: aspects weaker than leastStrength do not count
// (the instrument plays with 0.15). [any thread, no allocation]
Constellation constellation (const AstroState& state, float leastStrength) noexcept;

// The same from the aspects of a published sky set. [audio thread; any thread]
Constellation constellation (const SkyValueHandOff::Set& set, float leastStrength) noexcept;
} // namespace SkyToSound
