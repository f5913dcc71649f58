// World sounds: rain, storm strikes and thunder, the standing quake rumble and quake thumps.
// Three stages of the audio callback: controlWorld once per block after the parameter snapshot,
// countDownQuakes after the drum kit, and renderWorld into the synth bus before the synth effect
// chain (only while the environment sounds). The sound itself lives in WorldSounds.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Sky values by label (AstroMapping::Feed).
constexpr int cloudFeed = AstroMapping::cloud;
constexpr int rainFeed = AstroMapping::rain;
constexpr int stormFeed = AstroMapping::storm;
constexpr int rumbleFeed = AstroMapping::rumble;
constexpr int rumbleHiFeed = AstroMapping::rumbleHi;

float read (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}
} // namespace

void MorvanelProcessor::prepareWorld (double sampleRate, int)
{
    for (auto& thump : quakeThumps)
        thump = QuakeThump {};
    rumbleState.prepare (sampleRate);
    rainState.prepare (sampleRate);
    // The thunder voices are sized and stopped by thunderWorker.prepare().
}

bool MorvanelProcessor::requestThunderClap (const ThunderClap& clap) noexcept
{
    // The clap is rendered on the thunder worker's thread and starts at a later block; false when
    // all three voices are still rendering earlier claps.
    return thunderWorker.requestClap (clap.distanceKm, clap.intensity, clap.azimuthDeg, clap.gain);
}

void MorvanelProcessor::controlWorld (int numSamples) noexcept
{
    const double sr = currentSampleRate;

    // 1. The accents fall with a 5 s time constant. The pages raise them by max-merge; a raise
    //    landing between this load and store is lost, which nothing depends on.
    const float decay = (float) std::exp (-numSamples / (5.0 * sr));
    for (auto& accent : worldAccents)
        accent.store (accent.load (std::memory_order_relaxed) * decay, std::memory_order_relaxed);

    const float rainAccent = worldAccents[0].load (std::memory_order_relaxed);
    const float quakeAccent = worldAccents[1].load (std::memory_order_relaxed);
    const float thunderAccent = worldAccents[2].load (std::memory_order_relaxed);

    const float cloud = skyValues[cloudFeed];
    const float rain = skyValues[rainFeed];

    // 2-8. Rain: amount from the sky (or the rain accent), tone from the synth's cut-off.
    const float influence = std::min (read (params.astroInfluence), 1.0f);
    RainState::Settings rainSettings;
    rainSettings.amountTarget = juce::jlimit (0.0f, 1.0f, std::max (rainAccent, (cloud * 0.08f + rain) * influence));
    rainSettings.level = std::min (2.0f, std::max (0.0f, read (params.rainLevel) + rainLevelOffset));
    rainSettings.toneHz = blockSynth.cutoff * 1.4f;
    rainSettings.mode = read (params.rainMode);
    rainSettings.colour = read (params.rainColor);
    rainSettings.track = read (params.rainTrack);
    rainSettings.drive = read (params.rainDrive);
    rainState.configure (rainSettings);

    // 9. Random storm strikes.
    StormStrikes storm;
    storm.influence = influence;
    storm.cloud = cloud;
    storm.rain = rain;
    storm.storm = skyValues[stormFeed];
    storm.stormLevel = read (params.stormLevel) + stormLevelOffset;
    const float stormLevel = storm.level();
    // A random clap that finds every voice still rendering is dropped.
    if (ThunderClap clap; storm.draw (rng, numSamples, sr, clap))
        requestThunderClap (clap);

    // Asked-for claps are never quieter than 1.8 (up to the gain limit of 2).
    const float askedGain = std::min (2.0f, std::max (stormLevel, 1.8f));

    // 10. The thunder accent fires one close clap each time it rises through 0.5.
    if (thunderAccent > 0.5f && thunderAccentSeen <= 0.5f)
        requestThunderClap ({ 3.0f, 0.9f, (float) rng.nextInt (360), askedGain });
    thunderAccentSeen = thunderAccent;

    // 11. Strikes asked for by the pages. A request that finds every voice still rendering stays
    //     pending and is tried again in the next block.
    for (auto& request : strikeRequests)
    {
        if (! request.pending.load (std::memory_order_acquire))
            continue;

        const ThunderClap clap { juce::jlimit (0.2f, 40.0f, request.distanceKm.load (std::memory_order_relaxed)),
                                 juce::jlimit (0.0f, 1.0f, request.strength.load (std::memory_order_relaxed)),
                                 request.azimuthDeg.load (std::memory_order_relaxed),
                                 askedGain };
        if (! std::isfinite (clap.distanceKm) || ! std::isfinite (clap.intensity) || ! std::isfinite (clap.azimuthDeg))
        {
            request.pending.store (false, std::memory_order_release);
            continue;
        }
        if (requestThunderClap (clap))
            request.pending.store (false, std::memory_order_release);
    }

    // 13. The standing rumble follows the sky's Rumble and Rumble Hi, or the quake accent.
    const float quakeLevel = std::min (std::max (0.0f, read (params.quakeLevel) + quakeLevelOffset), 1.4f);
    const float rumbleAmount = juce::jlimit (0.0f, 1.0f, std::max (quakeAccent * 0.5f, quakeLevel * skyValues[rumbleFeed]));
    const float rumbleBrightness = juce::jlimit (0.0f, 1.0f, std::max (quakeAccent > 0.05f ? 0.55f : 0.0f, skyValues[rumbleHiFeed]));
    rumbleState.setTargets (rumbleAmount, rumbleBrightness);
}

