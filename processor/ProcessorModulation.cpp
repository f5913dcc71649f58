// The block's parameter snapshot: every parameter, the sky pushes, chords, the Helio flares, the
// LFOs and the modulation matrix turned into the synth record, the effect record and the kit
// settings; the display snapshot for the pages; the live synthesizer in control steps.

#include "processor/PluginProcessor.h"

#include "sky/AstroMapping.h"

#include <cmath>
#include <thread>

namespace
{
using Feed = AstroMapping::Feed;

// Lengths in quarter notes of the sync choices; index 0 is "Free" and is never looked up.
constexpr double lfoDivQ[] = { 0.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0, 8.0 };
constexpr double delayDivQ[] = { 0.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 2.0, 4.0 };
constexpr double pulseDivQ[] = { 0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };

// Chord intervals by chord_mode 0..6 ("Sky", 7, is built from the sky values).
constexpr std::int32_t chordShapes[7][6] = { {}, { 0, 7, 12 }, { 0, 4, 7 }, { 0, 3, 7 },
                                             { 0, 4, 7, 11 }, { 0, 3, 7, 10 }, { 0, 5, 7 } };
constexpr std::int32_t chordCounts[7] = { 0, 3, 3, 3, 4, 4, 3 };

constexpr int sourceLfo1 = 1, sourceLfo2 = 2, sourcePulse = 3, sourceFirstSky = 4, sourceWheel = 26;
constexpr int lastSynthDestination = 13;
constexpr int controlStep = 32;

float read (const std::atomic<float>* value) noexcept { return value->load (std::memory_order_relaxed); }
int readChoice (const std::atomic<float>* value) noexcept { return (int) read (value); }
int readRounded (const std::atomic<float>* value) noexcept { return (int) std::lround (read (value)); }
bool readSwitch (const std::atomic<float>* value) noexcept { return read (value) > 0.5f; }

// The sync tables are indexed by a choice parameter, which cannot leave its list; the clamp only
// guards the table.
template <size_t N>
double division (const double (&table)[N], int index) noexcept
{
    return table[juce::jlimit (0, (int) N - 1, index)];
}

// A matrix source value (step values of the LFOs and Pulse), scaled by the row's depth: the
// three modulators swing both ways, every other source only adds.
float routeAmount (int source, float depth, const float (&modulators)[3], const float* sky, float wheel) noexcept
{
    if (source >= sourceLfo1 && source <= sourcePulse)
        return 2.0f * (modulators[source - 1] - 0.5f) * depth;
    if (source >= sourceFirstSky && source < sourceFirstSky + AstroMapping::numFeeds)
        return sky[source - sourceFirstSky] * depth;
    if (source == sourceWheel)
        return wheel * depth;
    return 0.0f;
}

// Destinations 1..13 of the matrix, shared by the static routes of the block and the fast routes
// of each control step.
void applySynthDestination (SynthParams& p, int destination, float x) noexcept
{
    switch (destination)
    {
        case 1:  p.cutoff = juce::jlimit (20.0f, 20000.0f, p.cutoff * std::exp2 (3.0f * x)); break;
        case 2:  p.resonance = juce::jlimit (0.5f, 20.0f, p.resonance + 4.0f * x); break;
        case 3:  p.envAmount = juce::jlimit (-1.0f, 1.0f, p.envAmount + 0.6f * x); break;
        case 4:  p.pitchOffset += 12.0f * x; break;
        case 5:  p.osc2.fine = juce::jlimit (-100.0f, 100.0f, p.osc2.fine + 50.0f * x); break;
        case 6:
            p.osc1.pw = juce::jlimit (0.05f, 0.95f, p.osc1.pw + 0.3f * x);
            p.osc2.pw = juce::jlimit (0.05f, 0.95f, p.osc2.pw + 0.3f * x);
            break;
        case 7:  p.osc1.level = juce::jlimit (0.0f, 1.0f, p.osc1.level + x); break;
        case 8:  p.osc2.level = juce::jlimit (0.0f, 1.0f, p.osc2.level + x); break;
        case 9:  p.unisonDetune = juce::jlimit (0.0f, 60.0f, p.unisonDetune + 25.0f * x); break;
        case 10: p.unisonSpread = juce::jlimit (0.0f, 1.0f, p.unisonSpread + 0.5f * x); break;
        case 11: p.driftPitch = juce::jlimit (0.0f, 50.0f, p.driftPitch + 20.0f * x); break;
        case 12: p.driftCutoff = juce::jlimit (0.0f, 2.0f, p.driftCutoff + 0.8f * x); break;
        case 13: p.pulseDepth = juce::jlimit (0.0f, 1.0f, p.pulseDepth + 0.5f * x); break;
        default: break;
    }
}

// The ten sky pushes of the synthesizer and effect destinations (the drum push is applied with
// the kit settings), each skipped while its lock bit is set.
void applySkyPushes (SynthParams& s, FXChain::Params& fx, const float* v, float k, int lockMask) noexcept
{
    const auto unlocked = [lockMask] (AstroMapping::Destination d) { return (lockMask & (1 << d)) == 0; };

    if (unlocked (AstroMapping::cut))
        s.cutoff = juce::jlimit (20.0f, 20000.0f,
                                 s.cutoff * std::exp2 (k * (2.8f * (v[Feed::sunAlt] - 0.35f) + 1.8f * v[Feed::solarWind] - 0.7f * v[Feed::cloud])));
    if (unlocked (AstroMapping::res))
        s.resonance = juce::jlimit (0.5f, 20.0f, s.resonance + k * (2.0f * v[Feed::f107] + 2.5f * v[Feed::tension]));
    if (unlocked (AstroMapping::env))
        s.envAmount = juce::jlimit (-1.0f, 1.0f, s.envAmount + 0.4f * k * v[Feed::bzSouth]);
    if (unlocked (AstroMapping::drf))
    {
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
        const float shift = 0.36f * k * (v[Feed::moonPhase] - 0.5f);
        s.osc1.pw = juce::jlimit (0.05f, 0.95f, s.osc1.pw + shift);
        s.osc2.pw = juce::jlimit (0.05f, 0.95f, s.osc2.pw + shift);
    }
    if (unlocked (AstroMapping::dly))
    {
        fx.delayMix = juce::jlimit (0.0f, 1.0f, fx.delayMix + 0.15f * k * v[Feed::density]);
        fx.delayFeedback = juce::jlimit (0.0f, 0.95f, fx.delayFeedback + 0.35f * k * v[Feed::xray]);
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
    int size = 0;
    s.chordShape[size++] = 0;
    s.chordShape[size++] = harmony < tension ? 3 : 4;
    s.chordShape[size++] = tension > 0.75f ? 6 : 7;
    if (tension > 0.55f)
        s.chordShape[size++] = 10;
    else if (harmony > 0.55f)
        s.chordShape[size++] = 11;
    if (std::abs (harmony - tension) < 0.12f)
        s.chordShape[size++] = 14;
    s.chordSize = size;
}

double sineSource (double phase) noexcept
{
    return 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase);
}
} // namespace

