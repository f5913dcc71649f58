/*
 * Turns the parameters, the sky values and the running modulation state into the records that the
 * sound engines use for one block. build() reads the base values, adds the sky pushes, then
 * applies the matrix; finishEffects() must follow it, since it uses the tempo and delay offset
 * stored there. controlStep() then advances the modulators and lays the fast routes over a copy of
 * the finished synth record. ModulationState carries phases, wheel, held random value, flare count
 * and quake sag from block to block, so block-rate routes start from where the last control step
 * left the modulators.
 */
#include "processor/BlockParams.h"

#include <cmath>

namespace
{
using Feed = AstroMapping::Feed;
using namespace ModMatrix;
using BlockParams::Inputs;

// Lengths in quarter notes of the sync choices; index 0 is "Free" and is never looked up.
constexpr double lfoDivQ[] = { 0.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0, 8.0 };
// A quarter lasts 0.5 s at 120 BPM, so index 6 (0.75) gives 0.375 s.
constexpr double delayDivQ[] = { 0.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 2.0, 4.0 };
constexpr double pulseDivQ[] = { 0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };

// Chord intervals by chord_mode 0..6 ("Sky", 7, is built from the sky values).
constexpr std::int32_t chordShapes[7][6] = { {}, { 0, 7, 12 }, { 0, 4, 7 }, { 0, 3, 7 },
                                             { 0, 4, 7, 11 }, { 0, 3, 7, 10 }, { 0, 5, 7 } };
// Says how many entries of each row above are notes. The rest of a row is zero-filled and looks
// like a root, so a row and its count must change together.
constexpr std::int32_t chordCounts[7] = { 0, 3, 3, 3, 4, 4, 3 };

constexpr int controlStepSamples = 32;

// The matrix's sky sources are the sky values in feed order.
static_assert (numSkySources == AstroMapping::numFeeds);

// A parameter's value as the record wants it: a choice's index, a rounded integer, a switch.
struct Reader
{
    const ParamPointers& params;

