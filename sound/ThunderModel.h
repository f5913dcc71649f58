#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Thunder claps computed from a small physical picture: a random three-dimensional lightning
// channel (an in-cloud run and a descending part with side branches) whose every point emits a
// short N-shaped pressure pulse. Each pulse reaches the listener (at the origin) after its
// distance over the speed of sound, weakened by distance and panned by direction; two fixed
// ground and cloud echoes follow, and a distance-dependent low-pass stands in for air
// absorption. A clap is rendered whole into one of three 12 s voice buffers and then played
// back like a one-shot sample.
//
// A render is around ten milliseconds of work, as long as a whole audio block: it runs on
// ThunderWorker's thread, never on the audio thread.
class ThunderModel
{
public:
    struct Voice
    {
        juce::AudioBuffer<float> buffer;   // 2 channels of maxSamples
        std::int32_t position = 0;         // playback position; the playback stage advances it
        std::int32_t length = 0;           // samples rendered
        bool playing = false;
    };

    static constexpr int numVoices = 3;
    static constexpr int maxPoints = 3200;
    static constexpr float speedOfSoundKmPerSecond = 0.343f;

    ThunderModel();
    ~ThunderModel();

    // Sizes the three voice buffers to 12 s at the rate, clears them and stops every voice.
    // [message thread, may allocate; never while a render runs]
    void prepare (double newSampleRate);

    // Renders a new clap into the voice and starts it (position 0, playing). Distance 0.2..40 km,
    // intensity 0..1, direction in degrees (0 the positive x axis, 90 the positive y axis, the
    // listener's right), gain 0..2; the amplitude scales with intensity x gain.
    // [worker thread or a test; the voice must not be playing on another thread meanwhile]
    void render (Voice& voice, float distanceKm, float intensity, float azimuthDeg, float gain) noexcept;

    // The same clap into a stereo buffer of at least maxSamples samples, without starting
    // anything; returns the clap's length in samples. [worker thread]
    int renderClap (juce::AudioBuffer<float>& buffer, float distanceKm, float intensity,
                    float azimuthDeg, float gain) noexcept;

    // Length in samples of the pressure pulse of a channel point at the distance.
    static int pulseLength (float distanceKm, double rate) noexcept;

    Voice voices[numVoices];
    juce::Random random;
    double sampleRate = 48000.0;
    std::int32_t maxSamples = 0;

private:
    struct Point
    {
        float x, y, z, weight;
    };

    int buildChannel (float strikeX, float strikeY) noexcept;
    float unit() noexcept { return random.nextFloat(); }
    float wander (float scale) noexcept { return scale * (unit() + unit() + unit() - 1.5f); }

    std::vector<Point> points;   // sized once at construction; a render writes into it

    JUCE_DECLARE_NON_COPYABLE (ThunderModel)
};
