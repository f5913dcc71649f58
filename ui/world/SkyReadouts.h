#pragma once

#include "sky/AstroMapping.h"

#include <juce_core/juce_core.h>

struct AstroState;

// The three texts of the sky panel, as plain functions of what they show: the sky read-out (five
// lines of space weather, weather, earth and the "sky drive" the sound receives), the chart
// read-out (ascendant, retrograde bodies, the strongest aspects) and the status line. A value that
// is not a finite number reads "—". [any thread, may allocate]
namespace SkyReadouts
{
// What the sky pushes into the sound at influence 1, from the 22 sky values with the feed mask
// applied: the cutoff shift in octaves, the resonance added, the second oscillator's detune in
// cents and the drift deviation (the drift factor is 1 + deviation x influence). Every push
// scales with the influence. The processor applies the same sums.
struct Drive
{
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float detune = 0.0f;
    float drift = 0.0f;
};
Drive driveOf (const float (&values)[AstroMapping::numFeeds]) noexcept;

// The X-ray class of a long-wave flux in W/m²: the band letter and the flux in that band's unit
// with one decimal ("C2.3" for 2.3e-6, "X1.0" for 1e-4); "A0" below 1e-8; "—" when the flux is
// not a finite number above 0.
juce::String xrayClass (float flux);

// The name of the moon's phase (0 new, 0.5 full): eight names, each centred on its phase;
// "—" when the phase is not finite.
juce::String moonPhaseName (float phase);

// The five-line sky read-out of a state. values are the 22 sky values with the feed mask applied,
// influence the sky amount (clamped to 0..2; NaN counts as 0).
juce::String composeReadout (const AstroState& state, const float (&values)[AstroMapping::numFeeds], float influence);

// The ascendant and the retrograde bodies on the first line, then up to three aspects, one per
// line, as the state lists them (strongest first).
juce::String composeChart (const AstroState& state);

// The status line of the sky engine: its status (AstroEngine::SkyStatus) with its text, and
// whether the sky follows the present.
juce::String composeStatus (int skyStatus, bool liveFollow, const juce::String& engineText);
} // namespace SkyReadouts
