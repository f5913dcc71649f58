#include "sound/Voice.h"

#include "tests/sound/ReferenceVoice.h"
#include "tests/sound/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The voice renders in blocks and lanes and skips silent stages; none of that may change its
// sound. Each case plays the same script through the live Voice and through ReferenceVoice (the
// voice as it was before that rewrite) and compares the two outputs sample by sample: the
// difference must stay 100 dB below the signal, and 120 dB where the case switches stages off
// and on.
namespace
{
constexpr double rate = 48000.0;

struct Script
{
    // A change of settings from a sample on (applied before the block that contains it).
    struct Change
    {
        int at;
        std::function<void (SynthParams&)> apply;
    };

    // What the engine does to a voice: start (or restart) a note, take a note legato (mono), or
    // release.
    struct Action
    {
        enum Kind
        {
            start,
            legato,
            release
        };
        int at;
        Kind kind;
        int note = 60;
        float velocity = 0.8f;
    };

    std::string name;
    std::function<void (SynthParams&)> patch;
    std::vector<Change> changes;
    std::vector<Action> actions { { 0, Action::start, 57, 0.8f } };
    int length = 24000;
    int chunk = 32;          // samples per render call (the processor's control step)
    int channels = 2;
    int voiceIndex = 3;
    bool newSkyAt = false;   // a new sky (bank flip and fade) in the middle of the note
    double limitDb = -100.0; // the largest difference allowed, relative to the signal
};

struct Rendered
{
    std::vector<float> left, right;
    int activeAtEnd = 0;
};

// Plays a script through one voice of type V. The wavetable is the caller's, so both voices
// hear the same bank flips; `advance` moves its fade once per chunk as the processor does per
// block.
template <typename V>
Rendered play (const Script& script, SkyWavetable& table, bool advance)
{
    V voice;
    voice.prepare (rate, &table, script.voiceIndex, nullptr);
    Orbit::Spectrum spectrum;
    spectrum.analyse (2.0f, 0.25f, 1.0f);

    SynthParams params = SynthRig::defaultSound();
    params.orbitSpectrum = &spectrum;
    script.patch (params);

    Rendered out;
    juce::AudioBuffer<float> block (script.channels, script.chunk);
    for (int now = 0; now < script.length; now += script.chunk)
    {
        const int n = std::min (script.chunk, script.length - now);
        const auto inBlock = [&] (int at) { return at >= now && at < now + n; };
        for (const auto& c : script.changes)
            if (inBlock (c.at))
                c.apply (params);
        for (const auto& a : script.actions)
        {
            if (! inBlock (a.at))
                continue;
            if (a.kind == Script::Action::start)
                voice.startNote (a.note, a.velocity, (unsigned) a.at + 1, false);
            else if (a.kind == Script::Action::legato)
            {
                voice.note = a.note;
                voice.glideTarget = (float) a.note;
                voice.releasing = false;
            }
            else
                voice.release();
        }
        if (script.newSkyAt && inBlock (script.length / 2))
        {
            SkyWavetable::Partials partials {};
            for (int h = 1; h <= 9; ++h)
                partials[(size_t) h - 1] = { 2 * h - 1, 1.0f / (float) h, 0.7f * (float) h, 0.2f * (float) (5 - h) };
            table.regenerate (partials);
        }

        block.clear();
        voice.render (block, 0, n, params);
        for (int s = 0; s < n; ++s)
        {
            out.left.push_back (block.getSample (0, s));
            out.right.push_back (block.getSample (script.channels - 1, s));
        }
        if (advance)
            table.advanceCrossfade (n, rate);
    }
    out.activeAtEnd = voice.active ? 1 : 0;
    return out;
}

// Energy of the difference over energy of the signal, in dB.
double differenceDb (const Rendered& a, const Rendered& b, double& signalRms)
{
    double signal = 0.0, error = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        signal += (double) a.left[i] * a.left[i] + (double) a.right[i] * a.right[i];
        const double dl = (double) a.left[i] - b.left[i];
        const double dr = (double) a.right[i] - b.right[i];
        error += dl * dl + dr * dr;
    }
    signalRms = std::sqrt (signal / (2.0 * (double) a.left.size()));
    if (error == 0.0)
        return -400.0;
    return 10.0 * std::log10 (error / std::max (signal, 1.0e-300));
}

using Patch = std::function<void (SynthParams&)>;

Patch oscillators (int wave1, int wave2)
{
    return [=] (SynthParams& p)
    {
        p.osc1.wave = wave1;
        p.osc2.wave = wave2;
        p.osc1.pw = 0.3f;
        p.osc2.pw = 0.62f;
    };
}

