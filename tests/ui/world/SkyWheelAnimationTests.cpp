// The chart wheel's animation, stepped by hand: the clock and the level follower, the plasma sun
// (its sizes, cadence, dithering and palette) and the solar-wind particles.

#include "sky/AstroState.h"
#include "ui/world/SkyWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

class SkyWheelAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wheel.setSize (400, 400);
        wheel.state.solarWindDensity = notANumber;   // no particles unless a test wants them
    }

    SkyWheel wheel;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (SkyWheelAnimation, TheClockRunsOnlyWhileTheWheelShows)
{
    wheel.timerCallback();   // never put on screen
    EXPECT_EQ (wheel.clock, 0.0f);
    EXPECT_EQ (wheel.plasmaTick, 0);

    wheel.advance();
    wheel.advance();
    EXPECT_NEAR (wheel.clock, 2.0f / 30.0f, 1e-6f);
}

TEST_F (SkyWheelAnimation, ThePulseFollowsTheOutputLevelInDecibels)
{
    float level = 1.0f;
    wheel.levelSource = [&] { return level; };
    wheel.advance();
    EXPECT_FLOAT_EQ (wheel.pulse, 1.0f);   // 0 dBFS

    // Silence: the pulse falls by 0.93 per tick.
    level = 0.0f;
    wheel.advance();
    EXPECT_FLOAT_EQ (wheel.pulse, 0.93f);
    wheel.advance();
    EXPECT_FLOAT_EQ (wheel.pulse, 0.93f * 0.93f);

    // -24 dBFS is half a pulse, once the decay has fallen under it; a level that is not a number
    // counts as silence.
    wheel.pulse = 0.0f;
    level = std::pow (10.0f, -24.0f / 20.0f);
    wheel.advance();
    EXPECT_NEAR (wheel.pulse, 0.5f, 1e-5f);
    level = notANumber;
    wheel.advance();
    EXPECT_NEAR (wheel.pulse, 0.5f * 0.93f, 1e-5f);

    // In sun style 3 the sound also speeds the clock up.
    wheel.sunStyle = 3;
    wheel.pulse = 0.0f;
    level = 1.0f;
    const float before = wheel.clock;
    wheel.advance();
    EXPECT_NEAR (wheel.clock - before, 1.0f / 30.0f + 0.12f, 1e-5f);
}

TEST_F (SkyWheelAnimation, PlasmaSizeAndCadenceFollowTheSunStyle)
{
    struct Case
    {
        int style;
        bool photo;
        int size;   // 0: no plasma rendered
    };
    juce::Image photo (juce::Image::ARGB, 8, 8, true);
    for (const auto& c : { Case { 0, false, 96 }, Case { 1, false, 40 }, Case { 2, false, 96 }, Case { 3, false, 40 },
                           Case { 1, true, 40 }, Case { 3, true, 40 }, Case { 0, true, 0 }, Case { 2, true, 0 } })
    {
        SCOPED_TRACE (juce::String (c.style) + (c.photo ? " with photo" : ""));
        wheel.sunStyle = c.style;
        wheel.sunPhoto = c.photo ? photo : juce::Image();
        wheel.plasma = {};
        wheel.plasmaTick = 0;
        wheel.advance();
        if (c.size == 0)
        {
            EXPECT_FALSE (wheel.plasma.isValid());
            EXPECT_EQ (wheel.plasmaTick, 0);
            continue;
        }
        EXPECT_EQ (wheel.plasma.getWidth(), c.size);
        EXPECT_EQ (wheel.plasma.getHeight(), c.size);

        // Rendered on the first tick (no image yet), then on every second one: the ticks that
        // find an odd count.
        bool changed[4] {};
        for (auto& step : changed)
        {
            const auto before = wheel.plasma.createCopy();
            wheel.advance();
            step = ! samePixels (before, wheel.plasma);
        }
        EXPECT_TRUE (changed[0]);
        EXPECT_FALSE (changed[1]);
        EXPECT_TRUE (changed[2]);
        EXPECT_FALSE (changed[3]);
    }

    // Switching to a photo style keeps the old plasma but stops rendering it.
    wheel.sunStyle = 1;
    wheel.sunPhoto = photo;
    wheel.advance();
    const auto kept = wheel.plasma.createCopy();
    wheel.sunStyle = 2;
    for (int i = 0; i < 3; ++i)
        wheel.advance();
    EXPECT_TRUE (samePixels (kept, wheel.plasma));
}

TEST_F (SkyWheelAnimation, DitheredPlasmaHasFiveLevelsAndHardEdges)
{
    wheel.sunStyle = 1;
    wheel.state.sunspotNumber = 150.0f;
    wheel.advance();
    ASSERT_EQ (wheel.plasma.getWidth(), 40);

    std::set<juce::uint32> levels;
    for (const float i : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        levels.insert (SkyWheel::lavaPalette (i, 1.0f).getNativeARGB());

    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const auto p = wheel.plasma.getPixelAt (x, y);
            const float u = 2.0f * x / 40.0f - 1.0f, v = 2.0f * y / 40.0f - 1.0f;
            if (u * u + v * v >= 1.0f || p.getAlpha() == 0)
            {
                EXPECT_EQ (p.getARGB(), 0u) << x << "," << y;
                continue;
            }
            ++inside;
            EXPECT_EQ (levels.count (juce::PixelARGB (p.getPixelARGB()).getNativeARGB()), 1u) << x << "," << y;
        }
    EXPECT_GT (inside, 1000);

    // The smooth plasma fades out over its rim instead.
    wheel.sunStyle = 0;
    wheel.plasma = {};
    wheel.advance();
    std::set<int> alphas;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            alphas.insert (wheel.plasma.getPixelAt (x, y).getAlpha());
    EXPECT_GT (alphas.size(), 10u);
}

