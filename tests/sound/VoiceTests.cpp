/*
 * Plays single synth voices without the engine around them and measures the samples that come out.
 * Each test builds its own rig, changes its settings, starts a note and then renders, so no state
 * passes from one test to the next. Pitch, level and spectrum are read after the first part of the
 * sound, once the attack is over, and compared with values worked out by formula. Other tests
 * compare two renders sample by sample, or look at the envelope state directly.
 */
#include "sound/MtsEspClient.h"
#include "sound/Voice.h"

#include "tests/common/AudioMeasure.h"
#include "tests/sound/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The rigs prepare their voices at this rate and the measurements assume it, so sample counts read
// as times: 4800 is 0.1 s and 24000 is 0.5 s.
constexpr double rate = 48000.0;

// One prepared voice and the settings it renders with.
struct VoiceRig
{
    // The tuning client and the table stay owned by the test, which declares them before the rig
    // so that they outlive it.
    explicit VoiceRig (int index = 0, MTSClient* mts = nullptr, const SkyWavetable* table = nullptr)
    {
        voice = std::make_unique<Voice>();
        voice->prepare (rate, table, index, mts);
        params = SynthRig::pureSine();
    }

    // Renders in blocks, the last one shorter where needed: 1037 samples become 512, 512 and 13.
    // The voice keeps its state between calls, so a second call continues the sounding note.
    juce::AudioBuffer<float> render (int numSamples, int channels = 2, int chunk = 512)
    {
        juce::AudioBuffer<float> out (channels, numSamples);
        // A new AudioBuffer holds undefined samples, so the voice must be given zeros to start
        // from.
        out.clear();
        for (int s = 0; s < numSamples; s += chunk)
            voice->render (out, s, std::min (chunk, numSamples - s), params);
        return out;
    }

    std::unique_ptr<Voice> voice;
    SynthParams params;
};

// Measures the left channel only, and only from the given sample on, which must lie inside the
// buffer.
double pitchOf (const juce::AudioBuffer<float>& out, int from)
{
    return AudioMeasure::zeroCrossingFrequency (out.getReadPointer (0) + from, out.getNumSamples() - from, rate);
}

// Lets a unique_ptr hand the client back through the library's own call instead of delete.
struct ClientDeleter
{
    void operator() (MTSClient* c) const { MTS_DeregisterClient (c); }
};
} // namespace

TEST (Voice, PitchFollowsNoteOctaveSemitoneFineOffsetAndTuningTable)
{
    struct Case
    {
        const char* what;
        int octave, semi;
        // Fine is in cents and offset in semitones. A sag of 1 lowers the pitch by 0.6 semitone,
        // from 440 to about 425.0 Hz.
        float fine, offset, sag;
        double expectedHz;
    };
    const Case cases[] {
        { "A4", 0, 0, 0.0f, 0.0f, 0.0f, 440.0 },
        { "octave up", 1, 0, 0.0f, 0.0f, 0.0f, 880.0 },
        { "fifth down an octave", -1, 7, 0.0f, 0.0f, 0.0f, 220.0 * std::exp2 (7.0 / 12.0) },
        { "fine +50 cents", 0, 0, 50.0f, 0.0f, 0.0f, 440.0 * std::exp2 (0.5 / 12.0) },
        { "pitch offset -12", 0, 0, 0.0f, -12.0f, 0.0f, 220.0 },
        { "full quake sag", 0, 0, 0.0f, 0.0f, 1.0f, 440.0 * std::exp2 (-0.6 / 12.0) },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.params.osc1.octave = c.octave;
        rig.params.osc1.semi = c.semi;
        rig.params.osc1.fine = c.fine;
        rig.params.pitchOffset = c.offset;
        rig.params.sag = c.sag;
        rig.voice->startNote (69, 1.0f, 1, false);
        const auto out = rig.render (24000);
        // At 440 Hz a tolerance of 0.03 Hz is about 0.12 cents.
        EXPECT_NEAR (pitchOf (out, 4800), c.expectedHz, 0.03) << c.what;
    }

    // A tuning master that moves every note half a semitone up.
    std::unique_ptr<MTSClient, ClientDeleter> client (MTSClient::createTableClient());
    std::array<double, 128> table {};
    // Note 69 gets 440 x 2^(0.5 / 12), about 452.9 Hz.
    for (int n = 0; n < 128; ++n)
        table[(size_t) n] = 440.0 * std::exp2 ((n - 69 + 0.5) / 12.0);
    client->setTableTuning (table);
    VoiceRig tuned (0, client.get());
    tuned.voice->startNote (69, 1.0f, 1, false);
    EXPECT_NEAR (pitchOf (tuned.render (24000), 4800), 440.0 * std::exp2 (0.5 / 12.0), 0.03);

    // The same client, now without a master: the note must return to 440 Hz although a table was
    // set earlier.
    client->setTableMasterPresent (false);
    VoiceRig untuned (0, client.get());
    untuned.voice->startNote (69, 1.0f, 1, false);
    EXPECT_NEAR (pitchOf (untuned.render (24000), 4800), 440.0, 0.03);
}

