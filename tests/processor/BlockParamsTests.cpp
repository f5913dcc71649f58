// The block-parameter builder on its own: a parameter tree, sky values and a modulation state in,
// the block's records out, with no processor around it.

#include "tests/params/ParamTestHost.h"

#include "params/ParamPointers.h"
#include "processor/BlockParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Feed = AstroMapping::Feed;

class BlockParamsBuilder : public ::testing::Test
{
protected:
    BlockParamsBuilder()
    {
        params.bind (host.apvts);
        set (Param::astroInfluence, 0.0f);   // no sky pushes unless a test asks for them
        inputs.sky = sky;
        inputs.orbitSky = &orbitSky;
        inputs.numSamples = 512;
        inputs.sampleRate = 48000.0;
    }

    void set (Param::Index index, float value) { ASSERT_TRUE (Params::setPlainValue (host.apvts, Param::id (index), value)); }

    void route (int row, ModMatrix::Source source, ModMatrix::Destination destination, float depth)
    {
        set (Param::mtxSrc (row), (float) source);
        set (Param::mtxDest (row), (float) destination);
        set (Param::mtxDepth (row), depth);
    }

    const BlockParams::Records& build()
    {
        BlockParams::build (params, inputs, state, records);
        return records;
    }

    ParamTestHost host;
    ParamPointers params;
    float sky[AstroMapping::numFeeds] {};
    Orbit::Sky orbitSky;
    BlockParams::Inputs inputs;
    BlockParams::ModulationState state;
    BlockParams::Records records;
};
} // namespace

// Without sky influence or routes the records carry the parameters as they stand.
TEST_F (BlockParamsBuilder, RecordsCarryTheParameters)
{
    set (Param::filtCutoff, 2500.0f);
    set (Param::osc2Wave, 5.0f);
    set (Param::dlyTimeR, 0.8f);
    set (Param::drumTone, 3000.0f);
    set (Param::drumLevel, 1.5f);
    set (Param::rainLevel, 0.4f);
    set (Param::auxLevel, 0.6f);
    set (Param::auxTone, 50000.0f);   // beyond its range: the parameter holds it at 12 kHz
    orbitSky.phase[3] = 0.25f;

    const auto& r = build();
    EXPECT_FLOAT_EQ (r.synth.cutoff, 2500.0f);
    EXPECT_EQ (r.synth.osc2.wave, 5);
    EXPECT_FLOAT_EQ (r.synth.orbitSky.phase[3], 0.25f);
    EXPECT_FLOAT_EQ (r.fx.delayTimeR, 0.8f);
    EXPECT_FLOAT_EQ (r.kit.toneHz, 3000.0f);
    EXPECT_FLOAT_EQ (r.kit.level, 1.5f);
    EXPECT_FLOAT_EQ (r.world.rain.level, 0.4f);
    EXPECT_FLOAT_EQ (r.world.rain.toneHz, 2500.0f * 1.4f);
    EXPECT_FLOAT_EQ (r.aux.level, 0.6f);
    EXPECT_FLOAT_EQ (r.aux.toneHz, 12000.0f);
    EXPECT_EQ (r.fastRouteCount, 0);
}

// Static routes act on the block's records by their destinations' scales; an LFO route to a
// synthesizer destination waits for the control steps, where it follows the LFO.
TEST_F (BlockParamsBuilder, MatrixRoutesByDestination)
{
    state.modWheel = 1.0f;
    route (0, ModMatrix::wheel, ModMatrix::cutoff, 0.5f);          // x 2^(3 x 0.5)
    route (1, ModMatrix::wheel, ModMatrix::delayTime, 1.0f);       // + 0.3 s after the display
    route (2, ModMatrix::firstSky, ModMatrix::drumTone, 1.0f);     // + 1.5 octaves x solar wind
    route (3, ModMatrix::lfo1, ModMatrix::resonance, 1.0f);        // per control step
    sky[Feed::solarWind] = 0.5f;
    set (Param::lfo1Rate, 1.0f);

    auto r = build();
    EXPECT_NEAR (r.synth.cutoff, 1100.0f * std::exp2 (1.5f), 0.01f);
    EXPECT_NEAR (r.kit.toneHz, 6000.0f * std::exp2 (0.75f), 0.5f);
    EXPECT_FLOAT_EQ (r.fx.delayTimeL, 0.35f);
    EXPECT_FLOAT_EQ (r.synth.resonance, 0.9f);
    ASSERT_EQ (r.fastRouteCount, 1);

    BlockParams::finishEffects (params, r);
    EXPECT_FLOAT_EQ (r.fx.delayTimeL, 0.35f + 0.3f);

    // A quarter of the LFO's 1 Hz cycle: the sine at its top gives the full depth, +4 in Q.
    SynthParams step;
    BlockParams::controlStep (r, sky, 12000, 48000.0, state, step);
    EXPECT_NEAR (step.resonance, 0.9f + 4.0f, 1.0e-4f);
    EXPECT_NEAR (step.cutoff, r.synth.cutoff, 0.01f);
}

// Tempo sync follows the host's tempo; the sky pushes follow the influence and stop at a lock;
// the quake's sag fades with its 1.2 s time constant.
TEST_F (BlockParamsBuilder, TempoSyncSkyPushesAndSag)
{
    set (Param::dlySync, 7.0f);   // 1/4
    inputs.hostBpm = 90.0;
    auto r = build();
    BlockParams::finishEffects (params, r);
    EXPECT_NEAR (r.fx.delayTimeL, 60.0f / 90.0f, 1.0e-5f);

    set (Param::astroInfluence, 1.0f);
    sky[Feed::bzSouth] = 1.0f;
    EXPECT_NEAR (build().synth.envAmount, 0.35f + 0.4f, 1.0e-6f);
    inputs.lockMask = 1 << AstroMapping::env;
    EXPECT_FLOAT_EQ (build().synth.envAmount, 0.35f);

    state.quakeSag = 1.0f;
    inputs.numSamples = (int) (1.2 * 48000.0);
    EXPECT_NEAR (build().synth.sag, std::exp (-1.0f), 1.0e-5f);
}