TEST (SkyWheelArt, NoiseStaysInItsRangeAndThePaletteHitsItsStops)
{
    float low = 1.0f, high = 0.0f;
    for (float y = -20.0f; y < 20.0f; y += 0.37f)
        for (float x = -20.0f; x < 20.0f; x += 0.29f)
        {
            const float n = SkyWheel::fbm (x, y);
            low = std::min (low, n);
            high = std::max (high, n);
        }
    EXPECT_GE (low, 0.0f);
    EXPECT_LE (high, 0.875f);
    EXPECT_GT (high - low, 0.4f);
    // On a lattice point the noise is the lattice value: at (0, 0) every octave hashes to 0.
    EXPECT_EQ (SkyWheel::fbm (0.0f, 0.0f), 0.0f);

    struct Stop
    {
        float intensity;
        int r, g, b;
    };
    for (const auto& s : { Stop { 0.0f, 10, 2, 4 }, Stop { 0.3f, 110, 14, 2 }, Stop { 0.55f, 214, 70, 6 },
                           Stop { 0.78f, 255, 158, 32 }, Stop { 1.0f, 255, 236, 170 } })
    {
        const auto p = SkyWheel::lavaPalette (s.intensity, 1.0f);
        EXPECT_EQ (p.getAlpha(), 255);
        EXPECT_EQ (p.getRed(), s.r) << s.intensity;
        EXPECT_EQ (p.getGreen(), s.g) << s.intensity;
        EXPECT_EQ (p.getBlue(), s.b) << s.intensity;
    }
    // Half opaque: the channels are premultiplied and truncated; out-of-range input is clamped.
    const auto half = SkyWheel::lavaPalette (1.0f, 0.5f);
    EXPECT_EQ (half.getAlpha(), 127);
    EXPECT_EQ (half.getRed(), 127);
    EXPECT_EQ (half.getGreen(), 118);
    EXPECT_EQ (half.getBlue(), 85);
    EXPECT_EQ (SkyWheel::lavaPalette (notANumber, notANumber).getNativeARGB(), 0u);
    EXPECT_EQ (SkyWheel::lavaPalette (7.0f, 1.0f).getNativeARGB(), SkyWheel::lavaPalette (1.0f, 1.0f).getNativeARGB());
}

TEST_F (SkyWheelAnimation, ParticlesGrowWithTheWindsDensityFourAtATime)
{
    // 5 per cm^3: 30 particles plus 20, added at most four per tick (long-lived and slow, so
    // that none leaves while the count is checked).
    wheel.state.solarWindDensity = 5.0f;
    wheel.state.solarWindSpeed = 250.0f;
    size_t last = 0;
    for (int tick = 0; tick < 12; ++tick)
    {
        wheel.advance();
        EXPECT_LE (wheel.particles.size(), last + 4);
        last = wheel.particles.size();
    }
    EXPECT_EQ (wheel.particles.size(), 48u);
    wheel.advance();
    EXPECT_EQ (wheel.particles.size(), 50u);
    wheel.advance();
    EXPECT_EQ (wheel.particles.size(), 50u);

    // They start at the Sun's place with the speed of the wind: (1.8 windN + 0.4) m / 300.
    wheel.particles.clear();
    wheel.state.solarWindSpeed = 800.0f;
    wheel.advance();
    ASSERT_EQ (wheel.particles.size(), 4u);
    for (const auto& p : wheel.particles)
    {
        EXPECT_NEAR (std::hypot (p.vx, p.vy), 2.2f * 400.0f / 300.0f, 1e-3f);
        EXPECT_GE (p.life, 1.5f);
        EXPECT_LT (p.life, 3.5f);
        EXPECT_NEAR (p.age, 1.0f / 30.0f, 1e-6f);
    }

    // The densest wind caps the list at 140; its reserve of 160 is never outgrown.
    wheel.state.solarWindDensity = 1000.0f;
    const auto* storage = wheel.particles.data();
    for (int tick = 0; tick < 60 && wheel.particles.size() < 140; ++tick)
        wheel.advance();
    EXPECT_LE (wheel.particles.size(), 140u);
    EXPECT_EQ (wheel.particles.data(), storage);
}

TEST_F (SkyWheelAnimation, ParticlesLeaveWhenOldOrOutOfBoundsAndNoneComeWithoutADensity)
{
    wheel.state.solarWindDensity = notANumber;
    wheel.state.kp = notANumber;
    const auto particle = [] (float x, float y, float age, float life) { return SkyWheel::Particle { x, y, 0, 0, age, life }; };
    wheel.particles = { particle (200, 200, 0, 2),       particle (200, 200, 1.99f, 2), particle (-25, 200, 0, 2),
                        particle (200, 425, 0, 2),        particle (-10, -10, 0, 2),     particle (200, 200, 0, notANumber) };
    wheel.advance();
    ASSERT_EQ (wheel.particles.size(), 2u);   // the young one in the middle and the one 10 px outside
    EXPECT_NEAR (wheel.particles[0].x, 200.0f, 0.1f);   // jitter 0.15 at most, a turn about the centre
    EXPECT_NEAR (wheel.particles[1].x, -10.0f, 0.5f);
    for (const auto& p : wheel.particles)
    {
        EXPECT_TRUE (std::isfinite (p.x));
        EXPECT_TRUE (std::isfinite (p.y));
    }
}
