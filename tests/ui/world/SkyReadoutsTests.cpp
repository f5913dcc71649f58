// The sky panel's three texts as plain functions: the sky read-out with its drive line, the chart
// read-out (checked against the astronomy of a known date) and the status line.

#include "sky/AstroEngine.h"
#include "sky/AstroMapping.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"
#include "ui/world/SkyReadouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

juce::String line (const juce::String& text, int index)
{
    return juce::StringArray::fromLines (text)[index];
}

// Sky values that are neutral except where a test sets them.
struct Values
{
    float v[AstroMapping::numFeeds] {};
    Values() { v[AstroMapping::sunAlt] = 0.35f; }
};

juce::String driveLine (const Values& values, float influence)
{
    return line (SkyReadouts::composeReadout (AstroState {}, values.v, influence), 4);
}
} // namespace

TEST (SkyReadouts, XrayClassAndMoonPhaseNames)
{
    struct Flux { float flux; const char* text; };
    for (const auto& c : { Flux { 2.3e-6f, "C2.3" }, Flux { 1e-4f, "X1.0" }, Flux { 5.5e-5f, "M5.5" },
                           Flux { 1.2e-7f, "B1.2" }, Flux { 1e-8f, "A1.0" }, Flux { 5e-9f, "A0" } })
        EXPECT_EQ (SkyReadouts::xrayClass (c.flux), c.text) << c.flux;
    for (float missing : { 0.0f, -1e-6f, notANumber, std::numeric_limits<float>::infinity() })
        EXPECT_EQ (SkyReadouts::xrayClass (missing), dash) << missing;

    struct Phase { float phase; const char* name; };
    for (const auto& c : { Phase { 0.0f, "New Moon" }, Phase { 0.95f, "New Moon" }, Phase { 0.4375f, "Full Moon" },
                           Phase { 0.25f, "First Quarter" }, Phase { 0.75f, "Last Quarter" },
                           Phase { 0.9f, "Waning Crescent" }, Phase { -0.2f, "New Moon" } })
        EXPECT_EQ (SkyReadouts::moonPhaseName (c.phase), c.name) << c.phase;
    EXPECT_EQ (SkyReadouts::moonPhaseName (notANumber), dash);
}

TEST (SkyReadouts, ReadoutLinesShowMissingValuesAsDashes)
{
    AstroState s;   // every live value missing
    s.altitudeDeg[0] = 23.5;
    s.moonPhase = 0.5f;
    s.harmonyIndex = 0.4f;
    s.tensionIndex = 0.126f;
    s.tideIndex = 0.5f;
    s.fieldMicroTesla = 48.3f;
    s.declinationDeg = -1.25f;
    s.seismicity = 0.2f;

    Values values;
    const auto text = SkyReadouts::composeReadout (s, values.v, 1.0f);
    const auto deg = juce::String::fromUTF8 ("\xc2\xb0");

    EXPECT_EQ (juce::StringArray::fromLines (text).size(), 5);
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_EQ (line (text, 0), "wind " + dash + "  Kp " + dash + "  SSN " + dash + "  sun alt 23.5" + deg);
    EXPECT_EQ (line (text, 1), "X-ray " + dash + "  cloud " + dash + "%  Full Moon");
    EXPECT_EQ (line (text, 2), "harmony 0.40  tension 0.13  [modeled wx]");
    EXPECT_EQ (line (text, 3), "tide 0.50  cape " + dash + "  B 48.3uT  dec -1.25" + deg + "  quakes 0.20");
    EXPECT_FALSE (text.containsIgnoreCase ("nan"));

    s.solarWindSpeed = 412.7f;
    s.kp = 3.33f;
    s.sunspotNumber = 120.0f;
    s.xrayFluxLong = 2.3e-6f;
    s.cloudCover = 75.0f;
    s.isLiveWeather = true;
    const auto live = SkyReadouts::composeReadout (s, values.v, 1.0f);
    EXPECT_EQ (line (live, 0), "wind 412.7  Kp 3.3  SSN 120  sun alt 23.5" + deg);
    EXPECT_EQ (line (live, 1), "X-ray C2.3  cloud 75%  Full Moon");
    EXPECT_TRUE (line (live, 2).endsWith ("  [live wx]"));
}

