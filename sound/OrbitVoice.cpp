#include "sound/OrbitVoice.h"

#include "sound/OnePole.h"

#include <algorithm>

using namespace Orbit;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float harmonicDecayTarget = 8.06f;   // exp(-8.06): about -70 dB
constexpr float hpDamping[2] = { 1.847759f, 0.765367f };   // 2 cos(pi/8), 2 cos(3 pi/8)
} // namespace

void OrbitVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    bandLimit = (float) (0.45 * sampleRate);
    table = &shapes();

    for (int j = 0; j < bodies; ++j)
    {
        const double w = j == 0 ? earthPerihelionRadExact : body[j].perihelionDeg * twoPi / 360.0;
        perihelionCos[j] = (float) std::cos (w);
        perihelionSin[j] = (float) std::sin (w);
        cachedSofteningSquare[j] = -1.0f;
        cachedLaw[j] = -1.0f;
        clockPhase[j] = bodyPhase[j] = 0.0;
        clockIncrement[j] = bodyIncrement[j] = 0.0;
        rotationCos[j] = stepCos[j] = 1.0f;
        rotationSin[j] = stepSin[j] = 0.0f;
    }
    for (int n = 0; n < cachePoints; ++n)
    {
        cacheCos[n] = (float) std::cos (twoPi * n / cachePoints);
        cacheSin[n] = (float) std::sin (twoPi * n / cachePoints);
    }

    foldBefore = fold = running = false;
    startNote (true);
}