    float operator() (Param::Index index) const noexcept { return params.read (index); }
    int choice (Param::Index index) const noexcept { return (int) params.read (index); }
    // Rounding matters for values that land just under a whole number: 2.9999 reads as 3 here,
    // where the truncating cast in choice() would give 2.
    int rounded (Param::Index index) const noexcept { return (int) std::lround (params.read (index)); }
    bool on (Param::Index index) const noexcept { return params.read (index) > 0.5f; }
};

// The sync tables are indexed by a choice parameter, which cannot leave its list; the clamp only
// guards the table.
template <size_t N>
double division (const double (&table)[N], int index) noexcept
{
    return table[juce::jlimit (0, (int) N - 1, index)];
}

// Needs lfo1 to pulse to be neighbours in the enum, because routeAmount() uses the distance from
// lfo1 as its index into the three modulator values.
bool isModulator (Source source) noexcept { return source >= lfo1 && source <= pulse; }

// A matrix source value (step values of the LFOs and Pulse), scaled by the row's depth: the
// three modulators swing both ways, every other source only adds.
float routeAmount (Source source, float depth, const float (&modulators)[3], const float* sky, float wheel) noexcept
{
    // Modulators run from 0 to 1 and are centred here: a value of 0.75 at depth 0.4 gives 0.2, a
    // value of 0.25 gives -0.2, and 0.5 changes nothing.
    if (isModulator (source))
        return 2.0f * (modulators[source - lfo1] - 0.5f) * depth;
    // The distance from firstSky is the feed index, so the sky sources must keep the order of the
    // feeds; the static_assert above compares only their number.
    if (source >= firstSky && source < firstSky + AstroMapping::numFeeds)
        return sky[source - firstSky] * depth;
    if (source == ModMatrix::wheel)
        return wheel * depth;
    // Zero is neutral for every destination: it adds nothing, and where the amount is an exponent
    // the factor becomes 1.
    return 0.0f;
}

// The thirteen synthesizer destinations of the matrix, shared by the static routes of the block
// and the fast routes of each control step.
void applySynthDestination (SynthParams& p, Destination destination, float x) noexcept
{
    // Each case changes the value already in the record, so several rows on one destination add
    // up. The clamp runs after each route, which makes row order matter near a limit. Cut-off
    // moves in octaves: 1000 Hz with x = 0.5 becomes 1000 * 2^1.5, about 2828 Hz.
    switch ((int) destination)
    {
        case ModMatrix::cutoff:      p.cutoff = juce::jlimit (20.0f, 20000.0f, p.cutoff * std::exp2 (3.0f * x)); break;
        case ModMatrix::resonance:   p.resonance = juce::jlimit (0.5f, 20.0f, p.resonance + 4.0f * x); break;
        case ModMatrix::envAmount:   p.envAmount = juce::jlimit (-1.0f, 1.0f, p.envAmount + 0.6f * x); break;
        // The sum has no clamp here, unlike the other destinations: two routes of x = 0.5 add 6
        // each and give 12.
        case ModMatrix::pitch:       p.pitchOffset += 12.0f * x; break;
        case ModMatrix::osc2Fine:    p.osc2.fine = juce::jlimit (-100.0f, 100.0f, p.osc2.fine + 50.0f * x); break;
        case ModMatrix::pulseWidth:
            p.osc1.pw = juce::jlimit (0.05f, 0.95f, p.osc1.pw + 0.3f * x);
            p.osc2.pw = juce::jlimit (0.05f, 0.95f, p.osc2.pw + 0.3f * x);
            break;
        case ModMatrix::osc1Level:   p.osc1.level = juce::jlimit (0.0f, 1.0f, p.osc1.level + x); break;
        case ModMatrix::osc2Level:   p.osc2.level = juce::jlimit (0.0f, 1.0f, p.osc2.level + x); break;
        case ModMatrix::uniDetune:   p.unisonDetune = juce::jlimit (0.0f, 60.0f, p.unisonDetune + 25.0f * x); break;
        case ModMatrix::uniSpread:   p.unisonSpread = juce::jlimit (0.0f, 1.0f, p.unisonSpread + 0.5f * x); break;
        case ModMatrix::driftPitch:  p.driftPitch = juce::jlimit (0.0f, 50.0f, p.driftPitch + 20.0f * x); break;
        case ModMatrix::driftCutoff: p.driftCutoff = juce::jlimit (0.0f, 2.0f, p.driftCutoff + 0.8f * x); break;
        case ModMatrix::pulseDepth:  p.pulseDepth = juce::jlimit (0.0f, 1.0f, p.pulseDepth + 0.5f * x); break;
        default: break;
    }
}

// The ten sky pushes of the synthesizer and effect destinations (the drum push is applied with
// the kit settings), each skipped while its lock bit is set.
void applySkyPushes (SynthParams& s, FXChain::Params& fx, const float* v, float k, int lockMask) noexcept
{
    // A lock is the bit at the destination's enum value, so reordering that enum changes the
    // meaning of the mask.
    const auto unlocked = [lockMask] (AstroMapping::Destination d) { return (lockMask & (1 << d)) == 0; };

    // The sun's push is neutral at 0.35, not at 0. With k = 1, sunAlt = 0.85 and the other feeds
    // at 0, the exponent is 1.4 and the cut-off rises about 2.64 times.
    if (unlocked (AstroMapping::cut))
        s.cutoff = juce::jlimit (20.0f, 20000.0f,
                                 s.cutoff * std::exp2 (k * (2.8f * (v[Feed::sunAlt] - 0.35f) + 1.8f * v[Feed::solarWind] - 0.7f * v[Feed::cloud])));
    if (unlocked (AstroMapping::res))
        s.resonance = juce::jlimit (0.5f, 20.0f, s.resonance + k * (2.0f * v[Feed::f107] + 2.5f * v[Feed::tension]));
    if (unlocked (AstroMapping::env))
        s.envAmount = juce::jlimit (-1.0f, 1.0f, s.envAmount + 0.4f * k * v[Feed::bzSouth]);
    if (unlocked (AstroMapping::drf))
    {
        // One factor scales both drifts. With k = 1, tension and kp at 0 and magField at 0.5 it is
        // 0.5, so a calm sky halves the drift; at k = 2 the same sky brings it to 0.
        const float m = (1.0f + k * (1.2f * v[Feed::tension] + 2.5f * v[Feed::kp] - 0.5f))
                        * (1.0f + 0.6f * k * (0.5f - v[Feed::magField]));
        s.driftPitch = juce::jlimit (0.0f, 100.0f, s.driftPitch * m);
        s.driftCutoff = juce::jlimit (0.0f, 3.0f, s.driftCutoff * m + 0.5f * k * v[Feed::seismic]);
    }
    if (unlocked (AstroMapping::det))
        s.osc2.fine = juce::jlimit (-120.0f, 120.0f, s.osc2.fine + 32.0f * k * v[Feed::tension]);
    if (unlocked (AstroMapping::bln))
        s.osc2.level = juce::jlimit (0.0f, 1.0f, s.osc2.level + 0.3f * k * v[Feed::harmony]);
    if (unlocked (AstroMapping::pw))
    {
        // Both oscillators shift by the same amount, which keeps their difference until one meets
        // a limit. A moonPhase of 0.5 is neutral; 1 gives +0.18 at k = 1.
        const float shift = 0.36f * k * (v[Feed::moonPhase] - 0.5f);
        s.osc1.pw = juce::jlimit (0.05f, 0.95f, s.osc1.pw + shift);
        s.osc2.pw = juce::jlimit (0.05f, 0.95f, s.osc2.pw + shift);
    }
    if (unlocked (AstroMapping::dly))
    {
        fx.delayMix = juce::jlimit (0.0f, 1.0f, fx.delayMix + 0.15f * k * v[Feed::density]);
        fx.delayFeedback = juce::jlimit (0.0f, 0.95f, fx.delayFeedback + 0.35f * k * v[Feed::xray]);
        // The tide stretches both sides together, while spread pushes them apart with opposite
        // signs. With k = 1, tide and moonPhase at 1 and magDecl at 0.5, t is 1.15 and spread
        // 0.15, so 0.4 s on both sides becomes about 0.529 s left and 0.391 s right. A synced
        // delay overwrites both times in finishEffects().
        const float t = 1.0f + 0.3f * k * (v[Feed::tide] - 0.5f);
        const float spread = 0.15f * (2.0f * v[Feed::moonPhase] - 1.0f) + 0.2f * (v[Feed::magDecl] - 0.5f);
        fx.delayTimeL = juce::jlimit (0.001f, 2.0f, fx.delayTimeL * t * (1.0f + k * spread));
        fx.delayTimeR = juce::jlimit (0.001f, 2.0f, fx.delayTimeR * t * (1.0f - k * spread));
    }
    if (unlocked (AstroMapping::rev))
    {
        fx.reverbSize = juce::jlimit (0.0f, 1.0f, fx.reverbSize + 0.35f * k * v[Feed::harmony]);
        fx.reverbMix = juce::jlimit (0.0f, 1.0f, fx.reverbMix + k * (0.2f * v[Feed::moonAlt] + 0.25f * v[Feed::cloud]));
    }
}

// "Sky" chord: third, fifth, seventh and ninth chosen by harmony against tension.
void buildSkyChord (SynthParams& s, float harmony, float tension) noexcept
{
    // Writes three to five notes, within the six slots that the fixed chords fill. Harmony 0.7
    // with tension 0.2 gives 0, 4, 7, 11; both at 0.6 gives 0, 4, 7, 10, 14.
    int size = 0;
    s.chordShape[size++] = 0;
    s.chordShape[size++] = harmony < tension ? 3 : 4;
    s.chordShape[size++] = tension > 0.75f ? 6 : 7;
    // Tension is tested first, so when both values exceed 0.55 the chord gets 10 and not 11.
    if (tension > 0.55f)
        s.chordShape[size++] = 10;
    else if (harmony > 0.55f)
        s.chordShape[size++] = 11;
    // This test is independent of the seventh, so a chord can have the ninth without one: both
    // values at 0.5 give 0, 4, 7, 14.
    if (std::abs (harmony - tension) < 0.12f)
        s.chordShape[size++] = 14;
    // Slots past this size are not cleared here, so the size alone marks the end of the chord.
    s.chordSize = size;
}

// Output lies between 0 and 1: phase 0 gives 0.5, phase 0.25 gives 1 and phase 0.75 gives 0.
// routeAmount() relies on this range when it subtracts the centre.
double sineSource (double phase) noexcept
{
    return 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase);
}