void MorvanelProcessor::prepareModulation (double, int)
{
    // Room for the synth MIDI of one control step; only channel messages are copied into it.
    stepMidi.ensureSize (8192);
}

void MorvanelProcessor::takeModWheel (const juce::MidiBuffer& incoming) noexcept
{
    for (const auto m : incoming)
        if (m.numBytes >= 3 && (m.data[0] & 0xf0) == 0xb0 && m.data[1] == 1)
            modWheel = (float) juce::jmin (127, (int) m.data[2]) / 127.0f;
}

void MorvanelProcessor::buildBlockParams (int numSamples) noexcept
{
    const auto& p = params;
    const float* v = skyValues;
    const int lockMask = skyLockMask.load (std::memory_order_relaxed);
    const int feedMask = skyFeedMask.load (std::memory_order_relaxed);
    const bool skyGroupOn = (feedMask & AstroMapping::maskOf (AstroMapping::sky)) != 0;
    const bool sunGroupOn = (feedMask & AstroMapping::maskOf (AstroMapping::sun)) != 0;
    const float influence = read (p.astroInfluence);

    // 1. Base records from the parameters.
    SynthParams s;
    SynthParams::Osc* oscs[2] = { &s.osc1, &s.osc2 };
    for (int i = 0; i < 2; ++i)
    {
        auto& o = *oscs[i];
        o.wave = readChoice (p.oscWave[i]);
        o.octave = readRounded (p.oscOctave[i]);
        o.semi = readRounded (p.oscSemi[i]);
        o.fine = read (p.oscFine[i]);
        o.level = read (p.oscLevel[i]);
        o.pw = read (p.oscPw[i]);
    }
    s.filterType = readChoice (p.filtType);
    s.cutoff = read (p.filtCutoff);
    s.resonance = read (p.filtReso);
    s.envAmount = read (p.filtEnvAmt);
    s.keyTrack = read (p.filtKeytrack);
    s.ring = read (p.oscRing);
    s.noise = read (p.oscNoise);
    s.sub = read (p.oscSub);
    s.pitchEnvAmount = read (p.pitchEnvAmt);
    s.drive = read (p.filtDrive);
    s.velToCutoff = read (p.filtVelAmt);
    s.ampDynamics = read (p.ampDyn);
    s.filterAttack = read (p.fenvAttack);
    s.filterDecay = read (p.fenvDecay);
    s.filterSustain = read (p.fenvSustain);
    s.filterRelease = read (p.fenvRelease);
    s.ampAttack = read (p.aenvAttack);
    s.ampDecay = read (p.aenvDecay);
    s.ampSustain = read (p.aenvSustain);
    s.ampRelease = read (p.aenvRelease);
    s.driftRate = read (p.driftRate);
    s.driftPitch = read (p.driftPitch);
    s.driftCutoff = read (p.driftCutoff);
    s.mono = readSwitch (p.voiceMode);
    s.glideTime = read (p.glideTime);
    s.unisonVoices = readRounded (p.uniVoices);
    s.unisonDetune = read (p.uniDetune);
    s.unisonSpread = read (p.uniSpread);
    s.pitchBend = 0.0f;
    s.pitchOffset = 0.0f;
    s.mpePressToAmp = read (p.mpePressAmp);
    s.mpePressToCutoff = read (p.mpePressCut);
    s.mpeTimbreToCutoff = read (p.mpeTimbCut);
    s.pulseRate = read (p.pulseRate);
    s.pulseTarget = readChoice (p.pulseTarget);
    s.chordStrum = read (p.chordStrum);

    s.orbit.tonic = readChoice (p.orbitTonic);
    s.orbit.frame = read (p.orbitFrame);
    s.orbit.law = read (p.orbitLaw);
    s.orbit.soften = read (p.orbitSoften);
    s.orbit.ecc = read (p.orbitEcc);
    s.orbit.fold = readSwitch (p.orbitFold);
    s.orbit.sky = skyGroupOn ? read (p.orbitSky) : 0.0f;
    s.orbit.width = read (p.orbitWidth);
    for (int b = 0; b < Orbit::numBodies; ++b)
        s.orbit.level[b] = read (p.orbitLvl[b]);
    orbitSky.read (orbitSkyNow);   // a copy disturbed by a new sky waits for the next block
    s.orbitSky = orbitSkyNow;
    s.orbitSpectrum = nullptr;   // each engine points it at its own analysis before rendering

    FXChain::Params fx;
    fx.delayOn = readSwitch (p.dlyOn);
    fx.delayTimeL = read (p.dlyTimeL);
    fx.delayTimeR = read (p.dlyTimeR);
    fx.delayFeedback = read (p.dlyFeedback);
    fx.delayTone = read (p.dlyTone);
    fx.delayMix = read (p.dlyMix);
    fx.delayCross = read (p.dlyCross);
    fx.delayWow = read (p.dlyWow);
    fx.reverbOn = readSwitch (p.revOn);
    fx.reverbSize = read (p.revSize);
    fx.reverbPredelay = read (p.revPredelay);
    fx.reverbMix = read (p.revMix);
    fx.reverbTone = read (p.revTone);

    // 2. The pulse deepens with the shaking and the tide, whatever the influence or the locks.
    s.pulseDepth = read (p.pulseDepth)
                   * (0.35f + 0.65f * juce::jmin (1.0f, 1.2f * v[Feed::seismic] + 1.4f * std::abs (v[Feed::tide] - 0.5f)));

    // 3. The sky pushes.
    const float k = juce::jlimit (0.0f, 2.0f, influence);
    if (k > 0.0f)
        applySkyPushes (s, fx, v, k, lockMask);

    // 4. Reverb mode and the cavity's character.
    fx.reverbMode = readChoice (p.revMode);
    {
        const bool reverbLocked = (lockMask & (1 << AstroMapping::rev)) != 0;
        const float k1 = reverbLocked ? 0.0f : juce::jlimit (0.0f, 1.0f, influence);
        const float a = skyGroupOn ? v[Feed::sunAlt] - 0.5f : 0.0f;
        const float b = sunGroupOn ? juce::jmax (0.6f * v[Feed::kp], v[Feed::xray]) - 0.2f : 0.0f;
        fx.cavityDarkness = 0.5f + k1 * a;
        fx.cavityDeadness = 0.2f + k1 * b;
        fx.cavitySpread = k1 * (1.0f - 2.0f * std::abs (a));
    }

    // 5. Chord shape; a mode above the list plays the sky's chord.
    {
        const int mode = juce::jmax (0, readChoice (p.chordMode));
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

    // 6. Helio: drive from the sunspots, a kick on every x-ray flare (a rise through 0.6).
    s.helioDrive = juce::jlimit (0.0f, 1.0f, 0.6f * v[Feed::sunspots] + 0.4f * v[Feed::f107]);
    if (v[Feed::xray] > 0.6f && flarePrevXray <= 0.6f)
    {
        ++flareCount;
        flareStrength = juce::jlimit (0.2f, 1.0f, v[Feed::xray]);
    }
    flarePrevXray = v[Feed::xray];
    s.helioKickCount = flareCount;
    s.helioKick = flareStrength;

    // 7. Tempo: the host's when it tells a number, else 120 BPM (the standalone app has no
    // play head).
    {
        double bpm = 120.0;
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && ! std::isnan (*hostBpm))
                    bpm = *hostBpm;
        quarterSeconds = bpm < 20.0 ? 3.0 : 60.0 / juce::jmin (bpm, 400.0);
    }

    // 9. Rates and the modulators' values at the block start.
    const int lfoSync[2] = { readChoice (p.lfo1Sync), readChoice (p.lfo2Sync) };
    const float lfoFree[2] = { read (p.lfo1Rate), read (p.lfo2Rate) };
    for (int i = 0; i < 2; ++i)
        lfoRate[i] = lfoSync[i] > 0 ? 1.0 / (division (lfoDivQ, lfoSync[i]) * quarterSeconds) : (double) lfoFree[i];
    pulseSourceRate = s.pulseRate;
    const float modulators[3] = { (float) sineSource (lfoPhase[0]), sampleHoldValue, (float) sineSource (lfoPhase[1]) };

    // 10. The matrix: fast routes are kept for the control steps, the rest applies now.
    fastRouteCount = 0;
    delayTimeOffset = 0.0f;
    float toneOffset = 0.0f, driveOffset = 0.0f, crushOffset = 0.0f, wobbleOffset = 0.0f;
    float rainOffset = 0.0f, stormOffset = 0.0f, quakeOffset = 0.0f, auxOffset = 0.0f;
    for (int row = 0; row < 8; ++row)
    {
        const int source = readChoice (p.mtxSrc[row]);
        const int destination = readChoice (p.mtxDest[row]);
        const float depth = read (p.mtxDepth[row]);
        if (source == 0 || destination == 0 || ! (std::abs (depth) >= 0.001f))
            continue;

        if (source >= sourceLfo1 && source <= sourcePulse && destination >= 1 && destination <= lastSynthDestination)
        {
            fastRoutes[fastRouteCount++] = { source, destination, depth };
            continue;
        }

        const float x = routeAmount (source, depth, modulators, v, modWheel);
        switch (destination)
        {
            case 14: delayTimeOffset += 0.3f * x; break;
            case 15: fx.delayFeedback = juce::jlimit (0.0f, 0.95f, fx.delayFeedback + 0.4f * x); break;
            case 16: fx.delayMix = juce::jlimit (0.0f, 1.0f, fx.delayMix + 0.3f * x); break;
            case 17: fx.reverbSize = juce::jlimit (0.0f, 1.0f, fx.reverbSize + 0.4f * x); break;
            case 18: fx.reverbMix = juce::jlimit (0.0f, 1.0f, fx.reverbMix + 0.3f * x); break;
            case 19: driveOffset += 0.5f * x; break;
            case 20: crushOffset += 0.5f * x; break;
            case 21: wobbleOffset += 0.5f * x; break;
            case 22: toneOffset += 1.5f * x; break;
            case 23: rainOffset += x; break;
            case 24: stormOffset += x; break;
            case 25: quakeOffset += x; break;
            case 26: auxOffset += 0.5f * x; break;
            default: applySynthDestination (s, destination, x); break;
        }
    }
    rainLevelOffset = rainOffset;
    stormLevelOffset = stormOffset;
    quakeLevelOffset = quakeOffset;
    auxLevelOffset = auxOffset;

    // 11. The quake's sag fades with a 1.2 s time constant.
    quakeSag *= (float) std::exp (-numSamples / (1.2 * currentSampleRate));
    s.sag = quakeSag;

    blockSynth = s;
    blockFx = fx;

    // The kit settings and the drum push, for the live kit and every layer kit.
    applyKitSettings (toneOffset, driveOffset, crushOffset, wobbleOffset, influence, lockMask);
}