TEST (SkyReadouts, DriveLineSigns)
{
    // Neutral values at full influence: a cutoff of zero reads "+0.0", never "-0.0" or "+-0.0".
    Values neutral;
    EXPECT_EQ (driveLine (neutral, 1.0f), "sky drive:  cutoff +0.0 oct   reso +0.0   det +0c   drift x0.5");

    // A cutoff that rounds to zero from below still reads "+0.0".
    Values belowZero;
    belowZero.v[AstroMapping::sunAlt] = 0.34f;   // (−0.01 × 2.8) = −0.028
    EXPECT_TRUE (driveLine (belowZero, 1.0f).startsWith ("sky drive:  cutoff +0.0 oct"));

    // A negative cutoff keeps its minus and gets no plus.
    Values night;
    night.v[AstroMapping::sunAlt] = 0.0f;
    night.v[AstroMapping::cloud] = 1.0f;   // (−0.35 × 2.8 − 0.7) = −1.68
    EXPECT_TRUE (driveLine (night, 1.0f).startsWith ("sky drive:  cutoff -1.7 oct")) << driveLine (night, 1.0f);

    // The pushes at their largest: influence above 2 counts as 2.
    Values stormy;
    stormy.v[AstroMapping::sunAlt] = 1.0f;
    stormy.v[AstroMapping::solarWind] = 1.0f;
    stormy.v[AstroMapping::f107] = 1.0f;
    stormy.v[AstroMapping::tension] = 1.0f;
    stormy.v[AstroMapping::kp] = 1.0f;
    // cutoff (0.65 × 2.8 + 1.8) × 2 = 7.24; reso (2 + 2.5) × 2 = 9; det 64; drift (1.2 + 2) × 2 + 1 = 7.4
    EXPECT_EQ (driveLine (stormy, 5.0f), "sky drive:  cutoff +7.2 oct   reso +9.0   det +64c   drift x7.4");

    // Influence 0 (and NaN, which counts as 0) leaves the sound alone.
    for (float k : { 0.0f, -1.0f, notANumber })
        EXPECT_EQ (driveLine (stormy, k), "sky drive:  cutoff +0.0 oct   reso +0.0   det +0c   drift x1.0") << k;
}

TEST (SkyReadouts, ChartListsRetrogradeBodiesOfAKnownDate)
{
    // 2024-08-15 12:00 UTC: Mercury (5–28 August), Saturn (from 29 June) and Neptune (from 2 July)
    // move backwards; Uranus turns only on 1 September.
    AstroState s;
    s.skyTimeUtcMs = SkyTime::utcMsFromCivil (2024, 8, 15, 12, 0);
    Brevarost::computeAll (s);

    const auto chart = SkyReadouts::composeChart (s);
    const auto first = line (chart, 0);
    const auto retro = juce::String::fromUTF8 ("\xe2\x84\x9e");
    EXPECT_TRUE (first.endsWith ("   " + retro + " Mercury Saturn Neptune")) << first;
    EXPECT_TRUE (first.startsWith ("ASC ")) << first;

    // Up to three aspects, strongest first, one per line, each ending its line.
    ASSERT_GE (s.aspects.size(), 3u);
    EXPECT_EQ (juce::StringArray::fromLines (chart.trimEnd()).size(), 4);
    const auto& strongest = s.aspects[0];
    EXPECT_EQ (line (chart, 1), juce::String (AstroState::bodyName (strongest.a)) + " "
                                    + AstroState::aspectName (strongest.type) + " " + AstroState::bodyName (strongest.b)
                                    + "  (" + juce::String (strongest.strength, 2) + ")");
}

TEST (SkyReadouts, ChartWithoutAspectsOrRetrogradesAndBadIndices)
{
    AstroState s;
    s.ascendantDeg = 123.46;
    EXPECT_EQ (SkyReadouts::composeChart (s), "ASC 123.5" + juce::String::fromUTF8 ("\xc2\xb0") + "\n");

    s.aspects = { { 0, 12, 2, 0.5f }, { 1, 2, 9, 0.25f } };
    const auto chart = SkyReadouts::composeChart (s);
    EXPECT_EQ (line (chart, 1), "Sun square ?  (0.50)");
    EXPECT_EQ (line (chart, 2), "Moon ? Mercury  (0.25)");
}

TEST (SkyReadouts, StatusLine)
{
    using E = AstroEngine;
    EXPECT_EQ (SkyReadouts::composeStatus (E::offline, true, "no network"), "offline | no network");
    EXPECT_EQ (SkyReadouts::composeStatus (E::online, true, "sampled"), "live | sampled");
    EXPECT_EQ (SkyReadouts::composeStatus (E::online, false, "sampled"), "online | sampled");
    EXPECT_EQ (SkyReadouts::composeStatus (E::sampling, true, "old text"), "sampling the sky...");
    EXPECT_EQ (SkyReadouts::composeStatus (E::chosenTime, true, "sky of 1 Jan 2000 12:00 UTC"), "sky of 1 Jan 2000 12:00 UTC");
    EXPECT_EQ (SkyReadouts::composeStatus (E::notSampled, false, "not sampled yet"), "not sampled yet");
}