TEST (Voice, UnisonCopiesSpreadEvenlyInPitchAndAcrossTheStereoField)
{
    // Seven sine copies detuned by an octave at the outermost: 440 x 2^(k / 3) for k = -3 .. 3.
    // With full spread the lowest copy sits hard left and the highest hard right.
    VoiceRig rig;
    rig.params.unisonVoices = 7;
    // In cents from the centre to the outermost copy; three steps on each side make them 400 cents
    // apart.
    rig.params.unisonDetune = 1200.0f;
    rig.params.unisonSpread = 1.0f;
    rig.voice->startNote (69, 1.0f, 1, false);
    const auto out = rig.render (48000);
    const float* left = out.getReadPointer (0) + 9600;
    const float* right = out.getReadPointer (1) + 9600;
    // The window is the last 0.8 s of the render, in which 220, 300, 440 and 880 Hz all complete
    // whole cycles.
    const auto at = [] (const float* x, double hz) { return AudioMeasure::dftMagnitude (x, 38400, rate, hz); };

    // The copies sit at different places in the stereo field, so both sides are added before
    // asking whether a copy is there.
    for (int k = -3; k <= 3; ++k)
        EXPECT_GT (at (left, 440.0 * std::exp2 (k / 3.0)) + at (right, 440.0 * std::exp2 (k / 3.0)), 0.02) << k;
    // 300 Hz lies between the copies at 277.2 and 349.2 Hz, so hardly anything may sound there.
    EXPECT_LT (at (left, 300.0) + at (right, 300.0), 0.002);
    EXPECT_GT (at (left, 220.0), 0.05);
    EXPECT_LT (at (right, 220.0), 0.001);
    EXPECT_GT (at (right, 880.0), 0.05);
    EXPECT_LT (at (left, 880.0), 0.001);
}

TEST (Voice, AttackReachesFullLevelAfterTheAttackTime)
{
    // With the overshoot target 1.3 the value reaches 1 after tau ln(1.3 / 0.3) = 1.466 tau.
    VoiceRig rig;
    rig.params.ampAttack = 0.1f;
    rig.voice->startNote (60, 1.0f, 1, false);
    juce::AudioBuffer<float> out (2, 1);
    int reached = -1;
    // Single-sample blocks show the exact sample at which the envelope moves on to its decay. If
    // that doesn't happen within 6000 samples, reached stays -1 and the check fails.
    for (int s = 1; s <= 6000 && reached < 0; ++s)
    {
        rig.voice->render (out, 0, 1, rig.params);
        if (rig.voice->ampEnv.state == AdsrEnvelope::decay)
            reached = s;
    }
    EXPECT_NEAR (reached, 4800, 3);
}

TEST (Voice, SustainZeroEndsTheVoiceWithoutANoteOff)
{
    VoiceRig rig;
    rig.params.ampSustain = 0.0f;
    rig.params.ampDecay = 0.2f;
    rig.voice->startNote (60, 1.0f, 1, false);
    // One second is five times the decay time, and no note-off is sent.
    rig.render (48000);
    EXPECT_FALSE (rig.voice->active);
    EXPECT_EQ (rig.voice->level, 0.0f);
    EXPECT_EQ (rig.voice->ampEnv.state, AdsrEnvelope::idle);
}