std::vector<Script> cases()
{
    std::vector<Script> all;
    const auto add = [&] (std::string name, Patch patch) { all.push_back ({ std::move (name), std::move (patch), {} }); };
    // Stages at level or amount 0 are skipped, not computed and multiplied by 0; turning them
    // on and off must leave the sound within -120 dB of the reference.
    const auto addStage = [&] (std::string name, Patch patch)
    {
        add (std::move (name), std::move (patch));
        all.back().limitDb = -120.0;
    };

    add ("default sound", [] (SynthParams&) {});
    add ("saw and saw", oscillators (DPWOscillator::saw, DPWOscillator::saw));
    add ("sine and pulse", oscillators (DPWOscillator::sine, DPWOscillator::pulse));
    add ("pulse and sky", oscillators (DPWOscillator::pulse, DPWOscillator::sky));
    add ("sky and saw", oscillators (DPWOscillator::sky, DPWOscillator::saw));
    add ("helio and saw", oscillators (DPWOscillator::helio, DPWOscillator::saw));
    add ("saw and orbit", oscillators (DPWOscillator::saw, DPWOscillator::orbit));
    add ("orbit and helio", oscillators (DPWOscillator::orbit, DPWOscillator::helio));
    for (const int unison : { 1, 3, 7 })
    {
        add ("saw unison " + std::to_string (unison), [=] (SynthParams& p)
             {
                 oscillators (DPWOscillator::saw, DPWOscillator::pulse) (p);
                 p.unisonVoices = unison;
                 p.unisonDetune = 20.0f;
             });
        add ("sky unison " + std::to_string (unison), [=] (SynthParams& p) { p.unisonVoices = unison; });
    }
    add ("plain two saws, 24 dB", [] (SynthParams& p) { p = SynthRig::plainTwoSaws(); });
    add ("worst case pulse", [] (SynthParams& p) { p = SynthRig::worstCase (DPWOscillator::pulse); });
    add ("worst case sky", [] (SynthParams& p) { p = SynthRig::worstCase (DPWOscillator::sky); });
    addStage ("sub", [] (SynthParams& p) { p.sub = 0.7f; });
    addStage ("noise", [] (SynthParams& p) { p.noise = 0.6f; });
    addStage ("ring", [] (SynthParams& p) { p.ring = 0.5f; });
    add ("full ring, saws", [] (SynthParams& p) { oscillators (DPWOscillator::saw, DPWOscillator::saw) (p); p.ring = 1.0f; });
    for (const float drive : { 0.0f, 0.3f, 1.0f })
        addStage ("drive " + std::to_string (drive), [=] (SynthParams& p)
             {
                 oscillators (DPWOscillator::saw, DPWOscillator::sky) (p);
                 p.drive = drive;
             });
    for (const int type : { 0, 1, 2, 3 })
        add ("filter type " + std::to_string (type), [=] (SynthParams& p)
             {
                 oscillators (DPWOscillator::pulse, DPWOscillator::saw) (p);
                 p.filterType = type;
                 p.resonance = 6.0f;
                 p.envAmount = 0.8f;
             });
    add ("resonance 20, driven", [] (SynthParams& p)
         {
             oscillators (DPWOscillator::saw, DPWOscillator::pulse) (p);
             p.filterType = 3;
             p.resonance = 20.0f;
             p.drive = 0.6f;
             p.envAmount = 1.0f;
         });
    for (const int target : { 0, 1, 2, 3 })
        add ("pulse target " + std::to_string (target), [=] (SynthParams& p)
             {
                 p.pulseTarget = target;
                 p.pulseDepth = 0.8f;
             });
    add ("pitch envelope, key track, bend", [] (SynthParams& p)
         {
             p.pitchEnvAmount = 7.0f;
             p.keyTrack = 1.0f;
             p.pitchBend = 1.5f;
             p.pitchOffset = -5.0f;
             p.sag = 0.4f;
         });
    add ("no drift", [] (SynthParams& p) { p.driftPitch = p.driftCutoff = 0.0f; });
    add ("low note, slow drift", [] (SynthParams& p) { oscillators (DPWOscillator::saw, DPWOscillator::pulse) (p); p.pitchOffset = -40.0f; p.driftRate = 0.05f; });

    // Stages switched on and off while the note sounds: what was skipped must come back in step.
    {
        Script s { "stages toggled", oscillators (DPWOscillator::saw, DPWOscillator::pulse), {} };
        s.changes = { { 3000, [] (SynthParams& p) { p.sub = 0.8f; p.ring = 0.6f; p.noise = 0.3f; p.drive = 0.7f; } },
                      { 9000, [] (SynthParams& p) { p.sub = 0.0f; p.ring = 0.0f; p.noise = 0.0f; p.drive = 0.0f; } },
                      { 21000, [] (SynthParams& p) { p.sub = 0.5f; p.ring = 0.2f; p.unisonVoices = 6; } },
                      { 30000, [] (SynthParams& p) { p.osc2.level = 0.0f; p.osc1.wave = DPWOscillator::sky; } },
                      { 36000, [] (SynthParams& p) { p.osc2.level = 0.7f; p.unisonVoices = 2; p.filterType = 3; } } };
        s.length = 48000;
        s.limitDb = -120.0;
        all.push_back (s);
    }
    {
        Script s { "oscillator levels to zero and back", [] (SynthParams& p) { p.unisonVoices = 5; }, {} };
        s.changes = { { 2000, [] (SynthParams& p) { p.osc1.level = 0.0f; } },
                      { 20000, [] (SynthParams& p) { p.osc1.level = 0.9f; p.osc2.level = 0.0f; } },
                      { 38000, [] (SynthParams& p) { p.osc2.level = 0.6f; } } };
        s.length = 48000;
        s.limitDb = -120.0;
        all.push_back (s);
    }

    // Mono legato with glide, a restart while sounding (declick and tail), a release to the end.
    {
        Script s { "mono legato, restart and release", [] (SynthParams& p) { p.mono = true; p.glideTime = 0.08f; }, {} };
        s.actions = { { 0, Script::Action::start, 48, 0.9f },
                      { 6000, Script::Action::legato, 55 },
                      { 12001, Script::Action::legato, 43 },
                      { 18000, Script::Action::start, 60, 0.5f },
                      { 26000, Script::Action::release } };
        s.changes = { { 26000, [] (SynthParams& p) { p.ampRelease = 0.1f; } } };
        s.length = 36000;
        all.push_back (s);
    }
    {
        Script s { "poly restart and sustain zero", [] (SynthParams& p) { p.ampSustain = 0.0f; p.ampDecay = 0.3f; p.ampAttack = 0.01f; }, {} };
        s.actions = { { 0, Script::Action::start, 64, 1.0f }, { 7000, Script::Action::start, 52, 0.6f } };
        s.length = 48000;
        all.push_back (s);
    }

    // A new sky arrives mid-note: the bank flip and the 50 ms crossfade.
    {
        Script s { "new sky during the note", [] (SynthParams& p) { p.unisonVoices = 4; }, {} };
        s.newSkyAt = true;
        all.push_back (s);
    }

    // Render call sizes that do not line up with the control blocks, and a one-channel buffer.
    {
        Script s { "odd render calls", oscillators (DPWOscillator::sky, DPWOscillator::pulse), {} };
        s.chunk = 37;
        all.push_back (s);
        s.name = "long render calls";
        s.chunk = 512;
        all.push_back (s);
        s.name = "one channel";
        s.channels = 1;
        s.chunk = 100;
        all.push_back (s);
    }
    return all;
}
} // namespace

