#pragma once

// Shared by the space-weather and weather reader tests: the hand-made product fixtures and a test
// base that points a feed service at a fake server on 127.0.0.1.

#include "tests/common/FakeHttpServer.h"

#include "feeds/NetFetch.h"
#include "feeds/LiveReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

// tests/feeds/fixtures: found by walking up from the test program (a build folder inside the
// source tree), else beside this header as the compiler named it (absolute, or relative to the
// build folder where ctest runs the program).
inline std::string feedFixture (const char* name)
{
    juce::Array<juce::File> candidates;
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (int up = 0; up < 6 && dir.exists(); ++up, dir = dir.getParentDirectory())
        candidates.add (dir.getChildFile ("tests/feeds/fixtures").getChildFile (name));
    candidates.add (juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__)
                        .getSiblingFile ("fixtures").getChildFile (name));

    for (const auto& file : candidates)
        if (file.existsAsFile())
            return file.loadFileAsString().toStdString();

    ADD_FAILURE() << "fixture not found: " << name;
    return {};
}

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// Compares a field with its expected value; an expected NaN must stay NaN. Without a tolerance
// the values must agree to float precision.
inline void expectField (float actual, float expected, const std::string& what, float tolerance = -1.0f)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << what << " is " << actual;
    else
        EXPECT_NEAR (actual, expected, tolerance >= 0.0f ? tolerance : 1.0e-5f * std::max (1.0f, std::abs (expected)))
            << what;
}

// A value no reader writes: a field that still holds it was left alone.
constexpr float untouched = -777.0f;

inline LiveReadings stateWithLiveValuesUntouched()
{
    LiveReadings s;
    for (auto* f : { &s.solarWindSpeed, &s.solarWindDensity, &s.bz, &s.bt, &s.kp, &s.sunspotNumber,
                     &s.f107, &s.xrayFluxLong, &s.cloudCover, &s.temperature, &s.pressure,
                     &s.precipitation, &s.cape, &s.windSpeed10m })
        *f = untouched;
    return s;
}

// Points service `bit` at the fake server for the test's duration, with every service allowed.
// Each service needs its own base (serviceForUrl matches exact bases), so the weather service
// uses the "localhost" spelling of the same server.
class FeedServerTest : public ::testing::Test
{
protected:
    explicit FeedServerTest (int serviceBit) : bit (serviceBit) {}

    void SetUp() override
    {
        const auto base = bit == 0 ? server.base() : "http://localhost:" + juce::String (server.port());
        ASSERT_TRUE (NetFetch::setServiceBase (bit, base));
        netAllowedMask = 255;
    }

    void TearDown() override
    {
        NetFetch::resetServiceBases();
        netAllowedMask = 255;
    }

    FakeHttpServer server;
    const int bit;
};