// The synth record straight from the parameters.
void readSynth (const Reader& read, const Inputs& in, SynthParams& s) noexcept
{
    // The pointers let one loop fill two separate members; their order must match the oscillator
    // numbers of the parameters.
    SynthParams::Osc* oscs[Param::numOscillators] = { &s.osc1, &s.osc2 };
    for (int i = 0; i < Param::numOscillators; ++i)
    {
        auto& o = *oscs[i];
        o.wave = read.choice (Param::oscWave (i));
        o.octave = read.rounded (Param::oscOctave (i));
        o.semi = read.rounded (Param::oscSemi (i));
        o.fine = read (Param::oscFine (i));
        o.level = read (Param::oscLevel (i));
        o.pw = read (Param::oscPw (i));
    }
    s.filterType = read.choice (Param::filtType);
    s.cutoff = read (Param::filtCutoff);
    s.resonance = read (Param::filtReso);
    s.envAmount = read (Param::filtEnvAmt);
    s.keyTrack = read (Param::filtKeytrack);
    s.ring = read (Param::oscRing);
    s.noise = read (Param::oscNoise);
    s.sub = read (Param::oscSub);
    s.pitchEnvAmount = read (Param::pitchEnvAmt);
    s.drive = read (Param::filtDrive);
    s.velToCutoff = read (Param::filtVelAmt);
    s.ampDynamics = read (Param::ampDyn);
    s.filterAttack = read (Param::fenvAttack);
    s.filterDecay = read (Param::fenvDecay);
    s.filterSustain = read (Param::fenvSustain);
    s.filterRelease = read (Param::fenvRelease);
    s.ampAttack = read (Param::aenvAttack);
    s.ampDecay = read (Param::aenvDecay);
    s.ampSustain = read (Param::aenvSustain);
    s.ampRelease = read (Param::aenvRelease);
    s.driftRate = read (Param::driftRate);
    s.driftPitch = read (Param::driftPitch);
    s.driftCutoff = read (Param::driftCutoff);
    s.mono = read.on (Param::voiceMode);
    s.glideTime = read (Param::glideTime);
    s.unisonVoices = read.rounded (Param::uniVoices);
    s.unisonDetune = read (Param::uniDetune);
    s.unisonSpread = read (Param::uniSpread);
    // pitchOffset has to start at zero because the matrix routes add to it.
    s.pitchBend = 0.0f;
    s.pitchOffset = 0.0f;
    s.mpePressToAmp = read (Param::mpePressAmp);
    s.mpePressToCutoff = read (Param::mpePressCut);
    s.mpeTimbreToCutoff = read (Param::mpeTimbCut);
    s.pulseRate = read (Param::pulseRate);
    s.pulseTarget = read.choice (Param::pulseTarget);
    s.chordStrum = read (Param::chordStrum);
    s.bendRange = read (Param::bendRange);

    // With the sky group switched off, the orbit's sky amount becomes 0 whatever its parameter
    // says.
    const bool skyGroupOn = (in.feedMask & AstroMapping::maskOf (AstroMapping::sky)) != 0;
    s.orbit.tonic = read.choice (Param::orbitTonic);
    s.orbit.frame = read (Param::orbitFrame);
    s.orbit.law = read (Param::orbitLaw);
    s.orbit.soften = read (Param::orbitSoften);
    s.orbit.ecc = read (Param::orbitEcc);
    s.orbit.fold = read.on (Param::orbitFold);
    s.orbit.sky = skyGroupOn ? read (Param::orbitSky) : 0.0f;
    s.orbit.width = read (Param::orbitWidth);
    for (int b = 0; b < Orbit::numBodies; ++b)
        s.orbit.level[b] = read (Param::orbitLevel (b));
    // Without a pointer the record keeps its defaults, since build() resets it before this call.
    if (in.orbitSky != nullptr)
        s.orbitSky = *in.orbitSky;
    s.orbitSpectrum = nullptr;   // each engine points it at its own analysis before rendering
}