void MorvanelProcessor::applyKitSettings (float toneOffsetOctaves, float driveOffset, float crushOffset,
                                          float wobbleOffset, float influence, int lockMask) noexcept
{
    const auto& p = params;
    const float* v = skyValues;

    const float tune = read (p.drumTune);
    const float toneHz = juce::jlimit (500.0f, 16000.0f, read (p.drumTone) * std::exp2 (toneOffsetOctaves));

    float kickPunch = read (p.drumKickPunch);
    float wobble = juce::jlimit (0.0f, 1.0f, read (p.drumWobble) + wobbleOffset);
    float drive = juce::jlimit (0.0f, 1.0f, read (p.drumDrive) + driveOffset);
    float crush = juce::jlimit (0.0f, 1.0f, read (p.drumCrush) + crushOffset);
    float snareSnap = read (p.drumSnareSnap);
    float kickPitch = read (p.drumKickPitch);
    float hatTone = read (p.drumHatTone);

    // The drum push: its influence stops at 1.
    const float k2 = juce::jmin (influence, 1.0f);
    if ((lockMask & (1 << AstroMapping::drm)) == 0 && k2 > 0.001f)
    {
        kickPunch = juce::jlimit (0.0f, 1.0f, kickPunch + 0.3f * k2 * v[Feed::tension]);
        wobble = juce::jlimit (0.0f, 1.0f, wobble + 0.35f * k2 * (1.0f - 2.0f * std::abs (v[Feed::moonPhase] - 0.5f)));
        drive = juce::jlimit (0.0f, 1.0f, drive + 0.3f * k2 * v[Feed::solarWind]);
        crush = juce::jlimit (0.0f, 1.0f, crush + 0.35f * k2 * v[Feed::kp]);
        snareSnap = juce::jlimit (0.0f, 1.0f, snareSnap + 0.25f * k2 * v[Feed::tension]);
        kickPitch *= std::exp2 (-5.0f * k2 * v[Feed::seismic] / 12.0f);
        hatTone *= std::exp2 (0.8f * k2 * (v[Feed::sunAlt] - 0.5f));
    }

    const auto write = [&] (DrumKit& kit)
    {
        kit.level = juce::jlimit (0.0f, 2.0f, read (p.drumLevel));
        kit.tune = tune;
        kit.tuneRatio = std::exp2 (juce::jlimit (-12.0f, 12.0f, tune) / 12.0f);
        kit.decay = juce::jlimit (0.25f, 4.0f, read (p.drumDecay));
        kit.toneHz = toneHz;
        kit.toneCoeff = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * toneHz / kit.sampleRate));
        kit.drive = drive;
        kit.crush = crush;
        kit.wobble = wobble;
        kit.kickPitch = kickPitch;
        kit.kickPunch = kickPunch;
        kit.kickClick = read (p.drumKickClick);
        kit.snareBody = read (p.drumSnareBody);
        kit.snareSnap = snareSnap;
        kit.hatTone = hatTone;
        kit.width = read (p.drumWidth);
    };
    write (liveKit);
    for (auto& kit : layerKits)
        write (kit);
}

