#include "processor/SkyToSound.h"
#include "sound/Constellation.h"
#include "sound/ConstellationEngine.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
enum Body { sun, moon, mercury, venus, mars, jupiter, saturn, uranus, neptune };
enum Type { conjunct, sextile, square, trine, opposite };

// A sky state given by its aspects alone, as far as the build reads it.
struct Sky
{
    std::vector<AstroState::Aspect> aspects;
    operator AstroState() const
    {
        AstroState state;
        state.aspects = aspects;
        return state;
    }
};

std::vector<int> starsOf (const Constellation& c) { return { c.stars, c.stars + c.starCount }; }

std::unique_ptr<ConstellationEngine> makeEngine (const Sky& sky, int block = 8192)
{
    auto e = std::make_unique<ConstellationEngine>();
    e->prepare ({ 48000.0, (juce::uint32) block, 2 });
    e->takeOver (SkyToSound::constellation (sky, 0.15f));
    return e;
}
} // namespace

TEST (Constellation, BuildRanksAndChoosesStarsAndLines)
{
    // The three strongest join Sun, Moon and Mars: three stars, three lines in rank order.
    // Weak aspects, self-aspects and bodies outside the nine never count.
    {
        const Sky sky { { { sun, moon, conjunct, 0.5f }, { mars, moon, square, 0.8f }, { sun, mars, trine, 0.8f },
                          { venus, saturn, sextile, 0.1f }, { jupiter, jupiter, conjunct, 1.0f },
                          { 11, sun, trine, 1.0f } } };
        const auto c = SkyToSound::constellation (sky, 0.15f);
        EXPECT_EQ (starsOf (c), (std::vector<int> { sun, moon, mars }));
        ASSERT_EQ (c.lineCount, 3);
        // Equal strengths: lower type first; the lower body always becomes a.
        EXPECT_EQ (c.lines[0].a, moon); EXPECT_EQ (c.lines[0].b, mars); EXPECT_EQ (c.lines[0].type, square);
        EXPECT_EQ (c.lines[1].a, sun); EXPECT_EQ (c.lines[1].b, mars); EXPECT_EQ (c.lines[1].type, trine);
        EXPECT_EQ (c.lines[2].a, sun); EXPECT_EQ (c.lines[2].b, moon);
    }
    // Sun-Moon and Mercury-Venus fill the four stars; Mars-Jupiter would make six and is
    // skipped; a weaker line among the four stars still becomes the third.
    {
        const Sky sky { { { sun, moon, conjunct, 0.9f }, { mercury, venus, sextile, 0.8f },
                          { mars, jupiter, trine, 0.7f }, { venus, sun, opposite, 0.3f } } };
        const auto c = SkyToSound::constellation (sky, 0.15f);
        EXPECT_EQ (starsOf (c), (std::vector<int> { sun, moon, mercury, venus }));
        ASSERT_EQ (c.lineCount, 3);
        EXPECT_EQ (c.lines[2].a, sun);
        EXPECT_EQ (c.lines[2].b, venus);
        EXPECT_EQ (c.lines[2].type, opposite);
    }
    // Nothing strong enough: no stars.
    EXPECT_EQ (SkyToSound::constellation (Sky { { { sun, moon, conjunct, 0.149f } } }, 0.15f).starCount, 0);
}

// A new build is taken over only when its stars or lines differ; voices keep their own copy.
TEST (Constellation, TakeOverByHash)
{
    ConstellationEngine engine;
    engine.prepare ({ 48000.0, 512, 2 });
    EXPECT_FALSE (engine.takeOver (Constellation {}));

    const Sky a { { { sun, jupiter, conjunct, 0.9f } } };
    const Sky sameButWeaker { { { sun, jupiter, conjunct, 0.4f } } };
    const Sky otherType { { { sun, jupiter, trine, 0.9f } } };
    EXPECT_TRUE (engine.takeOver (SkyToSound::constellation (a, 0.15f)));
    EXPECT_FALSE (engine.takeOver (SkyToSound::constellation (sameButWeaker, 0.15f)));
    EXPECT_FLOAT_EQ (engine.current.lines[0].strength, 0.9f);
    engine.noteOn (60, 100);
    EXPECT_TRUE (engine.takeOver (SkyToSound::constellation (otherType, 0.15f)));
    EXPECT_EQ (engine.voices[0].constellation.lines[0].type, conjunct);

}

// Note 69 on a lone Sun-Jupiter line: conjunct Sun 440 / Jupiter 220 Hz; trine Jupiter a fifth
// up (329.6 Hz); opposite Sun an octave down (220 Hz), Jupiter an octave up (440 Hz). Measured
// from each star's tone; the mix carries both.
TEST (Constellation, StarPitchesFollowTheLineType)
{
    struct Case { int type; double sunHz, jupiterHz; };
    for (const auto c : { Case { conjunct, 440.0, 220.0 }, Case { trine, 440.0, 329.63 }, Case { opposite, 220.0, 440.0 } })
    {
        SCOPED_TRACE (c.type);
        auto e = makeEngine (Sky { { { sun, jupiter, c.type, 0.9f } } });
        e->noteOn (69, 127);
        e->render (8192);
        EXPECT_NEAR (AudioMeasure::dominantFrequency (e->getStarTone (0), 8192, 48000.0, 100.0, 600.0, 0.5), c.sunHz, 0.5);
        EXPECT_NEAR (AudioMeasure::dominantFrequency (e->getStarTone (1), 8192, 48000.0, 100.0, 600.0, 0.5), c.jupiterHz, 0.5);
        for (double f : { c.sunHz, c.jupiterHz })
            EXPECT_GT (AudioMeasure::dftMagnitude (e->getOutput (0) + 4096, 4096, 48000.0, f), 0.01);
    }

    // Note 127 on Mercury (an octave up) at 48 kHz: 25.1 kHz lies above 21.6 kHz, so Mercury
    // sounds no harmonic; Venus (12.5 kHz) keeps its fundamental only.
    auto e = makeEngine (Sky { { { mercury, venus, conjunct, 0.9f } } });
    e->noteOn (127, 127);
    EXPECT_EQ (e->voices[0].stars[0].partialCount, 0);
    EXPECT_EQ (e->voices[0].stars[1].partialCount, 1);
    e->render (4096);
    juce::AudioBuffer<float> tones (2, 4096);
    tones.copyFrom (0, 0, e->getStarTone (0), 4096);
    tones.copyFrom (1, 0, e->getStarTone (1), 4096);
    EXPECT_EQ (AudioMeasure::peak (tones, 0), 0.0f);
    EXPECT_GT (AudioMeasure::peak (tones, 1), 0.1f);
}

