#pragma once

#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The stereo echo of the effect chain: one delay line per channel read with third-order Lagrange
// interpolation, a tone low-pass and a fixed 60 Hz high-pass in the feedback path (so the first
// echo is heard unfiltered and only the repeats darken), cross-feed between the channels and a
// slow "wow" that sways the two delay times in quadrature. Every continuous setting glides.
class StereoDelay
{
public:
    StereoDelay();

    // Sizes the line for 2 s at the given sample rate and its channel count, sets the ramp lengths and
    // clears all audio state. Glides already set keep their times in seconds at the new rate.
    // [message thread while audio is stopped, may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clamps and takes new settings: times in seconds, tone in Hz, the rest 0..1.
    // [audio thread]
    void setParams (float timeLeftSeconds, float timeRightSeconds, float feedback, float toneHz,
                    float mix, float cross, float wow) noexcept;

    // Processes the first two channels in place (one channel: mono). [audio thread]
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears the delay line, both filters and the wow phase; the ramps keep their values.
    // [audio thread]
    void reset() noexcept;

    // Read-outs for tests and meters. [audio thread]
    float getToneCutoffHz() const noexcept { return tone.getCutoffFrequency(); }
    int getLineCapacity() const noexcept { return line.getMaximumDelayInSamples(); }
    float getTimeTargetSamples (int channel) const noexcept
    {
        return (channel == 0 ? timeLeft : timeRight).getTargetValue();
    }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    juce::dsp::FirstOrderTPTFilter<float> tone;
    juce::dsp::FirstOrderTPTFilter<float> lowCut;
    LinearRamp<float> timeLeft, timeRight, mix, feedback, cross, wow;
    double sampleRate = 44100.0;
    double wowPhase = 0.0;
    int numChannels = 0;
};