void MorvanelProcessor::publishDisplaySnapshot() noexcept
{
    displaySnapshot.publish ({ blockSynth, blockFx });

    // 13. What the display does not show: tempo sync and the Delay Time routes. The chains take
    // the finished record here, once per block.
    applyTempoSync();
    synthFx.setParams (blockFx);
    captureFx.setParams (blockFx);
    loopFx.setParams (blockFx);
}

bool MorvanelProcessor::readDisplaySnapshot (DisplaySnapshot& out) const noexcept
{
    // The audio thread publishes once per block, so a reader is disturbed only when it takes
    // longer than a block; it then starts again from the newest copy.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        if (displaySnapshot.read (out))
            return true;
        std::this_thread::yield();
    }
    return false;
}

void MorvanelProcessor::applyTempoSync() noexcept
{
    const int delaySync = readChoice (params.dlySync);
    if (delaySync > 0)
        blockFx.delayTimeL = blockFx.delayTimeR
            = juce::jlimit (0.001f, 2.0f, (float) (division (delayDivQ, delaySync) * quarterSeconds));

    const int pulseSync = readChoice (params.pulseSync);
    if (pulseSync > 0)
        blockSynth.pulseRate = (float) (1.0 / (division (pulseDivQ, pulseSync) * quarterSeconds));

    blockFx.delayTimeL = juce::jlimit (0.001f, 2.0f, blockFx.delayTimeL + delayTimeOffset);
    blockFx.delayTimeR = juce::jlimit (0.001f, 2.0f, blockFx.delayTimeR + delayTimeOffset);
}