TEST (Voice, RestartingASoundingVoiceDoesNotClick)
{
    // A sine at 440 Hz moves at most 2 pi 440 / 48000 of its peak per sample. A restart jumps
    // the phase back to 0; the declick and the decaying tail keep the step near that slope.
    VoiceRig rig;
    rig.voice->startNote (69, 1.0f, 1, false);
    // 1037 samples are about 9.5 cycles at 440 Hz, so the jump back to phase 0 skips roughly half
    // a cycle.
    auto before = rig.render (1000 + 37);
    const float peak = AudioMeasure::peak (before, 0, 500);
    rig.voice->startNote (76, 1.0f, 2, false);
    auto after = rig.render (2000);

    // The restart falls between the two buffers, so the step across that seam is measured first.
    float worst = std::abs (after.getSample (0, 0) - before.getSample (0, before.getNumSamples() - 1));
    for (int i = 1; i < 2000; ++i)
        worst = std::max (worst, std::abs (after.getSample (0, i) - after.getSample (0, i - 1)));
    // 660 Hz is about the pitch of note 76, the steeper of the two sines. Its largest step is
    // 0.086 of the peak, and the limit of 1.5 times that is 0.13.
    const float sineSlope = peak * 2.0f * 3.1415927f * 660.0f / 48000.0f;
    EXPECT_LT (worst, 1.5f * sineSlope);
    EXPECT_GT (peak, 0.1f);
}

TEST (Voice, SmallSignalsPassTheUndrivenStageAtAboutUnity)
{
    // Level 0.1, one centred copy (gain cos(pi/4) x 1.41), velocity gain 0.35, open filter.
    VoiceRig rig;
    rig.params.osc1.level = 0.1f;
    rig.voice->startNote (57, 1.0f, 1, false);
    const auto out = rig.render (24000);
    // 0.1 x 0.7071 x 1.41 x 0.35 = 0.0349, with 2 % allowed either way.
    const float expected = 0.1f * std::cos (0.25f * 3.1415927f) * 1.41f * 0.35f;
    EXPECT_NEAR (AudioMeasure::peak (out, 0, 12000), expected, 0.02f * expected);
    EXPECT_NEAR (AudioMeasure::peak (out, 1, 12000), expected, 0.02f * expected);
}

TEST (Voice, FullDriveSaturatesIntoABoundedTone)
{
    VoiceRig rig;
    rig.params.osc1.wave = DPWOscillator::saw;
    rig.params.drive = 1.0f;
    rig.params.unisonVoices = 7;
    rig.params.noise = 1.0f;
    rig.params.sub = 1.0f;
    rig.params.filterType = 3;
    rig.params.resonance = 20.0f;
    rig.voice->startNote (40, 1.0f, 1, false);
    const auto out = rig.render (48000);
    // Checked on its own because comparisons with NaN are false, so a running maximum can pass
    // over one.
    EXPECT_TRUE (AudioMeasure::allFinite (out));
    // tanh stays within +-1, the normaliser is 0.7 / tanh(17.5); the resonant filter and the
    // gain of 0.35 bound the rest.
    EXPECT_LT (AudioMeasure::peakAll (out), 1.0f);
    // The lower bound rules out a voice that stays bounded merely by falling almost silent.
    EXPECT_GT (AudioMeasure::rms (out, 0, 24000), 0.02);
}

TEST (Voice, PulseToneAddsAnAudibleSineAtThePulseRate)
{
    VoiceRig rig;
    // With the oscillator at level 0, the pulse tone is what remains to be measured.
    rig.params.osc1.level = 0.0f;
    rig.params.pulseTarget = 3;
    rig.params.pulseDepth = 1.0f;
    rig.params.pulseRate = 7.83f;
    rig.voice->startNote (60, 1.0f, 1, false);
    const auto out = rig.render (96000);
    // The second half lasts one second, nearly eight cycles at 7.83 Hz, so the peak does catch a
    // crest.
    const float* left = out.getReadPointer (0) + 48000;
    EXPECT_NEAR (AudioMeasure::dominantFrequency (left, 48000, rate, 2.0, 30.0, 0.05), 7.83, 0.05);
    // 0.35 x depth before the (nearly transparent) drive, then the velocity gain 0.35.
    EXPECT_NEAR (AudioMeasure::peak (out, 0, 48000), 0.35f * 0.35f, 0.01f);
}

TEST (Voice, OneChannelBufferGetsTheMeanOfLeftAndRight)
{
    SkyWavetable table;
    SynthRig::loadSkyTable (table);
    // Both rigs use index 3, which seeds their random sources alike; otherwise the two renders
    // couldn't be compared sample by sample.
    VoiceRig stereo (3, nullptr, &table);
    VoiceRig mono (3, nullptr, &table);
    for (auto* r : { &stereo, &mono })
    {
        r->params = SynthRig::defaultSound();
        r->voice->startNote (62, 0.8f, 1, false);
    }
    const auto two = stereo.render (4096, 2);
    const auto one = mono.render (4096, 1);
    // Keeps the comparison below from passing on two silent buffers.
    EXPECT_GT (AudioMeasure::rms (two, 0), 0.001);
    for (int i = 0; i < 4096; ++i)
        ASSERT_FLOAT_EQ (one.getSample (0, i), 0.5f * (two.getSample (0, i) + two.getSample (1, i))) << i;
}