// Velocity 127: the envelope peaks at 1 and settles at 0.75 with a 0.15 s time constant;
// controller 123 lets voices ring out, controller 120 silences them at once.
TEST (Constellation, EnvelopeAndStops)
{
    auto e = makeEngine (Sky { { { sun, mars, square, 0.9f }, { moon, neptune, sextile, 0.6f } } }, 480);
    e->noteOn (60, 127);
    EXPECT_FLOAT_EQ (e->voices[0].gain, 1.0f);
    int attackSamples = 0;
    while (e->voices[0].env.state == AdsrEnvelope::attack && attackSamples < 48000)
    {
        e->render (1);
        ++attackSamples;
    }
    EXPECT_FLOAT_EQ (e->voices[0].env.value, 1.0f);
    EXPECT_NEAR (attackSamples, 0.09 * 48000, 0.05 * 0.09 * 48000);   // Neptune's attack, the longest
    for (int b = 0; b < 15; ++b)   // 0.15 s: the excess over sustain falls to 1/e
        e->render (480);
    EXPECT_NEAR (e->voices[0].env.value - 0.75f, 0.25f * std::exp (-1.0f), 0.005f);
    for (int b = 0; b < 200; ++b)
        e->render (480);
    EXPECT_NEAR (e->voices[0].env.value, 0.75f, 1.0e-3f);

    e->noteOn (64, 90);
    e->allNotesOff (true);
    EXPECT_TRUE (e->voices[0].active && e->voices[0].releasing);
    for (int b = 0; b < 600 && e->voices[0].active; ++b)
        e->render (480);
    EXPECT_FALSE (e->voices[0].active);   // rang out (time constant: Neptune's 1.3 s release / 3)
    EXPECT_FALSE (e->voices[1].active);

    e->noteOn (60, 100);
    e->noteOn (67, 100);
    e->render (480);
    e->allNotesOff (false);
    for (const auto& v : e->voices)
        EXPECT_FALSE (v.active);
    e->render (480);
    EXPECT_EQ (AudioMeasure::dftMagnitude (e->getOutput (0), 480, 48000.0, 261.6), 0.0);
}

// A stolen voice attacks from the level it had, so taking it over makes no step in the sound.
TEST (Constellation, StolenVoiceAttacksFromItsCurrentLevel)
{
    auto e = makeEngine (Sky { { { sun, moon, sextile, 0.9f } } }, 480);
    for (int n = 0; n < 8; ++n)
        e->noteOn (48 + n, 127);
    for (int b = 0; b < 100; ++b)   // 1 s: every voice near its sustain of 0.75
        e->render (480);
    const float before = e->voices[0].env.value;
    ASSERT_NEAR (before, 0.75f, 0.01f);

    e->noteOn (60, 127);
    ASSERT_EQ (e->voices[0].note, 60);
    EXPECT_EQ (e->voices[0].env.state, AdsrEnvelope::attack);
    EXPECT_EQ (e->voices[0].env.value, before);
    e->render (1);
    EXPECT_GT (e->voices[0].env.value, before);
    EXPECT_LT (e->voices[0].env.value, before + 0.01f);
}

// Nine notes held: the ninth takes the oldest voice unless one is releasing; playing, starting
// and taking over never allocate.
TEST (Constellation, NinthNoteTakesTheOldestVoiceWithoutAllocating)
{
    auto e = makeEngine (Sky { { { sun, moon, sextile, 0.9f }, { moon, neptune, opposite, 0.8f },
                                 { sun, neptune, square, 0.7f } } }, 512);
    const AstroState next = Sky { { { venus, uranus, trine, 0.5f } } };
    AllocationCounter::Scope scope;
    for (int n = 0; n < 8; ++n)
    {
        e->noteOn (48 + n, 100);
        e->render (512);
    }
    e->noteOn (70, 100);
    EXPECT_EQ (e->voices[0].note, 70);
    e->noteOn (71, 100);
    EXPECT_EQ (e->voices[1].note, 71);

    e->noteOff (53);   // voice 5 releases
    e->noteOn (72, 100);
    EXPECT_EQ (e->voices[5].note, 72);
    EXPECT_FALSE (e->voices[5].releasing);

    EXPECT_TRUE (e->takeOver (SkyToSound::constellation (next, 0.15f)));
    for (int b = 0; b < 50; ++b)
        e->render (512);
    EXPECT_EQ (scope.count(), 0);

    // No stars: notes are ignored.
    ConstellationEngine empty;
    empty.prepare ({ 48000.0, 512, 2 });
    empty.noteOn (60, 100);
    EXPECT_FALSE (empty.voices[0].active);
}
