/*
 * Drives the synthesizer engine with timed notes, controllers and settings and checks both the
 * recorded samples and the state of its voices. A typical test fills the rig's params, queues
 * events at absolute sample positions, renders up to a chosen sample and then looks at voices or
 * measures pitch. Rendering stops before the sample it is given, so an event on sample n shows its
 * effect after a render to n + 1; many checks here rest on that. Events must be queued before the
 * render that passes them, while a change of params takes hold with the next render. Two tests
 * call the engine's process themselves to choose buffers, step sizes or raw MIDI bytes.
 */
#include "sound/SynthEngine.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/sound/SynthRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Pitch of the recorded left channel over [from, from + length).
double pitchOf (const SynthRig& rig, std::int64_t from, int length)
{
    // The bare pointer carries no bound, so from + length must stay within what has been rendered.
    // The callers also keep the stretch clear of pitch changes: 4800 + 19000 ends at 23800, just
    // before a bend at 24000.
    return AudioMeasure::zeroCrossingFrequency (rig.recorded[0].data() + from, length, rig.sampleRate);
}

// The value is the raw 14-bit wheel position, 0 to 16383 with 8192 at rest, so the top of the
// wheel is 8191/8192 of a full bend and not quite all of it.
juce::MidiMessage bend (int channel, int value) { return juce::MidiMessage::pitchWheel (channel, value); }
} // namespace

TEST (SynthEngine, A4SoundsAt440HzAndChannelOneBendMovesByTheBendRange)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.noteOn (0, 69);
    rig.schedule (24000, bend (1, 16383));
    rig.renderUntil (48000);

    EXPECT_NEAR (pitchOf (rig, 4800, 19000), 440.0, 0.05);
    // A range of 2 semitones times 8191/8192 gives about 493.876 Hz. A full 2 semitones would be
    // only 0.007 Hz higher, inside the tolerance, so the exact check on bendSemitones below is
    // what tells the two apart.
    const double up = 440.0 * std::exp2 (2.0 * 8191.0 / 8192.0 / 12.0);
    EXPECT_NEAR (pitchOf (rig, 28800, 19000), up, 0.05);
    EXPECT_FLOAT_EQ (rig.engine->bendSemitones, 2.0f * 8191.0f / 8192.0f);
}

TEST (SynthEngine, MemberChannelBendPressureAndTimbreReachOnlyThatChannel)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.noteOn (0, 45, 100, 1);
    rig.noteOn (0, 57, 100, 3);
    // 4096 is half of the upward travel of 8192, so 24 semitones means a member channel bends by
    // up to 48, against 2 on channel 1.
    rig.schedule (100, bend (3, 8192 + 4096));                                   // half up: 24 semitones
    rig.schedule (100, juce::MidiMessage::channelPressureChange (3, 127));
    rig.schedule (100, juce::MidiMessage::controllerEvent (3, 74, 0));
    rig.renderUntil (24000);

    // These point into the engine's own voice array. They stay good for the second half of the
    // test because no later note takes either voice.
    const Voice* member = rig.voiceFor (57);
    const Voice* other = rig.voiceFor (45);
    ASSERT_NE (member, nullptr);
    ASSERT_NE (other, nullptr);
    EXPECT_FLOAT_EQ (member->noteBend, 24.0f);
    EXPECT_FLOAT_EQ (member->pressure, 1.0f);
    EXPECT_FLOAT_EQ (member->timbre, 0.0f);
    EXPECT_FLOAT_EQ (other->noteBend, 0.0f);
    EXPECT_FLOAT_EQ (other->pressure, 0.0f);
    EXPECT_FLOAT_EQ (other->timbre, 0.5f);

    // Channel 1 pressure and timbre go to every voice.
    rig.schedule (24000, juce::MidiMessage::channelPressureChange (1, 0));
    // Both values differ from what the voices held before: the member's pressure falls from 1 to 0
    // and the other voice's timbre rises from its resting 0.5 to 1.
    rig.schedule (24000, juce::MidiMessage::controllerEvent (1, 74, 127));
    rig.renderUntil (24100);
    EXPECT_FLOAT_EQ (member->pressure, 0.0f);
    EXPECT_FLOAT_EQ (other->timbre, 1.0f);

    // The bent member voice alone: 220 Hz up two octaves.
    SynthRig solo;
    // A separate rig, because zero crossings of two notes mixed together would give the pitch of
    // neither.
    solo.params = SynthRig::pureSine();
    solo.noteOn (0, 57, 100, 3);
    solo.schedule (0, bend (3, 8192 + 4096));
    solo.renderUntil (24000);
    EXPECT_NEAR (pitchOf (solo, 4800, 19000), 880.0, 0.1);
}

