// The voice side of the Orbit oscillator, measured on its output: pitch, band limit, silence,
// bounded level and no allocation.

#include "tests/sound/OrbitRig.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Tonic Year, fixed frame, no fold, note 220 Hz: every clock runs at 220 years per second.
OrbitRig yearRig (int soloBody)
{
    OrbitRig rig (rate);
    rig.params.tonic = 0;
    rig.params.frame = 0.0f;
    rig.solo (soloBody);
    rig.refresh();
    return rig;
}

// One body alone at a note, with the orbit settings given.
OrbitRig soloRig (int soloBody, float noteHz, int tonic, float frame, float ecc, float law, float soften)
{
    OrbitRig rig (rate);
    rig.params.tonic = tonic;
    rig.params.frame = frame;
    rig.params.ecc = ecc;
    rig.params.law = law;
    rig.params.soften = soften;
    rig.noteHz = noteHz;
    rig.solo (soloBody);
    rig.refresh();
    return rig;
}

// Fraction of the signal's power that lies away from the expected frequencies (each allowed a
// few bins either side): 65536 samples, four-term Blackman-Harris window (side lobes -92 dB).
double powerAwayFrom (const float* x, const std::vector<double>& frequencies)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double t = juce::MathConstants<double>::twoPi * i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (x[i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double binHz = rate / size;
    std::vector<bool> expected (size / 2 + 1, false);
    for (double f : frequencies)
    {
        const int centre = (int) std::lround (f / binHz);
        for (int b = centre - 10; b <= centre + 10; ++b)
            if (b >= 0 && b <= size / 2)
                expected[(size_t) b] = true;
    }

    double away = 0.0, total = 0.0;
    for (int b = 1; b <= size / 2; ++b)
    {
        const double p = (double) data[(size_t) b] * data[(size_t) b];
        total += p;
        if (! expected[(size_t) b])
            away += p;
    }
    return total > 0.0 ? away / total : 0.0;
}
} // namespace

TEST (OrbitVoice, OnlyTheSunGivesAPureNoteInTheFixedFrame)
{
    for (int j = 0; j < 9; ++j)
    {
        OrbitRig rig = yearRig (j);
        rig.render (9600);   // settle the gains and the high-pass
        const auto out = rig.render (24000);
        const float* left = out.getReadPointer (0);

        // A sine of amplitude A has rms A / sqrt 2 and a normalised DFT magnitude A at its pitch.
        const double rms = AudioMeasure::rms (out, 0);
        const double at220 = AudioMeasure::dftMagnitude (left, 24000, rate, 220.0);
        const double purity = at220 / (rms * std::sqrt (2.0));
        if (j == 0)
        {
            EXPECT_GT (purity, 0.99);
            EXPECT_LT (AudioMeasure::dftMagnitude (left, 24000, rate, 440.0), at220 * 0.03);
            EXPECT_GT (AudioMeasure::rms (out, 1), 0.3);   // both channels sound
        }
        else
        {
            EXPECT_LT (purity, 0.95) << "body " << j;
        }
    }
}

TEST (OrbitVoice, JupitersDominantComponentIsItsSecondSynodicHarmonic)
{
    // In the fixed frame Jupiter's harmonic m sits at |m (0.084299 - 1) + 1| x 220 Hz. Harmonic 1
    // (18.5 Hz) is far below the 40 Hz high-pass; of the rest, the analysis (law 2, soften 0.25)
    // gives harmonic 2 the largest magnitude (0.183 against 0.034 for harmonic 3 and 0.0045 for
    // harmonic 0): 0.831402 x 220 = 182.91 Hz.
    OrbitRig rig = yearRig (5);
    EXPECT_NEAR (rig.spectrum.magnitude[5][17], 0.1832f, 0.002f);
    rig.render (24000);
    const auto out = rig.render (24000);
    const double f = AudioMeasure::dominantFrequency (out.getReadPointer (0), 24000, rate, 60.0, 1000.0);
    EXPECT_NEAR (f, 182.91, 1.0);
}

