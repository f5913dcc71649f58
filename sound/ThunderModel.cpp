/*
 * Builds a clap in stages: buildChannel fills the points array, each point adds one pulse to the
 * stereo buffer at its arrival time, then echoes, a moving low-pass and a peak limit work on that
 * buffer in place. Time starts at the nearest point's arrival, so the wait before the thunder is
 * not rendered. All renders of a model share points and random, so they must run one at a time,
 * after prepare.
 */
#include "sound/ThunderModel.h"

#include "sound/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cloud and full descent take 900 + 1400 = 2300 of the 3200 points, leaving 900 for branches. The
// step in buildChannel divides by a literal 900, which must change together with cloudPoints.
constexpr int cloudPoints = 900;
constexpr int mainDescentPoints = 1400;
constexpr int branchPointsMax = 139;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

ThunderModel::ThunderModel()
    : points ((size_t) maxPoints)
{
    random.setSeedRandomly();
}

ThunderModel::~ThunderModel() = default;

void ThunderModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxSamples = (std::int32_t) std::floor (12.0 * sampleRate);
    for (auto& v : voices)
    {
        v.buffer.setSize (2, maxSamples, false, true, false);
        v.buffer.clear();
        v.position = 0;
        v.length = 0;
        v.playing = false;
    }
}

int ThunderModel::pulseLength (float distanceKm, double rate) noexcept
{
    const float d = std::max (0.35f, distanceKm);
    // The minimum of 12 leaves room for three softened samples at both ends. At 1 km and 48 kHz,
    // 0.00165 s x 48000 = 79.2 gives 79 samples.
    return std::max (12, (int) std::floor ((0.0012 + 0.00045 * (double) d) * rate));
}

// The lightning channel: 900 in-cloud points running 2..7 km from above the strike point, then
// the descent from the cloud to the ground with occasional side branches. Returns the count.
int ThunderModel::buildChannel (float strikeX, float strikeY) noexcept
{
    const float H = 2.5f + 2.0f * unit();
    const float step = (2.0f + 5.0f * unit()) / 900.0f;
    const float heading = twoPi * unit();

    float x = strikeX, y = strikeY, z = H;
    for (int i = 0; i < cloudPoints; ++i)
    {
        x += step * std::cos (heading) + wander (1.6f * 0.02f);
        y += step * std::sin (heading) + wander (1.6f * 0.02f);
        z += wander (1.6f * 0.012f);
        points[(size_t) i] = { x, y, z, 0.031111112f };
    }

    int count = cloudPoints;
    x = strikeX;
    y = strikeY;
    float F = H;
    for (int main = 0; main < mainDescentPoints && count < maxPoints; ++main)
    {
        // The drop averages H / 1400 per point, 2.5 m from a height of 3.5 km, so a full descent
        // ends on or near the ground.
        F = std::max (0.0f, F - (0.6f + 0.8f * unit()) * H / (float) mainDescentPoints);
        x += wander (1.6f * 0.016f);
        y += wander (1.6f * 0.016f);
        const int index = count++;
        points[(size_t) index] = { x, y, F, (1.0f + 1.6f * (1.0f - F / H)) * 0.10714286f };

        if (unit() < 0.004f && F > 0.5f)
        {
            if (index == maxPoints - 1)
                break;
            const float b = twoPi * unit();
            // The loop below writes n + 1 points, up to 140, and the last lands on maxPoints - 1
            // at most: at index 3150, n is 48 and the branch fills 3151 to 3199.
            const int n = std::min (branchPointsMax, maxPoints - 2 - index);
            float bx = x, by = y, bz = F;
            for (int k = 0; k <= n; ++k)
            {
                bx += 0.0035f * std::cos (b) + wander (1.6f * 0.006f);
                by += 0.0035f * std::sin (b) + wander (1.6f * 0.006f);
                bz -= 0.004f * (unit() + 0.5f);
                points[(size_t) count++] = { bx, by, std::max (0.0f, bz), 0.1f };
            }
        }
    }
    return count;
}

void ThunderModel::render (Voice& voice, float distanceKm, float intensity, float azimuthDeg, float gain) noexcept
{
    voice.length = renderClap (voice.buffer, distanceKm, intensity, azimuthDeg, gain);
    voice.position = 0;
    voice.playing = voice.length > 0;   // nothing to play before preparation
}

