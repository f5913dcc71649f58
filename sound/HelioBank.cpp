#include "sound/HelioBank.h"

#include "sound/OnePole.h"

#include <algorithm>
#include <cmath>
#include <numbers>

static_assert (HelioBank::numModes % 4 == 0, "the per-sample loop runs in groups of four modes");

namespace
{
constexpr double centreMicrohertz = 3090.0;   // the strongest band of the solar p-modes
constexpr double widthMicrohertz = 420.0;     // width of the Gaussian envelope around it
constexpr double largeSeparation = 135.1;     // spacing of successive radial orders

// One of the six modes of a radial order: offset in orders, fixed shift in microhertz, amplitude
// factor, left and right gain (the non-radial pairs lean to opposite sides).
struct ModeShape
{
    double orderOffset;
    double shift;
    float amplitudeFactor;
    float left;
    float right;
};

constexpr ModeShape modeShapes[6] {
    { 1.4, 0.0, 1.0f, 0.70710677f, 0.70710677f },                        // degree 0
    { 1.9, -3.0 - 1.05, 1.35f * 0.5f, 0.90482706f, 0.42577928f },         // degree 1, lower
    { 1.9, -3.0 + 1.05, 1.35f * 0.5f, 0.4257792f, 0.9048271f },           // degree 1, upper
    { 2.4, -9.0, 1.02f / 3.0f, 0.70710677f, 0.70710677f },                // degree 2, centre
    { 2.4, -9.0 - 2.1, 1.02f / 3.0f, 0.99556196f, 0.09410832f },          // degree 2, lower
    { 2.4, -9.0 + 2.1, 1.02f / 3.0f, 0.094108306f, 0.99556196f },         // degree 2, upper
};

constexpr int firstOrder = 17;
constexpr float tinyState = 1.0e-15f;
} // namespace

double HelioBank::solarFrequency (int modeIndex) noexcept
{
    const int n = firstOrder + modeIndex / 6;
    const auto& shape = modeShapes[modeIndex % 6];
    return (n + shape.orderOffset) * largeSeparation + shape.shift;
}

void HelioBank::prepare (float newSampleRate, std::int64_t noiseSeed) noexcept
{
    sampleRate = newSampleRate;

    for (int m = 0; m < numModes; ++m)
    {
        const double nu = solarFrequency (m);
        const double u = (nu - centreMicrohertz) / widthMicrohertz;
        const auto& shape = modeShapes[m % 6];

        ratio[m] = static_cast<float> (nu / centreMicrohertz);
        amplitude[m] = static_cast<float> (std::exp (-0.5 * u * u)) * shape.amplitudeFactor;
        skySensitivity[m] = static_cast<float> (std::clamp ((u + 1.0) / 2.0, 0.0, 1.0));
        const double q = centreMicrohertz / nu;
        quality[m] = static_cast<float> (std::clamp (3600.0 * q * q * q * q, 400.0, 6000.0));
        leftGain[m] = shape.left;
        rightGain[m] = shape.right;
    }

    energyDecay = OnePole::decayFactor (sampleRate * 0.045f);
    noiseCoefficient = 0.12f;
    noise.setSeed (noiseSeed);
    base = 0.0f;
    lastFundamental = -1.0f;
    lastDrive = -1.0f;
    clear();
}

void HelioBank::clear() noexcept
{
    std::fill (std::begin (re), std::end (re), 0.0f);
    std::fill (std::begin (im), std::end (im), 0.0f);
    noiseState = 0.0f;
    energy = 0.0f;
}

void HelioBank::flushTinyStates() noexcept
{
    // A bank left without excitation decays towards zero; states and energy are cut off before
    // they reach the slow subnormal range.
    for (int m = 0; m < numModes; ++m)
    {
        if (std::abs (re[m]) < tinyState && std::abs (im[m]) < tinyState)
            re[m] = im[m] = 0.0f;
    }
    if (energy < tinyState)
        energy = 0.0f;
}

void HelioBank::tune (float fundamental, float drive, std::int32_t kickCount, float kick) noexcept
{
    flushTinyStates();

    if (std::abs (fundamental - lastFundamental) >= 0.001f || std::abs (drive - lastDrive) >= 0.001f)
    {
        lastFundamental = fundamental;
        lastDrive = drive;

        const float stretch = 1.0f + 0.004f * drive;
        for (int m = 0; m < numModes; ++m)
        {
            const float raw = ratio[m] * fundamental * stretch;
            const float f = raw >= 8.0f ? std::min (raw, 0.45f * sampleRate) : 8.0f;   // NaN takes the floor too
            const float w = 2.0f * std::numbers::pi_v<float> * f / sampleRate;
            cosine[m] = std::cos (w);
            sine[m] = std::sin (w);
            const float r = std::exp (-std::numbers::pi_v<float> * f / (quality[m] * sampleRate));
            radius[m] = r;
            // sqrt(1 - r^2) keeps every mode's loudness independent of its bandwidth.
            inputGain[m] = (1.0f + 0.7f * drive * skySensitivity[m]) * std::sqrt (std::max (1.0f - r * r, 1.0e-12f))
                           * amplitude[m];
        }
    }

    if (kickCount != lastKickCount)
    {
        lastKickCount = kickCount;
        energy += 4.0f * kick;
    }
}

void HelioBank::startNote (float velocity, bool voiceWasIdle) noexcept
{
    if (voiceWasIdle)
        clear();
    base = 0.15f + 0.85f * velocity;
    energy += 2.5f * velocity;
}