TEST (VoiceEquivalence, EveryPatchSoundsAsTheReferenceVoiceWithin100Db)
{
    for (const auto& script : cases())
    {
        SkyWavetable tableA, tableB;
        SynthRig::loadSkyTable (tableA);
        SynthRig::loadSkyTable (tableB);
        const auto before = play<reference::ReferenceVoice> (script, tableA, true);
        const auto after = play<Voice> (script, tableB, true);

        double signalRms = 0.0;
        const double db = differenceDb (before, after, signalRms);
        EXPECT_GT (signalRms, 1.0e-3) << script.name;
        EXPECT_LT (db, script.limitDb) << script.name;
        EXPECT_EQ (before.activeAtEnd, after.activeAtEnd) << script.name;
    }
}

TEST (VoiceEquivalence, RandomSourcesFollowTheSameSequencePerVoice)
{
    // Noise, unison start phases and drift all come from generators seeded by the voice index:
    // the same index gives the reference's sound, a different one does not.
    Script script { "noise and drift", [] (SynthParams& p)
                    {
                        oscillators (DPWOscillator::saw, DPWOscillator::saw) (p);
                        p.noise = 0.8f;
                        p.unisonVoices = 7;
                        p.driftPitch = 40.0f;
                        p.driftRate = 5.0f;
                    }, {} };
    script.actions = { { 0, Script::Action::start, 50, 0.8f }, { 9000, Script::Action::start, 53, 0.8f } };
    for (const int index : { 0, 7, 15 })
    {
        script.voiceIndex = index;
        SkyWavetable tableA, tableB;
        const auto before = play<reference::ReferenceVoice> (script, tableA, false);
        const auto after = play<Voice> (script, tableB, false);
        double signalRms = 0.0;
        EXPECT_LT (differenceDb (before, after, signalRms), -100.0) << index;

        script.voiceIndex = index + 1;
        const auto other = play<Voice> (script, tableB, false);
        EXPECT_GT (differenceDb (before, other, signalRms), -20.0) << index;
    }
}
