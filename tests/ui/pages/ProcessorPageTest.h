#pragma once

#include "tests/common/ParameterSetter.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <cstdint>
#include <memory>

// Pages on a headless processor (48 kHz, 512 samples, network off) whose sky stands still: LIVE
// off and a fixed moment, so that no pass of the sky thread lands during a test. A fixture that
// builds pages on the processor destroys them in its TearDown before calling this one's.
class ProcessorPageTest : public TempHomeTest
{
protected:
    // 2024-03-20 00:00 UTC and half a year later.
    static constexpr std::int64_t march2024 = 1710892800000;
    static constexpr std::int64_t september2024 = march2024 + 184LL * 86400000LL;

    void SetUp() override
    {
        TempHomeTest::SetUp();
        host = std::make_unique<ProcessorHost>();
        p = &host->as<MorvanelProcessor>();
        set ("astro_live", 0.0f);
        p->astroEngine.setSkyTime (march2024);
    }

    void TearDown() override
    {
        host.reset();
        TempHomeTest::TearDown();
    }

    void set (const juce::String& id, float value) { setParameter (*p, id, value); }
    float raw (const juce::String& id) const { return p->apvts.getRawParameterValue (id)->load(); }

    std::unique_ptr<ProcessorHost> host;
    MorvanelProcessor* p = nullptr;
};
