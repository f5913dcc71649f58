#pragma once

#include "sound/CavityReverb.h"
#include "sound/PlateReverb.h"
#include "sound/StereoDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

// The insert chain of one bus: the stereo delay, then either the plate or the cavity reverb. The
// owner prepares it while audio is stopped, then once per block hands it the whole settings record
// and lets it process the bus in place. Every continuous setting glides, so block-wise changes
// (parameters, sky pushes, modulation) never click; nothing allocates after prepare.
class FXChain
{
public:
    // One block's settings, filled whole by the audio callback. Seventeen four-byte fields.
    struct Params
    {
        bool delayOn = true;
        float delayTimeL = 0.35f;        // seconds
        float delayTimeR = 0.5f;         // seconds
        float delayFeedback = 0.35f;
        float delayTone = 4000.0f;       // Hz, low-pass in the feedback path
        float delayMix = 0.22f;
        float delayCross = 0.0f;
        float delayWow = 0.1f;
        bool reverbOn = true;
        float reverbSize = 0.5f;
        float reverbMix = 0.2f;
        float reverbPredelay = 0.02f;    // seconds, plate only
        float reverbTone = 0.5f;         // 0 dark .. 1 bright
        std::int32_t reverbMode = 0;     // 1 cavity, anything else plate
        float cavityDarkness = 0.5f;     // the sky's influence on the cavity
        float cavityDeadness = 0.0f;
        float cavitySpread = 0.0f;
    };

    static constexpr std::int32_t cavityMode = 1;

    // No buffer is sized until prepare. [message thread, may allocate]
    FXChain();

    // Takes the sample rate and channel count, sizes every buffer for the longest settings, sets
    // the ramp lengths and clears all state; may be called again at another rate.
    // [message thread while audio is stopped, may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay line and the reverb tails without allocating; the settings stay.
    // [audio thread]
    void reset() noexcept
    {
        cavity.reset();
        delay.reset();
        plate.reset();
    }

    // Stores the record and gives every stage its clamped targets. Once per block, before
    // process. [audio thread]
    void setParams (const Params& newParams) noexcept;

    // Processes the buffer in place: the delay if on, then the cavity (mode 1) or the plate if the
    // reverb is on. Only the first two channels are touched. Leaves the buffer untouched before
    // the first prepare. [audio thread]
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // The record last given to setParams. [audio thread]
    const Params& getParams() const noexcept { return params; }

    // The stages.
    StereoDelay delay;
    PlateReverb plate;
    CavityReverb cavity;

private:
    Params params;
    bool prepared = false;
};