void MorvanelProcessor::countDownQuakes (int numSamples) noexcept
{
    const float quakeLevel = read (params.quakeLevel);

    for (auto& slot : pendingQuakes)
    {
        // A slot counts only once its countdown is published, after its strength (triggerQuake).
        const auto countdown = slot.countdownSamples.load (std::memory_order_acquire);
        if (countdown < 0)
            continue;

        if (countdown - numSamples > 0)
        {
            slot.countdownSamples.store (countdown - numSamples, std::memory_order_relaxed);
            continue;
        }

        const float strength = slot.strength.load (std::memory_order_relaxed);
        slot.countdownSamples.store (-1, std::memory_order_release);

        // The first silent thump takes the quake; with all four sounding it only adds to the sag.
        for (auto& thump : quakeThumps)
        {
            if (thump.active)
                continue;
            thump.start (strength, quakeLevel, currentSampleRate);
            break;
        }

        const float m = QuakeThump::magnitudeOf (strength);
        quakeSag = std::min (1.0f, quakeSag + std::min (quakeLevel, 1.0f) * 0.7f * m);
    }
}

void MorvanelProcessor::renderWorld (juce::AudioBuffer<float>& synthBus, int numSamples) noexcept
{
    bool anyThump = false;
    for (const auto& thump : quakeThumps)
        anyThump = anyThump || thump.active;

    const bool rumbling = rumbleState.isRunning();
    const bool raining = rainState.isRunning();
    const bool thundering = anyThunderPlaying (thunder);

    // Nothing sounds: only the ramps move, and the bus keeps its cleared flag.
    if (! (rumbling || raining || anyThump || thundering))
    {
        rumbleState.skip (numSamples);
        rainState.skip (numSamples);
        return;
    }

    // A mono bus takes the sum of both sides (a thump lands there once).
    const bool stereo = synthBus.getNumChannels() > 1;
    float* left = synthBus.getWritePointer (0);
    float* right = stereo ? synthBus.getWritePointer (1) : left;

    if (rumbling)
        rumbleState.render (left, right, numSamples);
    else
        rumbleState.skip (numSamples);

    for (auto& thump : quakeThumps)
        thump.render (left, stereo ? right : nullptr, numSamples, currentSampleRate, rumbleState.thumpAttack);

    if (raining)
        rainState.render (left, right, numSamples);
    else
        rainState.skip (numSamples);

    playThunderVoices (thunder, left, right, numSamples);
}