TEST (SynthEngine, StrummedChordNotesStartOnTheirExactSamplesAcrossBlocks)
{
    // 0.05 s at 48 kHz: 2400 samples between chord notes. The key lands mid-block, so both
    // children fall inside later blocks, checked with blocks of 512 and with 32-sample steps.
    for (const int block : { 512, 32, 1000 })
    {
        SynthRig rig (48000.0, block);
        rig.params = SynthRig::pureSine();
        rig.params.chordShape[1] = 4;
        rig.params.chordShape[2] = 7;
        rig.params.chordSize = 3;
        rig.params.chordStrum = 0.05f;
        rig.noteOn (100, 60);

        // Covers samples 0 to 2499, so the child due on 2500 must still be waiting. One sample
        // more must start it; a start one sample early or late fails one of the two checks.
        rig.renderUntil (100 + 2400);
        EXPECT_EQ (rig.activeVoices(), 1) << "block " << block;
        rig.renderUntil (100 + 2400 + 1);
        EXPECT_NE (rig.voiceFor (64), nullptr) << "block " << block;
        rig.renderUntil (100 + 4800);
        EXPECT_EQ (rig.activeVoices(), 2) << "block " << block;
        rig.renderUntil (100 + 4800 + 1);
        EXPECT_NE (rig.voiceFor (67), nullptr) << "block " << block;

        // The children sound from their first sample on: the root alone before, more after.
        EXPECT_NEAR (rig.voiceFor (64)->velocity, 100.0f / 127.0f * 0.93f, 1e-6f);
        // The loss is 0.07 of the root's velocity per chord step: 100/127 is about 0.787, which
        // gives 0.732 for the first child and 0.677 for the second.
        EXPECT_NEAR (rig.voiceFor (67)->velocity, 100.0f / 127.0f * 0.86f, 1e-6f);
    }
}

TEST (SynthEngine, ReleasingTheRootBeforeItsStrumCancelsTheWaitingNotes)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.params.chordShape[1] = 4;
    rig.params.chordShape[2] = 7;
    rig.params.chordSize = 3;
    rig.params.chordStrum = 0.05f;
    rig.noteOn (100, 60);
    rig.noteOff (3000, 60);   // after the first child, before the second
    rig.renderUntil (3001);
    ASSERT_NE (rig.voiceFor (64), nullptr);
    EXPECT_TRUE (rig.voiceFor (64)->releasing);   // a started child is released with its root
    // Well past 4900, where the second child was due, so a missing voice means it was cancelled
    // and is not merely late.
    rig.renderUntil (12000);
    EXPECT_EQ (rig.voiceFor (67), nullptr);
    // An entry left active could still start its note later, after its root has gone.
    for (const auto& e : rig.engine->strumQueue)
        EXPECT_FALSE (e.active);
}

TEST (SynthEngine, UnstrummedChordStartsTogetherAndReleasesTogether)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.params.chordShape[1] = 4;
    rig.params.chordShape[2] = 7;
    rig.params.chordSize = 3;
    rig.params.chordShape[3] = 200;   // beyond the size: never read
    rig.noteOn (0, 60, 127);
    rig.renderUntil (1);
    ASSERT_EQ (rig.activeVoices(), 3);
    EXPECT_FLOAT_EQ (rig.voiceFor (60)->velocity, 1.0f);
    EXPECT_FLOAT_EQ (rig.voiceFor (64)->velocity, 0.93f);
    EXPECT_FLOAT_EQ (rig.voiceFor (67)->velocity, 0.86f);

    // Only the root's key goes up; the children have no note-off of their own and must follow the
    // root.
    rig.noteOff (10, 60);
    rig.renderUntil (11);
    for (const int n : { 60, 64, 67 })
        EXPECT_TRUE (rig.voiceFor (n)->releasing) << n;

    // Children past note 127 are skipped.
    rig.noteOn (20, 124);
    // 124 + 4 is 128 and 124 + 7 is 131, both past the last MIDI note, so the root sounds alone
    // and is recorded with no children.
    rig.renderUntil (21);
    EXPECT_NE (rig.voiceFor (124), nullptr);
    EXPECT_EQ (rig.engine->chordChildren[124].count, 0);
}