void MorvanelProcessor::renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi, int numSamples) noexcept
{
    liveSynth.bendRange = read (params.bendRange);

    const double sampleRate = juce::jmax (1.0, currentSampleRate);
    const int stepLength = fastRouteCount > 0 ? controlStep : juce::jmax (1, numSamples);

    for (int start = 0; start < numSamples; start += stepLength)
    {
        const int length = juce::jmin (stepLength, numSamples - start);

        // The modulators advance over the step; its values are those at the step's end.
        lfoPhase[0] += length * lfoRate[0] / sampleRate;
        lfoPhase[1] += length * pulseSourceRate / sampleRate;
        lfoPhase[0] -= std::floor (lfoPhase[0]);
        lfoPhase[1] -= std::floor (lfoPhase[1]);
        sampleHoldCountdown -= length;
        if (sampleHoldCountdown <= 0.0)
        {
            sampleHoldValue = lfoRandom.nextFloat();
            sampleHoldCountdown += sampleRate / juce::jmax (lfoRate[1], 0.02);
        }

        // Fast routes act on a fresh copy of the block's record, so they never accumulate.
        liveSynth.params = blockSynth;
        if (fastRouteCount > 0)
        {
            const float modulators[3] = { (float) sineSource (lfoPhase[0]), sampleHoldValue, (float) sineSource (lfoPhase[1]) };
            for (int r = 0; r < fastRouteCount; ++r)
            {
                const auto& route = fastRoutes[r];
                applySynthDestination (liveSynth.params, route.destination,
                                       routeAmount (route.source, route.depth, modulators, skyValues, modWheel));
            }
        }
        liveSynth.refreshOrbitSpectrum();

        if (length == numSamples)
        {
            liveSynth.render (synthBus, 0, numSamples, synthMidi);
            continue;
        }

        // The engine takes event times relative to the step's start and would clamp the others
        // onto the step's edges, so it gets only this step's events (times outside the block
        // count as its first or last sample, as a whole-block render would treat them). It
        // ignores system messages; they are left out.
        stepMidi.clear();
        for (const auto m : synthMidi)
        {
            const int position = juce::jlimit (0, numSamples - 1, m.samplePosition);
            if (position >= start && position < start + length && m.data[0] < 0xf0)
                stepMidi.addEvent (m.data, juce::jmin (m.numBytes, 3), position - start);
        }
        liveSynth.render (synthBus, start, length, stepMidi);
    }
}
