#include "params/ParamPointers.h"

#include "params/ParamIDs.h"

void ParamPointers::bind (juce::AudioProcessorValueTreeState& state)
{
    const auto raw = [&state] (const juce::String& id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    for (int osc = 0; osc < 2; ++osc)
    {
        oscWave[osc] = raw (ParamIDs::oscID (osc, "wave"));
        oscOctave[osc] = raw (ParamIDs::oscID (osc, "octave"));
        oscSemi[osc] = raw (ParamIDs::oscID (osc, "semi"));
        oscFine[osc] = raw (ParamIDs::oscID (osc, "fine"));
        oscLevel[osc] = raw (ParamIDs::oscID (osc, "level"));
        oscPw[osc] = raw (ParamIDs::oscID (osc, "pw"));
    }
    oscRing = raw ("osc_ring");
    oscNoise = raw ("osc_noise");
    oscSub = raw ("osc_sub");
    pitchEnvAmt = raw ("pitch_env_amt");
    filtType = raw ("filt_type");
    filtCutoff = raw ("filt_cutoff");
    filtReso = raw ("filt_reso");
    filtDrive = raw ("filt_drive");
    filtEnvAmt = raw ("filt_env_amt");
    filtKeytrack = raw ("filt_keytrack");
    filtVelAmt = raw ("filt_vel_amt");
    ampDyn = raw ("amp_dyn");
    fenvAttack = raw ("fenv_attack");
    fenvDecay = raw ("fenv_decay");
    fenvSustain = raw ("fenv_sustain");
    fenvRelease = raw ("fenv_release");
    aenvAttack = raw ("aenv_attack");
    aenvDecay = raw ("aenv_decay");
    aenvSustain = raw ("aenv_sustain");
    aenvRelease = raw ("aenv_release");
    driftRate = raw ("drift_rate");
    driftPitch = raw ("drift_pitch");
    driftCutoff = raw ("drift_cutoff");
    voiceMode = raw ("voice_mode");
    glideTime = raw ("glide_time");
    chordMode = raw ("chord_mode");
    chordStrum = raw ("chord_strum");
    uniVoices = raw ("uni_voices");
    uniDetune = raw ("uni_detune");
    uniSpread = raw ("uni_spread");
    pulseRate = raw ("pulse_rate");
    pulseDepth = raw ("pulse_depth");
    pulseTarget = raw ("pulse_target");
    rainLevel = raw ("rain_level");
    quakeLevel = raw ("quake_level");
    stormLevel = raw ("storm_level");
    engineMode = raw ("engine_mode");
    drumLevel = raw ("drum_level");
    drumTune = raw ("drum_tune");
    drumDecay = raw ("drum_decay");
    drumTone = raw ("drum_tone");
    drumKickPitch = raw ("drum_kick_pitch");
    drumKickPunch = raw ("drum_kick_punch");
    drumKickClick = raw ("drum_kick_click");
    drumSnareBody = raw ("drum_snare_body");
    drumSnareSnap = raw ("drum_snare_snap");
    drumHatTone = raw ("drum_hat_tone");
    drumDrive = raw ("drum_drive");
    drumCrush = raw ("drum_crush");
    drumWobble = raw ("drum_wobble");
    drumWidth = raw ("drum_width");
    drumSend = raw ("drum_send");
    seqOn = raw ("seq_on");
    seqSwing = raw ("seq_swing");
    seqBpm = raw ("seq_bpm");
    seqRoot = raw ("seq_root");
    seqScale = raw ("seq_scale");
    auxLevel = raw ("aux_level");
    revMode = raw ("rev_mode");
    bendRange = raw ("bend_range");
    ceilingOn = raw ("ceiling_on");
    for (int row = 0; row < 8; ++row)
    {
        mtxSrc[row] = raw (ParamIDs::mtxID (row, "src"));
        mtxDepth[row] = raw (ParamIDs::mtxID (row, "depth"));
        mtxDest[row] = raw (ParamIDs::mtxID (row, "dest"));
    }
    lfo1Rate = raw ("lfo1_rate");
    lfo2Rate = raw ("lfo2_rate");
    lfo1Sync = raw ("lfo1_sync");
    lfo2Sync = raw ("lfo2_sync");
    mpePressAmp = raw ("mpe_press_amp");
    mpePressCut = raw ("mpe_press_cut");
    mpeTimbCut = raw ("mpe_timb_cut");
    orbitTonic = raw ("orbit_tonic");
    orbitFrame = raw ("orbit_frame");
    orbitLaw = raw ("orbit_law");
    orbitSoften = raw ("orbit_soften");
    orbitEcc = raw ("orbit_ecc");
    orbitFold = raw ("orbit_fold");
    orbitSky = raw ("orbit_sky");
    orbitWidth = raw ("orbit_width");
    for (int body = 0; body < 9; ++body)
        orbitLvl[body] = raw (ParamIDs::orbitLevelID (body));
    constOn = raw ("const_on");
    constBlend = raw ("const_blend");
    constIntensity = raw ("const_intensity");
    constHold = raw ("const_hold");
    auxTone = raw ("aux_tone");
    dlySync = raw ("dly_sync");
    pulseSync = raw ("pulse_sync");
    rainMode = raw ("rain_mode");
    rainColor = raw ("rain_color");
    rainTrack = raw ("rain_track");
    rainDrive = raw ("rain_drive");
    dlyOn = raw ("dly_on");
    dlyTimeL = raw ("dly_time_l");
    dlyTimeR = raw ("dly_time_r");
    dlyFeedback = raw ("dly_feedback");
    dlyTone = raw ("dly_tone");
    dlyMix = raw ("dly_mix");
    dlyCross = raw ("dly_cross");
    dlyWow = raw ("dly_wow");
    revOn = raw ("rev_on");
    revSize = raw ("rev_size");
    revPredelay = raw ("rev_predelay");
    revMix = raw ("rev_mix");
    revTone = raw ("rev_tone");
    astroInfluence = raw ("astro_influence");
    synthTrim = raw ("synth_trim");
    masterGain = raw ("master_gain");
}