TEST (SynthEngine, SeventeenthNoteStealsTheQuietestReleasingVoiceElseTheOldest)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    // The long release keeps the voices let go at 1000 and 5000 sounding at 9000, so no voice is
    // free and one has to be stolen.
    rig.params.ampRelease = 2.0f;
    for (int i = 0; i < 16; ++i)
        rig.noteOn (i * 10, 40 + i);
    // The sixteen notes filled voices 0 to 15 in order and none is releasing yet, so the choice
    // falls to age: voice 0, which holds note 40.
    rig.noteOn (400, 80);
    rig.renderUntil (401);
    EXPECT_EQ (rig.voiceFor (40), nullptr);          // the oldest went
    ASSERT_NE (rig.voiceFor (80), nullptr);
    EXPECT_EQ (rig.voiceFor (80), &rig.engine->voices[0]);

    // Two released voices: the one released first is quieter and is taken.
    rig.noteOff (1000, 45);
    rig.noteOff (5000, 50);
    // Voice 5 (note 45) has been fading for 8000 samples by now and voice 10 (note 50) for 4000,
    // so voice 5 is the quieter one.
    rig.noteOn (9000, 81);
    rig.renderUntil (9001);
    EXPECT_EQ (rig.voiceFor (45), nullptr);
    EXPECT_NE (rig.voiceFor (50), nullptr);
    EXPECT_EQ (rig.voiceFor (81), &rig.engine->voices[5]);

    // Striking a releasing key again restarts that same voice.
    rig.noteOn (9100, 50);
    rig.renderUntil (9101);
    EXPECT_EQ (rig.voiceFor (50), &rig.engine->voices[10]);
    EXPECT_FALSE (rig.voiceFor (50)->releasing);
}

TEST (SynthEngine, MonoLegatoGlidesWithoutANewAttackAndBack)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.params.mono = true;
    rig.params.glideTime = 0.05f;
    // Tells a legato move from a new attack: the first attack is long over at 12000, while a new
    // one would last 480 samples and still be running 64 samples after the second key. The sustain
    // below full level leaves a decay to be seen.
    rig.params.ampAttack = 0.01f;
    rig.params.ampSustain = 0.8f;
    rig.noteOn (0, 60);
    rig.noteOn (12000, 64);
    // Only 64 samples into a glide of 0.05 s, so the pitch must lie strictly between the two keys.
    rig.renderUntil (12000 + 64);

    // Mono play stays on voice 0, so this one reference serves for the rest of the test.
    const Voice& v = rig.engine->voices[0];
    EXPECT_EQ (rig.activeVoices(), 1);
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.ampEnv.state, AdsrEnvelope::decay);   // no new attack
    EXPECT_GT (v.glideNote, 60.0f);
    EXPECT_LT (v.glideNote, 64.0f);

    rig.renderUntil (36000);
    EXPECT_NEAR (pitchOf (rig, 26000, 9600), 440.0 * std::exp2 ((64 - 69) / 12.0), 0.1);

    // Key 60 was never let go, so releasing 64 must hand the voice back to it instead of ending
    // the note.
    rig.noteOff (36000, 64);
    rig.renderUntil (60000);
    EXPECT_EQ (v.note, 60);
    EXPECT_FALSE (v.releasing);
    EXPECT_NEAR (pitchOf (rig, 50000, 9600), 440.0 * std::exp2 ((60 - 69) / 12.0), 0.1);

    rig.noteOff (60000, 60);
    rig.renderUntil (60001);
    EXPECT_TRUE (v.releasing);
    EXPECT_EQ (v.ampEnv.state, AdsrEnvelope::release);
}