// Leaves the reverb mode and the cavity fields to build(). The delay times set here are still
// provisional: sky pushes, sync and the matrix offset can change them.
void readEffects (const Reader& read, FXChain::Params& fx) noexcept
{
    fx.delayOn = read.on (Param::dlyOn);
    fx.delayTimeL = read (Param::dlyTimeL);
    fx.delayTimeR = read (Param::dlyTimeR);
    fx.delayFeedback = read (Param::dlyFeedback);
    fx.delayTone = read (Param::dlyTone);
    fx.delayMix = read (Param::dlyMix);
    fx.delayCross = read (Param::dlyCross);
    fx.delayWow = read (Param::dlyWow);
    fx.reverbOn = read.on (Param::revOn);
    fx.reverbSize = read (Param::revSize);
    fx.reverbPredelay = read (Param::revPredelay);
    fx.reverbMix = read (Param::revMix);
    fx.reverbTone = read (Param::revTone);
}

// The matrix routes to the drum bus and the world levels, gathered over the rows.
struct Offsets
{
    // Sums stay unclamped while rows are gathered, so opposite routes cancel fully; limits come
    // where the kit, world and aux settings use them. tone is an exponent of two, the others are
    // plain additions.
    float tone = 0.0f, drive = 0.0f, crush = 0.0f, wobble = 0.0f;
    float rain = 0.0f, storm = 0.0f, quake = 0.0f, aux = 0.0f;
};

