#pragma once

#include "tests/common/ParameterSetter.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "sky/AstroMapping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

// A headless processor at 48 kHz / 512 with the network off and LIVE off, and the ways to play
// it the tests of the block's parameters need: parameters in their own units, sky values sent
// through the sky engine's hand-off, the published display snapshot.
class ModulationTest : public TempHomeTest
{
public:
    using Sky = std::array<float, AstroMapping::numFeeds>;

protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        host = std::make_unique<ProcessorHost> (48000.0, 512);
        p = &host->as<MorvanelProcessor>();
        set ("astro_live", 0.0f);
    }

    void TearDown() override
    {
        host.reset();
        TempHomeTest::TearDown();
    }

    void set (const juce::String& id, float value)
    {
        setParameter (*p, id, value);
    }

    float raw (const juce::String& id) const { return p->apvts.getRawParameterValue (id)->load(); }

    // A matrix row (0..7).
    void route (int row, int source, int destination, float depth)
    {
        const auto prefix = "mtx" + juce::String (row + 1) + "_";
        set (prefix + "src", (float) source);
        set (prefix + "dest", (float) destination);
        set (prefix + "depth", depth);
    }

    // Publishes the values through the sky engine's hand-off with a 1 ms glide, so the block that
    // picks them up ends on them, and renders that block. A publication of the sky thread's own
    // (its start-up pass) that lands in between is noticed and the values are sent again.
    void playSky (const Sky& values)
    {
        float copy[AstroMapping::numFeeds];
        for (int i = 0; i < AstroMapping::numFeeds; ++i)
            copy[i] = values[(size_t) i];

        for (int attempt = 0; attempt < 50; ++attempt)
        {
            p->astroEngine.publishSkyValues (copy, 1);
            const int version = p->astroEngine.feedVersion.load();
            host->renderBlock();
            if (p->astroEngine.feedVersion.load() == version)
                return;
        }
        FAIL() << "the sky thread kept publishing";
    }

    // A patch whose filter sits exactly at `cutoff`: no envelope, velocity, drift, pulse or sky.
    void plainFilter (float cutoff = 1000.0f)
    {
        set ("astro_influence", 0.0f);
        set ("filt_env_amt", 0.0f);
        set ("filt_vel_amt", 0.0f);
        set ("drift_pitch", 0.0f);
        set ("drift_cutoff", 0.0f);
        set ("pulse_depth", 0.0f);
        set ("filt_cutoff", cutoff);
    }

    // The cut-off the sounding voice's filter runs at now, from its coefficient g = tan(pi f / fs).
    float voiceCutoffHz() const
    {
        for (const auto& voice : p->liveSynth.voices)
            if (voice.active)
                return (float) (std::atan (voice.filter.g) * 48000.0 / juce::MathConstants<double>::pi);
        ADD_FAILURE() << "no voice sounds";
        return 0.0f;
    }

    MorvanelProcessor::DisplaySnapshot snapshot() const
    {
        MorvanelProcessor::DisplaySnapshot shown;
        EXPECT_TRUE (p->readDisplaySnapshot (shown));
        return shown;
    }

    // Mid-range values that push every destination without reaching a clamp at influence 2.
    static Sky testSky()
    {
        using F = AstroMapping::Feed;
        Sky v {};
        v[F::solarWind] = 0.3f;  v[F::density] = 0.4f;  v[F::bzSouth] = 0.5f;  v[F::kp] = 0.2f;
        v[F::sunspots] = 0.5f;   v[F::f107] = 0.3f;     v[F::xray] = 0.25f;    v[F::cloud] = 0.4f;
        v[F::moonPhase] = 0.7f;  v[F::harmony] = 0.35f; v[F::tension] = 0.25f; v[F::sunAlt] = 0.55f;
        v[F::moonAlt] = 0.6f;    v[F::seismic] = 0.2f;  v[F::tide] = 0.65f;    v[F::magField] = 0.4f;
        v[F::magDecl] = 0.6f;    v[F::rain] = 0.1f;     v[F::storm] = 0.1f;    v[F::wind] = 0.2f;
        v[F::rumble] = 0.1f;     v[F::rumbleHi] = 0.2f;
        return v;
    }

    std::unique_ptr<ProcessorHost> host;
    MorvanelProcessor* p = nullptr;
};