void OrbitVoice::startNote (bool voiceWasIdle) noexcept
{
    started = false;
    if (! voiceWasIdle)
        return;

    for (int j = 0; j < bodies; ++j)
    {
        outX[j] = outY[j] = 0.0f;
        gain[j] = -1.0f;
        effectiveGain[j] = normaliser[j] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
            hpIc1[c][s] = hpIc2[c][s] = 0.0f;
    hpCorner = -1.0f;   // forces new coefficients
}

void OrbitVoice::computePlanetCache (int j, float lawNow) noexcept
{
    const float a = body[j].semiMajorAU;
    const float B = scale[j];
    float meanX = 0.0f, meanY = 0.0f, power = 0.0f;

    for (int n = 0; n < cachePoints; ++n)
    {
        const float X = (a * cacheCos[n] - 1.0f) * B;
        const float Y = a * cacheSin[n] * B;
        const float g = lawGain (X, Y, softeningSquare[j], lawNow);
        meanX += X * g;
        meanY += Y * g;
        power += (X * X + Y * Y) * g * g;
    }

    meanX /= (float) cachePoints;
    meanY /= (float) cachePoints;
    meanSquare[j] = meanX * meanX + meanY * meanY;
    variance[j] = std::max (power / (float) cachePoints - meanSquare[j], 0.0f);
    cachedSofteningSquare[j] = softeningSquare[j];
    cachedLaw[j] = lawNow;
}

void OrbitVoice::controlBlock (float noteHz, const Params& rawParams, const Sky& rawSky,
                               const Spectrum* spectrum) noexcept
{
    running = spectrum != nullptr && table != nullptr;
    if (! running)
        return;

    const Params params = sanitise (rawParams);
    const Sky sky = sanitise (rawSky);
    const float F = std::isfinite (noteHz) && noteHz > 0.0f ? noteHz : 0.0f;
    const float W = bandLimit;
    const float frame = params.frame;

    // The first control block of a note starts every body where the sky has it.
    if (! started)
    {
        started = true;
        brightest = brightestBody (params, sky);
        const double yearPhase = sky.phase[0];
        const double angle = sky.ascendantAngle - (twoPi * yearPhase + earthPerihelionRad) * frame;
        for (int j = 0; j < bodies; ++j)
        {
            gain[j] = -1.0f;
            clockPhase[j] = yearPhase;
            bodyPhase[j] = sky.phase[j];
            rotationCos[j] = (float) std::cos (angle);
            rotationSin[j] = (float) std::sin (angle);
        }
    }

    // Folding on: every body's clock continues from the common one.
    if (params.fold && ! foldBefore)
    {
        for (int j = 1; j < bodies; ++j)
        {
            clockPhase[j] = clockPhase[0];
            rotationCos[j] = rotationCos[0];
            rotationSin[j] = rotationSin[0];
        }
    }
    foldBefore = fold = params.fold;

    // Clocks.
    Clocks clocks;
    clocks.set (F, params, brightest);

    // High-pass corner.
    const float corner = std::clamp (0.35f * F, 12.0f, 40.0f);
    if (std::abs (corner - hpCorner) > 0.01f)
    {
        hpCorner = corner;
        hpG = (float) std::tan (twoPi * 0.5 * corner / sampleRate);
        for (int s = 0; s < 2; ++s)
            hpA1[s] = 1.0f / ((hpG + hpDamping[s]) * hpG + 1.0f);
    }

    // Block settings.
    width = params.width;
    law = params.law;
    const float es = params.ecc;
    const float sk = params.sky;

    // The Earth's eccentricity, capped for the fastest clock.
    float largestRate = 0.0f;
    for (float r : clocks.rate)
        largestRate = std::max (largestRate, r);
    const float earthE = std::min (body[0].eccentricity * es,
                                   table->maxEccentricity (W / std::max (largestRate, 1.0f)));
    Shapes::rowOf (earthE, earthRow, earthFraction);
    const float eE = ((float) earthRow + earthFraction) * Shapes::rowStep;

    auto inBand = [corner, W] (float hz) { return hz > corner && hz < W; };
    auto leak = [corner] (float hz)   // the high-pass's power gain below its corner
    {
        if (hz >= corner)
            return 0.0f;   // at or above W: nothing is counted there
        const float u = (hz / corner) * (hz / corner);
        const float u4 = u * u * u * u;
        return u4 / (1.0f + u4);
    };

    // Per body.
    float target[bodies] {};
    float S1 = 0.0f, S2 = 0.0f;
    for (int j = 0; j < bodies; ++j)
    {
        const float r = clocks.rate[j];
        const float p = body[j].cyclesPerYear;
        const float a = body[j].semiMajorAU;
        const float B = 1.0f / std::max (1.0f, a);
        const float earthHz = std::abs (1.0f - frame) * r;
        scale[j] = B;

        // Increments and the frame's rotation step.
        bodyIncrement[j] = (double) p * r / sampleRate;
        clockIncrement[j] = (double) r / sampleRate;
        const double step = -twoPi * frame * r / sampleRate;
        stepCos[j] = (float) std::cos (step);
        stepSin[j] = (float) std::sin (step);
        const float length = std::sqrt (rotationCos[j] * rotationCos[j] + rotationSin[j] * rotationSin[j]);
        if (length > 1e-6f)
        {
            rotationCos[j] /= length;
            rotationSin[j] /= length;
        }
        else
        {
            rotationCos[j] = 1.0f;
            rotationSin[j] = 0.0f;
        }

        // Eccentricity, capped so the harmonics of the body's own orbit fit below W.
        float e = 0.0f;
        if (j >= 1)
        {
            e = std::min (table->maxEccentricity (W / std::max (r * p, 1.0f)), body[j].eccentricity * es);
            Shapes::rowOf (e, eccentricityRow[j], eccentricityFraction[j]);
        }

        // Softening: close approaches make the synodic harmonics decay like rho^m; soften
        // until they have decayed by exp(-8.06) at the last synodic harmonic below W.
        float kk = 0.0f;
        if (j >= 2)
        {
            const float k = 3.0f * params.soften * params.soften * std::abs (a - 1.0f);
            kk = k * k;
            const float rho = a < 1.0f ? std::min ((1.0f + e) * a / (1.0f - eE), 0.98f)
                                       : std::max ((1.0f - e) * a / (1.0f + eE), 1.02f);
            const float n = std::max (W - earthHz, 0.0f) / std::max (std::abs (p - 1.0f) * r, 1.0f) - 1.0f;
            const float d = std::exp (-harmonicDecayTarget / std::max (n, 0.25f));
            if (d < std::min (rho, 1.0f / rho))
                kk += std::max ((1.0f / d + d) * rho - 1.0f - rho * rho, 0.0f);
        }
        softeningSquare[j] = kk * B * B;

        // Muffle by the body's height in the sky.
        const float fa = std::max (std::abs (p - frame) * r, 20.0f);
        const float u = 1.0f - sk * (1.0f - sky.visibility[j]);
        smoothing[j] = u > 0.995f ? 1.0f
                                  : OnePole::cutoffCoefficient (std::min (std::exp2 (6.4f * u + 0.6f) * fa, W),
                                                                (float) sampleRate);

        // Sky weight.
        const float w = 1.0f + sk * ((0.25f + 0.75f * sky.visibility[j]) * sky.brightness[j] - 1.0f);

        // Loudness normaliser: the body's power between the high-pass corner and W decides
        // whether it sounds and sets its loudness. What lies just below the corner still passes
        // the fourth-order slope in part (|H|^2 = u^4 / (1 + u^4), u = (f / X)^2), so that leak
        // is counted as well: a body whose sound sits mostly just under the corner is not boosted
        // by up to 40 dB into the high-pass.
        float inPower = 0.0f, leakPower = 0.0f, allPower = 0.0f, N = 0.0f;
        for (int bin = 0; bin < Spectrum::bins; ++bin)
        {
            if (j >= 2 && bin == Spectrum::meanBin)
                continue;
            const float m2 = spectrum->magnitude[j][bin] * spectrum->magnitude[j][bin];
            const float hz = std::abs (spectrum->cyclesPerYear[j][bin]) * r;
            allPower += m2;
            if (inBand (hz))
                inPower += m2;
            else
                leakPower += m2 * leak (hz);
        }
        if (j < 2)
        {
            if (inPower > 1e-12f && inPower > 1e-4f * std::max (allPower, 1e-12f))
                N = 1.0f / std::sqrt (inPower + leakPower);
        }
        else
        {
            if (std::abs (softeningSquare[j] - cachedSofteningSquare[j]) > 0.02f * cachedSofteningSquare[j] + 1e-9f
                || law != cachedLaw[j])
                computePlanetCache (j, law);

            const float share = allPower > 1e-20f ? inPower / allPower : 0.0f;
            const float leakShare = allPower > 1e-20f ? leakPower / allPower : 0.0f;
            float E = share * variance[j];
            float passed = (share + leakShare) * variance[j];
            if (inBand (earthHz))
            {
                E += meanSquare[j];
                passed += meanSquare[j];
            }
            else
            {
                passed += meanSquare[j] * leak (earthHz);
            }
            if (E > 1e-14f && E > 1e-4f * (meanSquare[j] + variance[j]))
                N = 1.0f / std::sqrt (passed);
        }

        // Top fade.
        const float highest = std::max (fa, j >= 2 ? earthHz : 0.0f);
        const float q = std::clamp ((W - highest) / (0.15f * W), 0.0f, 1.0f);

        // Target gain. The loudness normaliser belongs to this block's softening and law, so
        // it applies at once with them and only the rest glides: gliding it too would carry a
        // normaliser of 1e7, made for a heavily softened orbit, into the unsoftened orbit of the
        // next setting for several blocks. A body without sound in band fades out at unit
        // overall power.
        const float level = params.level[j];
        normaliser[j] = N;
        if (N <= 0.0f)
            normaliser[j] = j < 2 ? 1.0f : 1.0f / std::sqrt (std::max (meanSquare[j] + variance[j], 1e-30f));
        else
        {
            target[j] = w * level * q;
            S1 += level * level;
            S2 += w * w * level * level;
        }
    }

    // Common normaliser and gain smoothing.
    const float G = std::min (std::sqrt (S1), 1.0f) * 0.62f / std::sqrt (std::max (S2, 1e-6f));
    for (int j = 0; j < bodies; ++j)
    {
        const float wanted = target[j] * G;
        gain[j] = gain[j] < 0.0f ? wanted : gain[j] + (wanted - gain[j]) * 0.25f;
        effectiveGain[j] = std::max (gain[j], 0.0f) * normaliser[j];
    }
}

float OrbitVoice::highPass (int channel, float x) noexcept
{
    // Trapezoidal state-variable high-pass, two stages (a fourth-order Butterworth).
    for (int s = 0; s < 2; ++s)
    {
        float& ic1 = hpIc1[channel][s];
        float& ic2 = hpIc2[channel][s];
        const float hp = (x - (hpG + hpDamping[s]) * ic1 - ic2) * hpA1[s];
        const float bp = hpG * hp + ic1;
        const float lp = hpG * bp + ic2;
        ic1 = hpG * hp + bp;
        ic2 = hpG * bp + lp;
        x = hp;
    }
    return x;
}

void OrbitVoice::processSample (float& left, float& right) noexcept
{
    left = right = 0.0f;
    if (! running || ! started)
        return;

    // The clocks (one, or one per body with fold), their frame rotations and the Earth.
    const int clockCount = fold ? bodies : 1;
    for (int c = 0; c < clockCount; ++c)
    {
        clockPhase[c] += clockIncrement[c];
        if (clockPhase[c] >= 1.0)
            clockPhase[c] -= std::floor (clockPhase[c]);

        const float rc = rotationCos[c] * stepCos[c] - rotationSin[c] * stepSin[c];
        rotationSin[c] = rotationCos[c] * stepSin[c] + rotationSin[c] * stepCos[c];
        rotationCos[c] = rc;

        float ex = 0.0f, ey = 0.0f;
        table->read (earthRow, earthFraction, clockPhase[c], ex, ey);
        earthX[c] = ex * perihelionCos[0] - ey * perihelionSin[0];
        earthY[c] = ex * perihelionSin[0] + ey * perihelionCos[0];
    }

    // The bodies.
    float sumX = 0.0f, sumY = 0.0f;
    for (int j = 0; j < bodies; ++j)
    {
        bodyPhase[j] += bodyIncrement[j];
        if (bodyPhase[j] >= 1.0)
            bodyPhase[j] -= std::floor (bodyPhase[j]);

        if (effectiveGain[j] < 1e-6f && std::abs (outX[j]) + std::abs (outY[j]) < 1e-9f)
            continue;

        const int c = fold ? j : 0;
        float X = -earthX[c], Y = -earthY[c];
        if (j >= 1)
        {
            float bx = 0.0f, by = 0.0f;
            table->read (eccentricityRow[j], eccentricityFraction[j], bodyPhase[j], bx, by);
            X = bx * perihelionCos[j] - by * perihelionSin[j];
            Y = bx * perihelionSin[j] + by * perihelionCos[j];
            if (j >= 2)
            {
                X = X * body[j].semiMajorAU - earthX[c];
                Y = Y * body[j].semiMajorAU - earthY[c];
            }
        }

        X *= scale[j];
        Y *= scale[j];
        const float g = lawGain (X, Y, softeningSquare[j], law) * effectiveGain[j];
        X *= g;
        Y *= g;
        const float rx = X * rotationCos[c] - Y * rotationSin[c];
        const float ry = X * rotationSin[c] + Y * rotationCos[c];
        outX[j] += (rx - outX[j]) * smoothing[j];
        outY[j] += (ry - outY[j]) * smoothing[j];
        sumX += outX[j];
        sumY += outY[j];
    }

    // Stereo, then the high-pass.
    left = highPass (0, sumX + width * sumY);
    right = highPass (1, sumX - width * sumY);
}