// The kit settings with the drum push, whose influence stops at 1.
DrumKit::Params kitSettings (const Reader& read, const float* v, const Offsets& offsets, float influence, int lockMask) noexcept
{
    const float tune = read (Param::drumTune);
    const float toneHz = juce::jlimit (500.0f, 16000.0f, read (Param::drumTone) * std::exp2 (offsets.tone));

    float kickPunch = read (Param::drumKickPunch);
    float wobble = juce::jlimit (0.0f, 1.0f, read (Param::drumWobble) + offsets.wobble);
    float drive = juce::jlimit (0.0f, 1.0f, read (Param::drumDrive) + offsets.drive);
    float crush = juce::jlimit (0.0f, 1.0f, read (Param::drumCrush) + offsets.crush);
    float snareSnap = read (Param::drumSnareSnap);
    float kickPitch = read (Param::drumKickPitch);
    float hatTone = read (Param::drumHatTone);

    // The synthesizer pushes accept an influence up to 2, but the drums stop at 1. The matrix
    // offsets are already in the values above, so a locked drum push does not disable them.
    const float k2 = juce::jmin (influence, 1.0f);
    if ((lockMask & (1 << AstroMapping::drm)) == 0 && k2 > 0.001f)
    {
        kickPunch = juce::jlimit (0.0f, 1.0f, kickPunch + 0.3f * k2 * v[Feed::tension]);
        // The moon term is a triangle: moonPhase 0.5 gives the full push, 0 and 1 give none.
        wobble = juce::jlimit (0.0f, 1.0f, wobble + 0.35f * k2 * (1.0f - 2.0f * std::abs (v[Feed::moonPhase] - 0.5f)));
        drive = juce::jlimit (0.0f, 1.0f, drive + 0.3f * k2 * v[Feed::solarWind]);
        crush = juce::jlimit (0.0f, 1.0f, crush + 0.35f * k2 * v[Feed::kp]);
        snareSnap = juce::jlimit (0.0f, 1.0f, snareSnap + 0.25f * k2 * v[Feed::tension]);
        // Dividing by 12 makes the exponent count in semitones: full seismic at k2 = 1 lowers the
        // pitch by five, a factor of about 0.749.
        kickPitch *= std::exp2 (-5.0f * k2 * v[Feed::seismic] / 12.0f);
        hatTone *= std::exp2 (0.8f * k2 * (v[Feed::sunAlt] - 0.5f));
    }

    DrumKit::Params kit;
    kit.level = juce::jlimit (0.0f, 2.0f, read (Param::drumLevel));
    kit.tune = tune;
    kit.decay = juce::jlimit (0.25f, 4.0f, read (Param::drumDecay));
    kit.toneHz = toneHz;
    kit.drive = drive;
    kit.crush = crush;
    kit.wobble = wobble;
    kit.kickPitch = kickPitch;
    kit.kickPunch = kickPunch;
    kit.kickClick = read (Param::drumKickClick);
    kit.snareBody = read (Param::drumSnareBody);
    kit.snareSnap = snareSnap;
    kit.hatTone = hatTone;
    kit.width = read (Param::drumWidth);
    return kit;
}

// Rain and storm from the sky (or the accents), the standing rumble from the sky's Rumble and
// Rumble Hi (or the quake accent); the rain's tone follows the synth's cut-off.
WorldSounds::Params worldSettings (const Reader& read, const Inputs& in, const Offsets& offsets, float synthCutoff) noexcept
{
    const float* v = in.sky;
    // The accents are read by position: 0 is rain, 1 is quake and 2 is thunder.
    const float rainAccent = in.worldAccents[0];
    const float quakeAccent = in.worldAccents[1];
    const float cloud = v[Feed::cloud];
    const float rain = v[Feed::rain];
    const float influence = std::min (read (Param::astroInfluence), 1.0f);

    WorldSounds::Params world;
    // The louder of accent and sky wins, they do not add, and the accent ignores the influence.
    // Cloud 0.5 and rain 0.3 at influence 1 give 0.34; a rain accent of 0.6 raises that to 0.6.
    world.rain.amountTarget = juce::jlimit (0.0f, 1.0f, std::max (rainAccent, (cloud * 0.08f + rain) * influence));
    world.rain.level = std::min (2.0f, std::max (0.0f, read (Param::rainLevel) + offsets.rain));
    world.rain.toneHz = synthCutoff * 1.4f;
    world.rain.mode = read (Param::rainMode);
    world.rain.colour = read (Param::rainColor);
    world.rain.track = read (Param::rainTrack);
    world.rain.drive = read (Param::rainDrive);

    world.storm.influence = influence;
    world.storm.cloud = cloud;
    world.storm.rain = rain;
    world.storm.storm = v[Feed::storm];
    world.storm.stormLevel = read (Param::stormLevel) + offsets.storm;

    world.thunderAccent = in.worldAccents[2];

    const float quakeLevel = std::min (std::max (0.0f, read (Param::quakeLevel) + offsets.quake), 1.4f);
    // The quake accent counts for half here, so a full accent guarantees 0.5 even with the quake
    // level at 0. The astro influence plays no part in the rumble.
    world.rumbleAmount = juce::jlimit (0.0f, 1.0f, std::max (quakeAccent * 0.5f, quakeLevel * v[Feed::rumble]));
    // An accent above 0.05 lifts the brightness to at least 0.55; a smaller one leaves it to the
    // sky.
    world.rumbleBrightness = juce::jlimit (0.0f, 1.0f, std::max (quakeAccent > 0.05f ? 0.55f : 0.0f, v[Feed::rumbleHi]));
    return world;
}
} // namespace

