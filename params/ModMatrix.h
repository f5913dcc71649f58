#pragma once

#include <iterator>

// The modulation matrix's sources and destinations. Each list is the choice list of its matrix
// parameter (mtxN_src, mtxN_dest): the enum names a choice in code, the table beside it gives the
// name the choice shows, and both the parameter layout and the modulation code read them from
// here.
namespace ModMatrix
{
enum Source : int
{
    noSource = 0,
    lfo1 = 1,
    lfo2 = 2,
    pulse = 3,
    firstSky = 4,    // 4 .. 25: the 22 sky values in feed order
    wheel = 26,      // the modulation wheel
    numSources
};

inline constexpr int numSkySources = wheel - firstSky;

// The choices of a source parameter. The sky values go under the labels the sky pages show.
inline constexpr const char* sourceNames[] {
    "Off", "LFO 1", "LFO 2", "Pulse",
    "Solar Wind", "Density", "Bz South", "Kp", "Sunspots", "F10.7", "X-ray", "Cloud",
    "Moon Phase", "Harmony", "Tension", "Sun Alt", "Moon Alt", "Seismic", "Tide",
    "Mag Field", "Mag Decl", "Rain", "Storm", "Wind", "Rumble", "Rumble Hi",
    "Wheel"
};
static_assert (std::size (sourceNames) == numSources);

enum Destination : int
{
    noDestination,
    // The synthesizer's thirteen, which the fast LFO and Pulse routes reach per control step.
    cutoff, resonance, envAmount, pitch, osc2Fine, pulseWidth, osc1Level, osc2Level,
    uniDetune, uniSpread, driftPitch, driftCutoff, pulseDepth,
    // The effects, the drum bus, the world levels and the aux texture: once per block.
    delayTime, delayFeedback, delayMix, reverbSize, reverbMix,
    drumDrive, drumCrush, drumWobble, drumTone,
    rainLevel, stormLevel, quakeLevel, auxLevel,
    numDestinations
};

inline constexpr Destination firstSynthDestination = cutoff;
inline constexpr Destination lastSynthDestination = pulseDepth;

// A destination beside the name its choice shows: the table is checked against the enum below.
struct NamedDestination
{
    Destination destination;
    const char* name;
};

inline constexpr NamedDestination destinations[] {
    { noDestination, "Off" },
    { cutoff, "Cutoff" }, { resonance, "Resonance" }, { envAmount, "Env Amount" }, { pitch, "Pitch" },
    { osc2Fine, "Osc2 Fine" }, { pulseWidth, "Pulse Width" }, { osc1Level, "Osc1 Level" },
    { osc2Level, "Osc2 Level" }, { uniDetune, "Uni Detune" }, { uniSpread, "Uni Spread" },
    { driftPitch, "Drift Pitch" }, { driftCutoff, "Drift Cutoff" }, { pulseDepth, "Pulse Depth" },
    { delayTime, "Delay Time" }, { delayFeedback, "Delay Feedb" }, { delayMix, "Delay Mix" },
    { reverbSize, "Reverb Size" }, { reverbMix, "Reverb Mix" },
    { drumDrive, "Drum Drive" }, { drumCrush, "Drum Crush" }, { drumWobble, "Drum Wobble" }, { drumTone, "Drum Tone" },
    { rainLevel, "Rain Level" }, { stormLevel, "Storm Level" }, { quakeLevel, "Quake Level" }, { auxLevel, "Aux Level" },
};

constexpr bool destinationsInEnumOrder() noexcept
{
    if (std::size (destinations) != numDestinations)
        return false;
    for (int i = 0; i < numDestinations; ++i)
        if (destinations[i].destination != i)
            return false;
    return true;
}
static_assert (destinationsInEnumOrder());
} // namespace ModMatrix