TEST (Voice, RandomSourcesAreSeededFromTheVoiceIndex)
{
    // Builds a new voice per call, with detuned copies, drift and noise turned up so that the
    // random sources shape the output.
    const auto renderWith = [] (int index)
    {
        VoiceRig rig (index);
        rig.params.osc1.wave = DPWOscillator::saw;
        rig.params.unisonVoices = 5;
        rig.params.driftPitch = 20.0f;
        rig.params.noise = 0.3f;
        rig.voice->startNote (50, 1.0f, 1, false);
        return rig.render (9600);
    };
    const auto a = renderWith (4);
    const auto b = renderWith (4);
    const auto c = renderWith (5);
    int same = 0, differs = 0;
    for (int i = 0; i < 9600; ++i)
    {
        same += a.getSample (0, i) == b.getSample (0, i) ? 1 : 0;
        differs += a.getSample (0, i) != c.getSample (0, i) ? 1 : 0;
    }
    // The same index must repeat every sample exactly; another index may still coincide on up to
    // 599 of the 9600.
    EXPECT_EQ (same, 9600);
    EXPECT_GT (differs, 9000);
}

TEST (Voice, HelioAndOrbitKindsSoundAndANullSpectrumSilencesOrbit)
{
    Orbit::Spectrum spectrum;
    spectrum.analyse (2.0f, 0.25f, 1.0f);

    const auto renderKind = [&] (int wave, const Orbit::Spectrum* s)
    {
        VoiceRig rig;
        rig.params.osc1.wave = wave;
        // A plain pointer: the spectrum is declared outside the lambda so that it outlives the
        // rigs that read it.
        rig.params.orbitSpectrum = s;
        rig.voice->startNote (57, 1.0f, 1, false);
        return rig.render (24000);
    };
    const auto helio = renderKind (DPWOscillator::helio, nullptr);
    const auto orbit = renderKind (DPWOscillator::orbit, &spectrum);
    const auto silent = renderKind (DPWOscillator::orbit, nullptr);
    EXPECT_GT (AudioMeasure::rms (helio, 0, 4800), 0.001);
    EXPECT_GT (AudioMeasure::rms (orbit, 0, 4800), 0.001);
    // Without a spectrum the output must be exactly zero, not just quiet.
    EXPECT_EQ (AudioMeasure::peakAll (silent), 0.0f);
    EXPECT_TRUE (AudioMeasure::allFinite (helio));
    EXPECT_TRUE (AudioMeasure::allFinite (orbit));
}

TEST (Voice, ExtremeSettingsKeepTheOutputFinite)
{
    VoiceRig rig;
    // A reference, so the later changes reach the settings that render passes to the voice.
    auto& p = rig.params;
    p.osc1 = { 99, 9, 99, 1.0e6f, 5.0f, 7.0f };
    p.osc2 = { -4, -9, -99, -1.0e6f, 5.0f, -7.0f };
    p.cutoff = 1.0e9f;
    p.resonance = 1.0e9f;
    p.drive = 50.0f;
    p.unisonVoices = 100;
    p.unisonDetune = 1.0e5f;
    p.unisonSpread = 9.0f;
    p.ring = 3.0f;
    p.noise = 1.0f;
    // 500 semitones multiply the frequency by about 2^41.7, on top of the highest note.
    p.pitchOffset = 500.0f;
    p.pulseRate = 1.0e7f;
    p.pulseDepth = 1.0f;
    p.pulseTarget = 1;
    p.ampAttack = 0.0f;
    p.filterDecay = -1.0f;
    p.driftRate = 0.0f;
    p.keyTrack = 1.0f;
    rig.voice->startNote (127, 1.0f, 1, false);
    EXPECT_TRUE (AudioMeasure::allFinite (rig.render (9600)));

    // The opposite extremes run on the same voice, so a non-finite value left in its state by the
    // first pass could show up here too.
    p.pitchOffset = -500.0f;
    p.cutoff = 0.0f;
    p.resonance = 0.0f;
    rig.voice->startNote (0, 1.0f, 2, false);
    EXPECT_TRUE (AudioMeasure::allFinite (rig.render (9600)));
}
