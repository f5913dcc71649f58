#pragma once

#include <juce_core/juce_core.h>

// How the IDs of the two oscillators, the eight modulation-matrix rows and the nine orbit body
// levels are formed. The processor, the preset loaders and the pages build IDs with these so that
// one spelling serves all.
namespace ParamIDs
{
// "osc", the character '1' + oscIndex, "_", name: oscIndex 0 gives "osc1_wave", 1 gives "osc2_pw".
// [any thread, allocates]
juce::String oscID (int oscIndex, const char* name);

// "mtx", slot + 1 in decimal, "_", name: slot 0 gives "mtx1_src", slot 7 gives "mtx8_dest".
// [any thread, allocates]
juce::String mtxID (int slot, const char* name);

// "orbit_lvl", body in decimal: body 0 (the Sun) gives "orbit_lvl0", 8 (Neptune) "orbit_lvl8".
// [any thread, allocates]
juce::String orbitLevelID (int body);
} // namespace ParamIDs