TEST (OrbitVoice, NothingAboveTheBandLimitOnHighNotes)
{
    struct Case { const char* name; int body; int tonic; float frame; float ecc; float law; float soften; float noteHz; };
    const Case cases[] = {
        { "Mercury, tide, no softening", 2, 0, 0.0f, 0.0f, 4.0f, 0.0f, 3000.0f },
        { "Venus, pull, turning frame", 3, 0, 0.5f, 0.0f, 3.0f, 0.0f, 2300.0f },
        { "Mars, tide", 4, 0, 0.0f, 0.0f, 4.0f, 0.0f, 4200.0f },
        { "Moon, triple eccentricity", 1, 1, 0.0f, 3.0f, 4.0f, 0.0f, 5000.0f },
    };
    const double W = 0.45 * rate;

    for (const auto& c : cases)
    {
        OrbitRig rig = soloRig (c.body, c.noteHz, c.tonic, c.frame, c.ecc, c.law, c.soften);
        rig.render (12000);
        const auto out = rig.render (1 << 16);

        // Every component the model may produce below W: harmonic m of the synodic motion (plus
        // the body's own orbit harmonics k for the Sun and the Moon, which have no synodic part).
        Orbit::Clocks clocks;
        clocks.set (c.noteHz, rig.params, 0);
        const double r = clocks.rate[c.body];
        std::vector<double> allowed;
        for (int m = -200; m <= 200; ++m)
        {
            const double cpy = c.body < 2 ? m * (Orbit::body[c.body].cyclesPerYear - c.frame)
                                          : m * (Orbit::body[c.body].cyclesPerYear - 1.0) + 1.0 - c.frame;
            const double hz = std::abs (cpy) * r;
            if (hz < W)
                allowed.push_back (hz);
        }

        const double away = powerAwayFrom (out.getReadPointer (0), allowed);
        EXPECT_LT (away, 1e-6) << c.name;   // -60 dB
        EXPECT_GT (AudioMeasure::rms (out, 0), 0.05) << c.name;
    }
}

