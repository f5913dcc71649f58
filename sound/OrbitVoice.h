#pragma once

#include "sound/Orbit.h"

// The per-voice side of the "Orbit" oscillator: nine bodies run around their Kepler ellipses at
// audio rate and their law-shaped vectors, seen from the Earth in a turning frame, sum into a
// stereo signal. Band-limited against W = 0.45 x sample rate: eccentricities are capped so the
// orbit harmonics have decayed by about -70 dB at the last harmonic below W, close approaches are
// softened by the same rule, and bodies whose apparent frequency nears W fade out.
//
// Fixed-size plain state, meant to be a direct member of a synth voice. The voice calls, on the
// audio thread:
//   prepare (sampleRate)                            once before playing
//   startNote (voiceWasIdle)                        at every note start
//   controlBlock (F, params, sky, spectrum)         every 32 samples while a wave is Orbit
//   processSample (left, right)                     every sample while a wave is Orbit
// and scales the output by the summed levels of its Orbit oscillators.
class OrbitVoice
{
public:
    // Stores the rate and builds the shared Kepler table on first use (Orbit::shapes). Clears
    // every memory, the planets' loudness caches included. [message thread or audio thread
    // before rendering; no allocation]
    void prepare (double sampleRate) noexcept;

    // A note starts: the phases restart from the sky at the next control block. A voice that was
    // idle also clears its output vectors, smoothed gains and high-pass state. [audio thread]
    void startNote (bool voiceWasIdle) noexcept;

    // The control-rate work for the next 32 samples at note frequency noteHz: clocks, caps,
    // softening, loudness normalisers, top fade and gain smoothing. A null spectrum silences the
    // output until a control block gets one again. [audio thread, no allocation]
    void controlBlock (float noteHz, const Orbit::Params& params, const Orbit::Sky& sky,
                       const Orbit::Spectrum* spectrum) noexcept;

    // One stereo output sample (high-passed, not yet scaled by the oscillator levels).
    // [audio thread, no allocation]
    void processSample (float& left, float& right) noexcept;

private:
    static constexpr int bodies = Orbit::numBodies;
    static constexpr int cachePoints = 48;

    void computePlanetCache (int j, float law) noexcept;
    float highPass (int channel, float x) noexcept;

    const Orbit::Shapes* table = nullptr;
    double sampleRate = 44100.0;
    float bandLimit = 0.45f * 44100.0f;

    // Per body.
    double clockPhase[bodies] {};   // years (wraps at 1)
    double bodyPhase[bodies] {};    // cycles of the body's own orbit
    double clockIncrement[bodies] {};
    double bodyIncrement[bodies] {};
    float rotationCos[bodies] {}, rotationSin[bodies] {};   // the frame rotation
    float stepCos[bodies] {}, stepSin[bodies] {};
    int eccentricityRow[bodies] {};
    float eccentricityFraction[bodies] {};
    float scale[bodies] {};
    float softeningSquare[bodies] {};
    float smoothing[bodies] {};
    float outX[bodies] {}, outY[bodies] {};
    float gain[bodies] {};             // smoothed: sky weight x level x top fade x common normaliser
    float normaliser[bodies] {};       // loudness normaliser of the body's in-band sound
    float effectiveGain[bodies] {};    // gain x normaliser
    float perihelionCos[bodies] {}, perihelionSin[bodies] {};

    // Planets: the mean square and variance of the law-shaped circular orbit and the softening
    // square and law they were computed for.
    float meanSquare[bodies] {};
    float variance[bodies] {};
    float cachedSofteningSquare[bodies] {};
    float cachedLaw[bodies] {};
    float cacheCos[cachePoints] {}, cacheSin[cachePoints] {};

    // Shared.
    int earthRow = 0;
    float earthFraction = 0.0f;
    int brightest = 0;
    bool foldBefore = false;
    bool fold = false;
    bool started = false;
    bool running = false;
    float law = 2.0f;
    float width = 1.0f;
    float earthX[bodies] {}, earthY[bodies] {};

    // Fourth-order Butterworth high-pass: two state-variable stages per channel.
    float hpCorner = -1.0f;
    float hpG = 0.0f;
    float hpA1[2] {};
    float hpIc1[2][2] {}, hpIc2[2][2] {};   // [channel][stage]
};