TEST (SynthEngine, SustainPedalHoldsReleasedNotesUntilItGoesUp)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.controller (0, 64, 127);
    rig.noteOn (10, 60);
    rig.noteOn (10, 67);
    rig.noteOff (100, 60);
    rig.noteOff (100, 67);
    rig.renderUntil (2000);
    EXPECT_FALSE (rig.voiceFor (60)->releasing);

    // Struck again under the pedal: restarted, its pending release forgotten.
    rig.noteOn (2000, 60);
    // At this point key 60 is down again and key 67 has been up since 100, so the pedal has one
    // release to carry out and not two.
    rig.controller (3000, 64, 0);
    rig.renderUntil (3001);
    EXPECT_FALSE (rig.voiceFor (60)->releasing);
    EXPECT_TRUE (rig.voiceFor (67)->releasing);
}

TEST (SynthEngine, MonoKeyStillHeldKeepsSoundingWhenThePedalGoesUp)
{
    // Pedal down, a key pressed and released leaves a pending release on the mono voice; the
    // next key starts the voice again (and a third one retakes it legato). Lifting the pedal
    // must not end the note whose key is still down.
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.params.mono = true;
    rig.controller (0, 64, 127);
    rig.noteOn (10, 60);
    rig.noteOff (500, 60);
    rig.noteOn (1000, 62);
    rig.noteOn (1500, 64);
    // 62 is no longer the key that sounds. Its release under the pedal must not be left waiting on
    // the voice, which now belongs to 64.
    rig.noteOff (1600, 62);
    rig.controller (2000, 64, 0);
    rig.renderUntil (4000);

    const Voice& v = rig.engine->voices[0];
    EXPECT_TRUE (v.active);
    EXPECT_FALSE (v.releasing);
    EXPECT_EQ (v.note, 64);

    rig.noteOff (4000, 64);
    rig.renderUntil (4001);
    EXPECT_TRUE (v.releasing);
}

TEST (SynthEngine, AllSoundOffStopsAtOnceAllNotesOffLetsReleasesRing)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.noteOn (0, 60);
    rig.noteOn (0, 64);
    // Controller 123 is All Notes Off and acts like lifting the keys; controller 120 further down
    // is All Sound Off and cuts the releases too.
    rig.controller (1000, 123, 0);
    rig.renderUntil (1001);
    EXPECT_EQ (rig.activeVoices(), 2);
    EXPECT_TRUE (rig.voiceFor (60)->releasing);

    rig.noteOn (2000, 70);
    rig.controller (2100, 120, 0);
    rig.renderUntil (2200);
    EXPECT_EQ (rig.activeVoices(), 0);
    // Sample 2099 still sounds and 2100 is exactly zero, so the cut falls on the event's own
    // sample, without a fade.
    EXPECT_GT (std::abs (rig.recorded[0][2099]), 0.0f);
    for (std::int64_t i = 2100; i < 2200; ++i)
        ASSERT_EQ (rig.recorded[0][(size_t) i], 0.0f) << i;
}

TEST (SynthEngine, ResetSilencesEveryVoiceAndForgetsThePedalAndHeldNotes)
{
    // Notes held by the pedal, then a reset: the next block is silent and a note played after it
    // releases on its note-off, as the pedal went with the reset.
    SynthRig rig;
    rig.params = SynthRig::defaultSound();
    rig.controller (0, 64, 127);
    for (int i = 0; i < 6; ++i)
        rig.noteOn (100 * i, 48 + 5 * i);
    rig.renderUntil (24576);
    ASSERT_EQ (rig.activeVoices(), 6);
    EXPECT_GT (std::abs (rig.recorded[0].back()), 0.0f);

    // Called between two renders, not sent as an event, so the voices must be gone before another
    // sample is rendered.
    rig.engine->reset();
    EXPECT_EQ (rig.activeVoices(), 0);
    rig.renderUntil (25088);
    for (std::int64_t i = 24576; i < 25088; ++i)
        ASSERT_EQ (rig.recorded[0][(size_t) i], 0.0f) << i;

    rig.noteOn (25088, 60);
    rig.noteOff (26000, 60);
    rig.renderUntil (26001);
    ASSERT_NE (rig.voiceFor (60), nullptr);
    EXPECT_TRUE (rig.voiceFor (60)->releasing);
}

