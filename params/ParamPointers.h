#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The raw values of the parameters the processor reads, each resolved once from the parameter
// tree and never looked up again. Named after their IDs in lower camel case; the oscillator,
// matrix and orbit-level IDs form arrays. "astro_live" is not here: a listener follows it.
struct ParamPointers
{
    using Value = std::atomic<float>*;

    Value oscWave[2] {};
    Value oscOctave[2] {};
    Value oscSemi[2] {};
    Value oscFine[2] {};
    Value oscLevel[2] {};
    Value oscPw[2] {};
    Value oscRing = nullptr;
    Value oscNoise = nullptr;
    Value oscSub = nullptr;
    Value pitchEnvAmt = nullptr;
    Value filtType = nullptr;
    Value filtCutoff = nullptr;
    Value filtReso = nullptr;
    Value filtDrive = nullptr;
    Value filtEnvAmt = nullptr;
    Value filtKeytrack = nullptr;
    Value filtVelAmt = nullptr;
    Value ampDyn = nullptr;
    Value fenvAttack = nullptr;
    Value fenvDecay = nullptr;
    Value fenvSustain = nullptr;
    Value fenvRelease = nullptr;
    Value aenvAttack = nullptr;
    Value aenvDecay = nullptr;
    Value aenvSustain = nullptr;
    Value aenvRelease = nullptr;
    Value driftRate = nullptr;
    Value driftPitch = nullptr;
    Value driftCutoff = nullptr;
    Value voiceMode = nullptr;
    Value glideTime = nullptr;
    Value chordMode = nullptr;
    Value chordStrum = nullptr;
    Value uniVoices = nullptr;
    Value uniDetune = nullptr;
    Value uniSpread = nullptr;
    Value pulseRate = nullptr;
    Value pulseDepth = nullptr;
    Value pulseTarget = nullptr;
    Value rainLevel = nullptr;
    Value quakeLevel = nullptr;
    Value stormLevel = nullptr;
    Value engineMode = nullptr;
    Value drumLevel = nullptr;
    Value drumTune = nullptr;
    Value drumDecay = nullptr;
    Value drumTone = nullptr;
    Value drumKickPitch = nullptr;
    Value drumKickPunch = nullptr;
    Value drumKickClick = nullptr;
    Value drumSnareBody = nullptr;
    Value drumSnareSnap = nullptr;
    Value drumHatTone = nullptr;
    Value drumDrive = nullptr;
    Value drumCrush = nullptr;
    Value drumWobble = nullptr;
    Value drumWidth = nullptr;
    Value drumSend = nullptr;
    Value seqOn = nullptr;
    Value seqSwing = nullptr;
    Value seqBpm = nullptr;
    Value seqRoot = nullptr;
    Value seqScale = nullptr;
    Value auxLevel = nullptr;
    Value revMode = nullptr;
    Value bendRange = nullptr;
    Value ceilingOn = nullptr;
    Value mtxSrc[8] {};
    Value mtxDepth[8] {};
    Value mtxDest[8] {};
    Value lfo1Rate = nullptr;
    Value lfo2Rate = nullptr;
    Value lfo1Sync = nullptr;
    Value lfo2Sync = nullptr;
    Value mpePressAmp = nullptr;
    Value mpePressCut = nullptr;
    Value mpeTimbCut = nullptr;
    Value orbitTonic = nullptr;
    Value orbitFrame = nullptr;
    Value orbitLaw = nullptr;
    Value orbitSoften = nullptr;
    Value orbitEcc = nullptr;
    Value orbitFold = nullptr;
    Value orbitSky = nullptr;
    Value orbitWidth = nullptr;
    Value orbitLvl[9] {};
    Value constOn = nullptr;
    Value constBlend = nullptr;
    Value constIntensity = nullptr;
    Value constHold = nullptr;
    Value auxTone = nullptr;
    Value dlySync = nullptr;
    Value pulseSync = nullptr;
    Value rainMode = nullptr;
    Value rainColor = nullptr;
    Value rainTrack = nullptr;
    Value rainDrive = nullptr;
    Value dlyOn = nullptr;
    Value dlyTimeL = nullptr;
    Value dlyTimeR = nullptr;
    Value dlyFeedback = nullptr;
    Value dlyTone = nullptr;
    Value dlyMix = nullptr;
    Value dlyCross = nullptr;
    Value dlyWow = nullptr;
    Value revOn = nullptr;
    Value revSize = nullptr;
    Value revPredelay = nullptr;
    Value revMix = nullptr;
    Value revTone = nullptr;
    Value astroInfluence = nullptr;
    Value synthTrim = nullptr;
    Value masterGain = nullptr;

    // Resolves every pointer; each ID exists in the layout, so none stays null. [message thread]
    void bind (juce::AudioProcessorValueTreeState& state);

    // Number of pointers bound (148).
    static constexpr int count = 148;
};