TEST (OrbitVoice, SilentWithoutSpectrumLevelsOrMotion)
{
    struct Case { const char* name; bool spectrum; float level; float frame; };
    const Case cases[] = {
        { "null spectrum", false, 1.0f, 0.0f },
        { "all levels 0", true, 0.0f, 0.0f },
        { "the Sun standing still in the Earth's frame", true, -1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        OrbitRig rig = yearRig (0);
        rig.params.frame = c.frame;
        if (c.level >= 0.0f)
            for (float& l : rig.params.level)
                l = c.level;
        rig.withSpectrum = c.spectrum;
        rig.refresh();
        rig.render (4800);
        EXPECT_LT (AudioMeasure::peakAll (rig.render (4800)), 1e-5f) << c.name;
    }

    // Levels dropping to 0 while the voice sounds: the output decays to silence.
    OrbitRig rig = yearRig (0);
    for (float& l : rig.params.level)
        l = 1.0f;
    EXPECT_GT (AudioMeasure::peakAll (rig.render (4800)), 0.1f);
    for (float& l : rig.params.level)
        l = 0.0f;
    rig.render (9600);
    EXPECT_LT (AudioMeasure::peakAll (rig.render (4800)), 1e-5f);
}

TEST (OrbitVoice, LevelStaysBoundedWhileEverythingSweeps)
{
    // Every setting and the note glide between random targets, as knobs and automation move
    // them (tonic and fold switch at each new target), with notes restarting now and then and a
    // broken value thrown in. Then the same with every setting jumping at once each few blocks.
    // The steady level stays near 2; a note start or a tonic switch at a low note leaves a
    // transient of up to about 8 while the high-pass settles (the slow swing of a body, large
    // next to its sound in band, passes until then). A runaway goes far beyond these bounds: a
    // loudness normaliser that glided with the gain instead of following the softening at once
    // peaked above 1e6 here.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    for (bool jumps : { false, true })
    {
        juce::Random random (20240611);
        OrbitRig rig (rate);
        Orbit::Params from = rig.params, to = rig.params;
        float fromNote = 220.0f, toNote = 220.0f;
        const int stride = jumps ? 1 : 40;
        float peak = 0.0f;
        bool finite = true;

        for (int block = 0; block < 1200; ++block)
        {
            if (block % (jumps ? 5 : stride) == 0)
            {
                from = to;
                fromNote = toNote;
                to.tonic = random.nextInt (10);
                to.frame = random.nextFloat();
                to.law = 4.0f * random.nextFloat();
                to.soften = random.nextFloat();
                to.ecc = 3.0f * random.nextFloat();
                to.fold = random.nextBool();
                to.sky = random.nextFloat();
                to.width = random.nextFloat();
                for (int j = 0; j < 9; ++j)
                {
                    to.level[j] = random.nextFloat();
                    rig.sky.brightness[j] = 0.25f + 3.75f * random.nextFloat();
                    rig.sky.visibility[j] = random.nextFloat();
                }
                toNote = 20.0f * std::pow (2.0f, 10.0f * random.nextFloat());
            }

            const float t = jumps ? 1.0f : (float) (block % stride + 1) / (float) stride;
            auto mix = [t] (float a, float b) { return a + (b - a) * t; };
            auto& p = rig.params;
            p.tonic = to.tonic;
            p.fold = to.fold;
            p.frame = mix (from.frame, to.frame);
            p.law = mix (from.law, to.law);
            p.soften = mix (from.soften, to.soften);
            p.ecc = mix (from.ecc, to.ecc);
            p.sky = mix (from.sky, to.sky);
            p.width = mix (from.width, to.width);
            for (int j = 0; j < 9; ++j)
                p.level[j] = mix (from.level[j], to.level[j]);
            rig.noteHz = fromNote * std::pow (toNote / fromNote, t);
            if (block % 97 == 0)
                p.law = notANumber;
            if (block % 150 == 0)
                rig.voice.startNote (block % 300 == 0);
            rig.refresh();

            const auto out = rig.render (256);
            finite = finite && AudioMeasure::allFinite (out);
            peak = std::max (peak, AudioMeasure::peakAll (out));
        }
        EXPECT_TRUE (finite);
        EXPECT_LT (peak, jumps ? 32.0f : 12.0f) << (jumps ? "jumps" : "sweeps");
        EXPECT_GT (peak, 0.05f);
    }
}

// The loudness normaliser sets a body's sound to unit power. A body whose sound lies mostly just
// under the high-pass corner keeps that level: the part of it that the fourth-order slope still
// lets through counts too, so the little that lies in band is not made up by 20 to 30 dB.
TEST (OrbitVoice, ABodyMostlyUnderTheHighPassIsNotBoosted)
{
    struct Case { const char* name; int body; float law; float frame; float soften; float noteHz; };
    const Case cases[] = {
        { "Uranus, bearing, 3 kHz (its first synodic harmonic at 35.7 Hz)", 7, 1.0f, 0.0f, 0.0f, 3000.0f },
        { "Neptune, bearing, half-turning frame, 20 Hz", 8, 1.0f, 0.5f, 0.5f, 20.0f },
        { "Saturn, size, half-turning frame, softened, 20 Hz", 6, 2.0f, 0.5f, 1.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        OrbitRig rig = soloRig (c.body, c.noteHz, 0, c.frame, 1.0f, c.law, c.soften);
        rig.render (24000);
        const auto out = rig.render (24000);
        EXPECT_LT (AudioMeasure::rms (out, 0), 2.0) << c.name;   // unit power gives about 0.6
    }
}

// The normaliser belongs to the softening and law of its block, which shape the sound at once:
// when the softening of a tide-law Neptune is taken away, its sound grows at once and its
// normaliser must fall at once, or the gain made for the softened orbit (a thousand times too
// much) meets the unsoftened one for several blocks. What remains is the step of Neptune's slow
// swing, which the high-pass removes within a few milliseconds (a peak of about 18).
TEST (OrbitVoice, TakingTheSofteningAwayLeavesNoRunaway)
{
    OrbitRig rig = yearRig (8);
    rig.params.law = 4.0f;
    rig.params.soften = 1.0f;
    rig.refresh();
    rig.render (24000);

    rig.params.soften = 0.0f;
    rig.refresh();
    EXPECT_LT (AudioMeasure::peakAll (rig.render (4800)), 32.0f);
    EXPECT_LT (AudioMeasure::peakAll (rig.render (24000)), 2.0f);
}

TEST (OrbitVoice, AudioPathDoesNotAllocate)
{
    OrbitRig rig (rate);
    rig.params.fold = true;
    std::vector<float> left (4096), right (4096);

    AllocationCounter::Scope scope;
    rig.voice.startNote (true);
    rig.renderInto (left.data(), right.data(), 2048);
    rig.params.law = 3.5f;
    rig.params.frame = 0.25f;
    rig.refresh();   // the spectrum analysis runs on the audio thread too
    rig.renderInto (left.data(), right.data(), 2048);
    EXPECT_EQ (scope.count(), 0);
}