TEST (SynthEngine, SwitchingBetweenPolyAndMonoReleasesEverything)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    rig.noteOn (0, 60);
    rig.noteOn (0, 64);
    rig.renderUntil (100);
    // No event marks the change of mode; the engine has to notice it in the settings, and one
    // sample is enough for that.
    rig.params.mono = true;
    rig.renderUntil (101);
    EXPECT_TRUE (rig.voiceFor (60)->releasing);
    EXPECT_TRUE (rig.voiceFor (64)->releasing);
}

TEST (SynthEngine, MalformedMidiBytesAreIgnoredOrClamped)
{
    SynthRig rig;
    rig.params = SynthRig::pureSine();
    const std::uint8_t noteTooHigh[] { 0x90, 200, 100 };
    const std::uint8_t loudNote[] { 0x90, 60, 255 };
    const std::uint8_t offTooHigh[] { 0x80, 250, 0 };
    const std::uint8_t pressureTooHigh[] { 0xA0, 200, 255 };
    // Taken as they stand, these bytes combine to 255 | 255 << 7 = 32767, about three times a full
    // upward bend. Hence the check that bendValue stays within 1.
    const std::uint8_t wildBend[] { 0xE0, 0xFF, 0xFF };
    const std::uint8_t wildTimbre[] { 0xB2, 74, 0xFF };
    // A note-on status with no data bytes: reading its note or velocity would run past the end of
    // the event.
    const std::uint8_t shortNote[] { 0x91 };
    const std::uint8_t sysex[] { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xF7 };
    juce::MidiBuffer midi;
    // The arrays turn into pointers here and lose their size, so the length 3 is written out and
    // the shorter and longer messages are added separately.
    for (const auto* m : { noteTooHigh, loudNote, offTooHigh, pressureTooHigh, wildBend, wildTimbre })
        midi.addEvent (m, 3, 10);
    midi.addEvent (shortNote, 1, 11);
    midi.addEvent (sysex, (int) sizeof (sysex), 12);
    midi.addEvent (loudNote, 3, -50);     // clamped to the start
    midi.addEvent (loudNote, 3, 99999);   // clamped to the end

    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    rig.engine->setParams (rig.params);
    rig.engine->process (out, midi);

    EXPECT_TRUE (AudioMeasure::allFinite (out));
    // The valid note arrives three times, at the start, at 10 and at the end, always on key 60,
    // and retakes its voice. A second voice would mean that note 200 had been let in.
    EXPECT_EQ (rig.activeVoices(), 1);
    ASSERT_NE (rig.voiceFor (60), nullptr);
    EXPECT_FLOAT_EQ (rig.voiceFor (60)->velocity, 1.0f);
    EXPECT_LE (std::abs (rig.engine->bendValue), 1.0f);
}