int ThunderModel::renderClap (juce::AudioBuffer<float>& buffer, float distanceKm, float intensity,
                              float azimuthDeg, float gain) noexcept
{
    const int capacity = std::min (maxSamples, buffer.getNumSamples());
    if (capacity <= 0 || buffer.getNumChannels() < 2)
        return 0;

    buffer.clear();   // skipped by the buffer itself when it is already clear

    // Callers clamp their values; a non-finite one still must not reach the arithmetic below.
    if (! std::isfinite (distanceKm) || ! std::isfinite (azimuthDeg))
    {
        distanceKm = 3.0f;
        azimuthDeg = 0.0f;
    }
    if (! std::isfinite (intensity) || ! std::isfinite (gain))
        intensity = 0.0f;

    const double S = sampleRate;
    const float a = juce::degreesToRadians (azimuthDeg);
    const int count = buildChannel (distanceKm * std::cos (a), distanceKm * std::sin (a));

    float rMin = std::numeric_limits<float>::max(), rMax = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto& p = points[(size_t) i];
        const float r = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        rMin = std::min (rMin, r);
        rMax = std::max (rMax, r);
    }

    // The spread of arrivals, plus 0.83 s for the longer echo and 2 s of tail: points from 1 to 3
    // km away give 5.83 + 2.83 = 8.66 s. Longer claps are cut at the capacity.
    const int T = (int) std::min ((double) capacity,
                                  std::floor (((double) (rMax - rMin) / speedOfSoundKmPerSecond + 0.83 + 2.0) * S));

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // Pulses: an N wave from each point, its ends softened over three samples.
    const float m = intensity * gain;
    for (int i = 0; i < count; ++i)
    {
        const auto& p = points[(size_t) i];
        const float r = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        const float d = std::max (0.35f, r);
        const float amp = p.weight * m * 2.4f / std::pow (d, 1.1f);

        // sin (atan2 (y, x)) without the trigonometry.
        const float horizontal = std::sqrt (p.x * p.x + p.y * p.y);
        // q is -1 at full left and 1 at full right. The squared gains add up to 1, so panning
        // keeps the power; straight overhead, both are 0.707.
        const float q = horizontal > 0.0f ? p.y / horizontal : 0.0f;
        const float gL = std::sqrt ((1.0f - q) * 0.5f), gR = std::sqrt ((1.0f + q) * 0.5f);

        // d is never below rMin, so A0 cannot be negative. The random part delays a pulse by up to
        // 4 ms per km.
        const int A0 = (int) std::floor (((double) (d - rMin) / speedOfSoundKmPerSecond
                                          + (double) unit() * d * 0.004) * S);
        if (A0 >= T)
            continue;

        const int N = pulseLength (d, S);
        const int end = std::min (N, T - A0);
        for (int k = 0; k < end; ++k)
        {
            float e = 1.0f;
            if (k < 3)
                e = 0.25f * (float) (k + 1);
            else if (k >= N - 3)
                e = 0.25f * (float) (N - k);
            const float s = (1.0f - 2.0f * (float) k / (float) N) * amp * e;
            left[A0 + k] += s * gL;
            right[A0 + k] += s * gR;
        }
    }

    // Echoes, walking down so that no echo feeds itself; the second also repeats the first.
    const auto echo = [T] (float* x, int delay, float g) {
        for (int j = T - 1; j >= delay; --j)
            x[j] += g * x[j - delay];
    };
    // A pulse at time 0 returns at 0.31 s with gain 0.33, at 0.83 s with 0.18 and at 1.14 s with
    // 0.18 x 0.33 = 0.059.
    const int E1 = (int) std::floor (0.83 * S), E2 = (int) std::floor (0.31 * S);
    for (float* x : { left, right })
    {
        echo (x, E1, 0.18f);
        echo (x, E2, 0.33f);
    }

    // Air absorption: the farther the sound at sample l has travelled, the lower the cut-off.
    float yL = 0.0f, yR = 0.0f;
    const float kmPerSample = (float) (speedOfSoundKmPerSecond / S);
    const float radiansPerHz = (float) (juce::MathConstants<double>::twoPi / S);
    for (int l = 0; l < T; ++l)
    {
        // Sample 0 has come from rMin and later ones from farther away, echoes included. The
        // cut-off is 4500 Hz at 1.8 km and 2250 Hz at 5.4 km.
        const float travelled = rMin + kmPerSample * (float) l;
        const float cutoff = std::max (70.0f, 9000.0f / (travelled / 1.8f + 1.0f));
        const float c = OnePole::angularCoefficient (radiansPerHz * cutoff);
        yL += c * (left[l] - yL);
        yR += c * (right[l] - yR);
        left[l] = yL;
        right[l] = yR;
    }

    float peak = 0.0f;
    for (int l = 0; l < T; ++l)
        peak = std::max (peak, std::max (std::abs (left[l]), std::abs (right[l])));
    // Measured after the filter, which changes the peaks. One factor for both channels keeps the
    // panning: a peak of 1.2 is halved, one below 0.6 stays.
    if (peak > 0.6f)
        buffer.applyGain (0, T, 0.6f / peak);

    return T;
}