namespace BlockParams
{
// Masking the low four bits accepts controller 1 on every channel. The last such message in the
// buffer wins, and with none the old position stays. Call it before build() for the wheel to act
// in the same block.
void takeModWheel (ModulationState& state, const juce::MidiBuffer& midi) noexcept
{
    for (const auto m : midi)
        if (m.numBytes >= 3 && (m.data[0] & 0xf0) == 0xb0 && m.data[1] == 1)
            state.modWheel = (float) juce::jmin (127, (int) m.data[2]) / 127.0f;
}

void build (const ParamPointers& params, const Inputs& in, ModulationState& state, Records& out) noexcept
{
    const Reader read { params };
    const float* v = in.sky;
    const int lockMask = in.lockMask;
    const bool skyGroupOn = (in.feedMask & AstroMapping::maskOf (AstroMapping::sky)) != 0;
    const bool sunGroupOn = (in.feedMask & AstroMapping::maskOf (AstroMapping::sun)) != 0;
    const float influence = read (Param::astroInfluence);

    // The base records from the parameters.
    SynthParams& s = out.synth;
    FXChain::Params& fx = out.fx;
    // Later steps add to or multiply these fields, so without a fresh record the pushes and routes
    // of one block would pile up on those of the last.
    s = SynthParams {};
    fx = FXChain::Params {};
    readSynth (read, in, s);
    readEffects (read, fx);

    // The pulse deepens with the shaking and the tide, whatever the influence or the locks.
    s.pulseDepth = read (Param::pulseDepth)
                   * (0.35f + 0.65f * juce::jmin (1.0f, 1.2f * v[Feed::seismic] + 1.4f * std::abs (v[Feed::tide] - 0.5f)));

    // The sky pushes.
    const float k = juce::jlimit (0.0f, 2.0f, influence);
    // At zero influence the whole push is skipped, which also leaves out its clamps.
    if (k > 0.0f)
        applySkyPushes (s, fx, v, k, lockMask);

    // Reverb mode and the cavity's character.
    fx.reverbMode = read.choice (Param::revMode);
    {
        const bool reverbLocked = (lockMask & (1 << AstroMapping::rev)) != 0;
        // A locked reverb or zero influence leaves the fixed character: darkness 0.5, deadness
        // 0.2, spread 0.
        const float k1 = reverbLocked ? 0.0f : juce::jlimit (0.0f, 1.0f, influence);
        // Half sun altitude is the neutral point, where the spread is widest. With k1 = 1 and
        // sunAlt = 0.8, a is 0.3, darkness 0.8 and spread 0.4. A switched-off sky group counts as
        // neutral, so its spread is full.
        const float a = skyGroupOn ? v[Feed::sunAlt] - 0.5f : 0.0f;
        const float b = sunGroupOn ? juce::jmax (0.6f * v[Feed::kp], v[Feed::xray]) - 0.2f : 0.0f;
        fx.cavityDarkness = 0.5f + k1 * a;
        fx.cavityDeadness = 0.2f + k1 * b;
        fx.cavitySpread = k1 * (1.0f - 2.0f * std::abs (a));
    }

    // Chord shape; a mode above the list plays the sky's chord.
    {
        // Negative modes are raised to 0, because the value indexes the tables below; mode 0 has a
        // count of 0.
        const int mode = juce::jmax (0, read.choice (Param::chordMode));
        if (mode >= 7)
        {
            buildSkyChord (s, v[Feed::harmony], v[Feed::tension]);
        }
        else
        {
            for (int i = 0; i < 6; ++i)
                s.chordShape[i] = chordShapes[mode][i];
            s.chordSize = chordCounts[mode];
        }
    }

    // Helio: drive from the sunspots, a kick on every x-ray flare (a rise through 0.6).
    s.helioDrive = juce::jlimit (0.0f, 1.0f, 0.6f * v[Feed::sunspots] + 0.4f * v[Feed::f107]);
    // Comparing with the previous block counts a flare once: x-ray values of 0.5, 0.7, 0.8 add
    // one. The value must fall to 0.6 or lower before another can count.
    if (v[Feed::xray] > 0.6f && state.flarePrevXray <= 0.6f)
    {
        ++state.flareCount;
        state.flareStrength = juce::jlimit (0.2f, 1.0f, v[Feed::xray]);
    }
    // Must come after the test above, which needs the value from the block before.
    state.flarePrevXray = v[Feed::xray];
    s.helioKickCount = state.flareCount;
    s.helioKick = state.flareStrength;

    // Tempo: the host's when it tells a number, else 120 BPM (the standalone app has no play head).
    {
        double bpm = 120.0;
        if (in.hostBpm.has_value() && ! std::isnan (*in.hostBpm))
            bpm = *in.hostBpm;
        // Tempos under 20 BPM, including 0 and negative ones, are held at 3 s per quarter, which
        // avoids a division by zero. The cap of 400 BPM keeps a quarter at 0.15 s or longer.
        out.quarterSeconds = bpm < 20.0 ? 3.0 : 60.0 / juce::jmin (bpm, 400.0);
    }

    // Rates and the modulators' values at the block start.
    const int lfoSync[2] = { read.choice (Param::lfo1Sync), read.choice (Param::lfo2Sync) };
    const float lfoFree[2] = { read (Param::lfo1Rate), read (Param::lfo2Rate) };
    // A synced rate is one cycle per note length: at 120 BPM, choice 4 (one quarter, 0.5 s) gives
    // 2 Hz and choice 7 (eight quarters, 4 s) gives 0.25 Hz.
    for (int i = 0; i < 2; ++i)
        out.lfoRate[i] = lfoSync[i] > 0 ? 1.0 / (division (lfoDivQ, lfoSync[i]) * out.quarterSeconds) : (double) lfoFree[i];
    // Saved before finishEffects() may put the synced rate into the synth record, so the matrix's
    // Pulse source runs at the free rate.
    out.pulseSourceRate = s.pulseRate;
    // The order must follow the sources from lfo1 on: the first sine, the sample-and-hold value,
    // then the pulse sine, which uses phase slot 1.
    const float modulators[3] = { (float) sineSource (state.lfoPhase[0]), state.sampleHoldValue,
                                  (float) sineSource (state.lfoPhase[1]) };

    // The matrix: fast routes are kept for the control steps, the rest applies now.
    out.fastRouteCount = 0;
    // Held back until finishEffects(), so that a synced delay time does not overwrite it.
    out.delayTimeOffset = 0.0f;
    Offsets offsets;
    for (int row = 0; row < Param::numMatrixRows; ++row)
    {
        const auto source = (Source) read.choice (Param::mtxSrc (row));
        const auto destination = (Destination) read.choice (Param::mtxDest (row));
        const float depth = read (Param::mtxDepth (row));
        // The negated comparison also skips a depth that is not a number, which a plain "less
        // than" test would let through.
        if (source == noSource || destination == noDestination || ! (std::abs (depth) >= 0.001f))
            continue;

        // Only a modulator aimed at the synthesizer is refreshed inside the block. The same
        // modulator on an effect, drum or world level acts once per block, with its value at the
        // block start.
        if (isModulator (source) && destination >= firstSynthDestination && destination <= lastSynthDestination)
        {
            // Each row adds at most one entry, so the array needs room for as many routes as the
            // matrix has rows.
            out.fastRoutes[out.fastRouteCount++] = { source, destination, depth };
            continue;
        }

        const float x = routeAmount (source, depth, modulators, v, state.modWheel);
        switch ((int) destination)
        {
            case ModMatrix::delayTime:     out.delayTimeOffset += 0.3f * x; break;
            case ModMatrix::delayFeedback: fx.delayFeedback = juce::jlimit (0.0f, 0.95f, fx.delayFeedback + 0.4f * x); break;
            case ModMatrix::delayMix:      fx.delayMix = juce::jlimit (0.0f, 1.0f, fx.delayMix + 0.3f * x); break;
            case ModMatrix::reverbSize:    fx.reverbSize = juce::jlimit (0.0f, 1.0f, fx.reverbSize + 0.4f * x); break;
            case ModMatrix::reverbMix:     fx.reverbMix = juce::jlimit (0.0f, 1.0f, fx.reverbMix + 0.3f * x); break;
            // The kit and world records are built after this loop, so their routes are gathered as
            // offsets first.
            case ModMatrix::drumDrive:     offsets.drive += 0.5f * x; break;
            case ModMatrix::drumCrush:     offsets.crush += 0.5f * x; break;
            case ModMatrix::drumWobble:    offsets.wobble += 0.5f * x; break;
            case ModMatrix::drumTone:      offsets.tone += 1.5f * x; break;
            case ModMatrix::rainLevel:     offsets.rain += x; break;
            case ModMatrix::stormLevel:    offsets.storm += x; break;
            case ModMatrix::quakeLevel:    offsets.quake += x; break;
            case ModMatrix::auxLevel:      offsets.aux += 0.5f * x; break;
            // Reached by synthesizer destinations whose source is the wheel or a sky value, since
            // modulators have already left the loop.
            default:                        applySynthDestination (s, destination, x); break;
        }
    }

    // The quake's sag fades with a 1.2 s time constant.
    state.quakeSag *= (float) std::exp (-in.numSamples / (1.2 * in.sampleRate));
    // The decay factor depends on the block length, so the sag fades equally fast at any block
    // size: after 57600 samples at 48 kHz, about 37 % is left.
    s.sag = state.quakeSag;

    // Both calls need the finished offsets, and the rain's tone needs the cut-off after sky pushes
    // and block-rate routes. Fast cut-off routes do not reach the rain.
    out.kit = kitSettings (read, v, offsets, influence, lockMask);
    out.world = worldSettings (read, in, offsets, s.cutoff);
    out.aux.level = juce::jlimit (0.0f, 1.5f, read (Param::auxLevel) + offsets.aux);
    out.aux.toneHz = juce::jlimit (200.0f, 12000.0f, read (Param::auxTone));
}

// Run it once per build(): the delay offset is added to the times already in the record, so a
// second call could add it again.
void finishEffects (const ParamPointers& params, Records& records) noexcept
{
    const Reader read { params };
    auto& fx = records.fx;

    const int delaySync = read.choice (Param::dlySync);
    // Sync gives both sides the same time, replacing any left-right spread from the sky. Choice 4
    // at 120 BPM is 0.25 s; choice 9 at 100 BPM would be 2.4 s and is held at 2 s.
    if (delaySync > 0)
        fx.delayTimeL = fx.delayTimeR = juce::jlimit (0.001f, 2.0f, (float) (division (delayDivQ, delaySync) * records.quarterSeconds));

    const int pulseSync = read.choice (Param::pulseSync);
    if (pulseSync > 0)
        records.synth.pulseRate = (float) (1.0 / (division (pulseDivQ, pulseSync) * records.quarterSeconds));

    // Added after sync, so a matrix route still bends a synced delay: 0.25 s with a route of x = 1
    // becomes 0.55 s.
    fx.delayTimeL = juce::jlimit (0.001f, 2.0f, fx.delayTimeL + records.delayTimeOffset);
    fx.delayTimeR = juce::jlimit (0.001f, 2.0f, fx.delayTimeR + records.delayTimeOffset);
}

// Without fast routes one step covers the whole block, and an empty block still gives 1. With them
// the result is 32 even when fewer samples remain, so the caller has to shorten the last step.
int controlStepLength (const Records& records, int numSamples) noexcept
{
    return records.fastRouteCount > 0 ? controlStepSamples : juce::jmax (1, numSamples);
}

// Advances the modulators by the step before reading them, so the routes use the values at the
// step's end. The phases continue from step to step, so the lengths passed must add up to the
// samples rendered.
void controlStep (const Records& records, const float* sky, int length, double sampleRate, ModulationState& state,
                  SynthParams& out) noexcept
{
    state.lfoPhase[0] += length * records.lfoRate[0] / sampleRate;
    state.lfoPhase[1] += length * records.pulseSourceRate / sampleRate;
    // Removes the whole cycles, so 1.25 becomes 0.25 and the phase keeps its precision over long
    // runs.
    state.lfoPhase[0] -= std::floor (state.lfoPhase[0]);
    state.lfoPhase[1] -= std::floor (state.lfoPhase[1]);
    state.sampleHoldCountdown -= length;
    if (state.sampleHoldCountdown <= 0.0)
    {
        state.sampleHoldValue = state.random.nextFloat();
        // Adding to the countdown keeps the overshoot: at 2 Hz and 48 kHz a hold is 24000 samples,
        // and a countdown of -10 restarts at 23990. The floor of 0.02 Hz avoids a division by zero
        // and limits a hold to 50 s.
        state.sampleHoldCountdown += sampleRate / juce::jmax (records.lfoRate[1], 0.02);
    }

    // Starting each step from the untouched block record keeps the modulation from piling up from
    // one step to the next.
    out = records.synth;
    // Returns only after the modulators have advanced, because block-rate routes in build() read
    // them even when no fast route exists.
    if (records.fastRouteCount == 0)
        return;

    const float modulators[3] = { (float) sineSource (state.lfoPhase[0]), state.sampleHoldValue,
                                  (float) sineSource (state.lfoPhase[1]) };
    for (int r = 0; r < records.fastRouteCount; ++r)
    {
        const auto& route = records.fastRoutes[r];
        // Uses the same scaling and limits as the block-rate routes, on top of their result.
        applySynthDestination (out, route.destination, routeAmount (route.source, route.depth, modulators, sky, state.modWheel));
    }
}
} // namespace BlockParams