TEST (SynthEngine, SubRangeStepsSoundTheSameAsOneBlock)
{
    // The processor renders the live synthesizer in 32-sample steps with MIDI shifted to each
    // step; that must sound exactly like one whole-block render.
    const auto run = [] (int step)
    {
        SynthRig rig;
        rig.params = SynthRig::defaultSound();
        rig.params.chordShape[1] = 7;
        rig.params.chordSize = 2;
        rig.params.chordStrum = 0.003f;
        juce::MidiBuffer block;
        // With a strum of 0.003 s, 144 samples at 48 kHz, the child is due at 181: inside the same
        // 512-sample block, but several 32-sample steps after its root.
        block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 37);
        block.addEvent (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 60), 300);
        block.addEvent (juce::MidiMessage::pitchWheel (2, 10000), 301);
        block.addEvent (juce::MidiMessage::noteOff (1, 60), 450);

        juce::AudioBuffer<float> out (2, 1024);
        out.clear();
        juce::MidiBuffer stepMidi;
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < 512; s += step)
            {
                // Events are moved to the step's own time: the note at 300 goes to the step from
                // 288 as sample 12. The half-open window gives an event to exactly one step,
                // provided step divides 512.
                stepMidi.clear();
                if (b == 0)
                    for (const auto e : block)
                        if (e.samplePosition >= s && e.samplePosition < s + step)
                            stepMidi.addEvent (e.data, e.numBytes, e.samplePosition - s);
                rig.engine->setParams (rig.params);
                rig.engine->process (out, b * 512 + s, step, stepMidi);
            }
        return out;
    };

    const auto whole = run (512);
    const auto stepped = run (32);
    // Two silent renders would also be equal, so this makes sure there is something to compare.
    EXPECT_GT (AudioMeasure::peakAll (whole), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (whole.getSample (c, i), stepped.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (SynthEngine, RenderingAllocatesNothingInPolyMonoAndChordPlay)
{
    SynthRig rig;
    rig.params = SynthRig::defaultSound();
    rig.params.chordShape[1] = 4;
    rig.params.chordShape[2] = 7;
    rig.params.chordShape[3] = 11;
    rig.params.chordSize = 4;
    rig.params.chordStrum = 0.002f;
    rig.params.osc2.wave = 5;   // Orbit
    rig.engine->setParams (rig.params);

    // The MIDI is built before any counting starts, as filling a buffer may itself allocate.
    juce::MidiBuffer blocks[4];
    // 24 keys with chords of four ask for far more than the 16 voices, so the stealing path runs
    // as well.
    for (int i = 0; i < 24; ++i)
        blocks[0].addEvent (juce::MidiMessage::noteOn (1 + i % 3, 40 + i, (juce::uint8) 100), i * 20);
    // The pedal goes down ahead of the note-offs, so they are held back until block 2 lifts it at
    // sample 50.
    blocks[1].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    for (int i = 0; i < 24; ++i)
        blocks[1].addEvent (juce::MidiMessage::noteOff (1 + i % 3, 40 + i), 10 + i * 20);
    blocks[2].addEvent (juce::MidiMessage::pitchWheel (2, 12000), 5);
    blocks[2].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 50);
    // 40 strikes over 12 keys hit the same notes again and again, some still held and some just
    // released.
    for (int i = 0; i < 40; ++i)
        blocks[3].addEvent (juce::MidiMessage::noteOn (1, 50 + i % 12, (juce::uint8) 100), i * 12);
    for (int i = 0; i < 40; i += 2)
        blocks[3].addEvent (juce::MidiMessage::noteOff (1, 50 + i % 12), i * 12 + 6);

    juce::AudioBuffer<float> out (2, 512);
    std::int64_t allocations = 0;
    for (const bool mono : { false, true })
    {
        // The engine is not reset, so the change to mono meets the notes left from poly play and
        // its release of them is counted too.
        rig.params.mono = mono;
        rig.engine->setParams (rig.params);
        for (int pass = 0; pass < 3; ++pass)
            for (const auto& midi : blocks)
            {
                out.clear();
                // The count covers process alone; clearing the buffer and setting the parameters
                // stay outside it.
                AllocationCounter::arm();
                rig.engine->process (out, 0, 512, midi);
                allocations += AllocationCounter::disarm();
            }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (AudioMeasure::allFinite (out));
}

// A call with an infinite pulse width plays it held to its range (0.05 .. 0.95); the next
// call's move away from it is not a distance and counts as none, so the sound stays finite. (As
// a distance it gave the width NaN at the call's last control block.)
TEST (SynthEngine, AMoveFromAnInfinitePulseWidthCountsAsNone)
{
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SynthRig rig;
        rig.params = SynthRig::plainTwoSaws();
        rig.params.osc1.wave = 2;   // Pulse
        rig.noteOn (0, 57);
        rig.params.osc1.pw = bad;
        // The infinite width has to be rendered once before it is changed, or the engine would see
        // no move away from it.
        rig.renderUntil (512);
        rig.params.osc1.pw = 0.5f;
        // 0.5 minus infinity is infinite, and an infinite distance times zero is NaN. The render
        // runs on to 2048 so that a NaN kept in the voice would show up too.
        rig.renderUntil (2048);
        for (const auto& channel : rig.recorded)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); })) << bad;
    }
}
