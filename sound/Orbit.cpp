/*
 * Models the bodies as seen from the Earth, for sound and for drawing. Settings and sky values are
 * first made finite and brought into range, since later steps index, divide and take logarithms
 * with them. The spectrum analysis uses circular orbits and a discrete Fourier transform, while
 * the point evaluator reads true ellipses from the shared Kepler table; both scale, soften and
 * apply the law gain alike. Clock rates and the brightest body both rest on a body's apparent
 * speed in the turning frame.
 */
#include "sound/Orbit.h"

#include <algorithm>
#include <array>
#include <complex>

namespace Orbit
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float clampedOr (float value, float low, float high, float fallback) noexcept
{
    // The replacement comes before the clamp because std::clamp lets a NaN through. Infinity takes
    // the fallback too, not the nearer bound: an infinite law becomes 2, not 4.
    return std::clamp (finiteOr (value, fallback), low, high);
}

double fraction (double value) noexcept
{
    // floor rounds downwards, so negative values wrap as well: -0.25 gives 0.75.
    return value - std::floor (value);
}

// The analysis inputs as analysed: non-finite values take the Params defaults.
using AnalysisInputs = std::array<float, 3>;
AnalysisInputs analysisInputs (float law, float soften, float frame) noexcept
{
    // analyse and refreshSpectrum share this step, so the stored inputs being compared are exactly
    // those analysed.
    return { clampedOr (law, 0.0f, 4.0f, 2.0f), clampedOr (soften, 0.0f, 1.0f, 0.25f),
             finiteOr (frame, 1.0f) };
}

// How fast a body moves in the frame: its apparent revolutions per year (the Sun's apparent
// motion is the Earth's year).
float apparentCyclesPerYear (int bodyIndex, float frame) noexcept
{
    // In frame 1 the Sun stands still at 0 and Mars moves at |0.531677 - 1| = 0.468323.
    return std::abs (body[bodyIndex].cyclesPerYear - frame);
}
} // namespace

Params sanitise (const Params& in) noexcept
{
    const Params defaults;
    Params out;
    out.tonic = std::clamp (in.tonic, std::int32_t (-1), std::int32_t (9));
    out.frame = finiteOr (in.frame, defaults.frame);
    out.law = clampedOr (in.law, 0.0f, 4.0f, defaults.law);
    out.soften = clampedOr (in.soften, 0.0f, 1.0f, defaults.soften);
    out.ecc = clampedOr (in.ecc, 0.0f, 3.0f, defaults.ecc);
    out.fold = in.fold;
    out.sky = clampedOr (in.sky, 0.0f, 1.0f, defaults.sky);
    out.width = clampedOr (in.width, 0.0f, 1.0f, defaults.width);
    for (int j = 0; j < numBodies; ++j)
        out.level[j] = clampedOr (in.level[j], 0.0f, 1.0f, 0.0f);
    return out;
}

Sky sanitise (const Sky& in) noexcept
{
    Sky out;
    for (int j = 0; j < numBodies; ++j)
    {
        out.phase[j] = (float) fraction (finiteOr (in.phase[j], 0.0f));
        if (out.phase[j] >= 1.0f)   // a tiny negative phase rounds up to 1 in single precision
            out.phase[j] = 0.0f;
        out.brightness[j] = clampedOr (in.brightness[j], 0.0f, 4.0f, 1.0f);
        out.visibility[j] = clampedOr (in.visibility[j], 0.0f, 1.0f, 1.0f);
    }
    out.ascendantAngle = finiteOr (in.ascendantAngle, 0.0f);
    return out;
}

//==============================================================================================
Shapes::Shapes()
{
    for (int i = 0; i < rows; ++i)
    {
        const double e = (double) rowStep * i;
        const double c = std::sqrt (1.0 - e * e);

        for (int j = 0; j <= columns; ++j)
        {
            const double M = j * twoPi / columns;
            // A second-order series in e starts Newton's method near the root, so few steps are
            // needed even in the most eccentric rows.
            double E = M + e * std::sin (M) * (1.0 + e * std::cos (M));

            // Newton's method on Kepler's equation E - e sin E = M.
            for (int step = 0; step < 30; ++step)
            {
                const double delta = (E - e * std::sin (E) - M) / (1.0 - e * std::cos (E));
                E -= delta;
                if (std::abs (delta) < 1e-13)
                    break;
            }

            // Subtracting e moves the origin from the ellipse's centre to its focus: at M = 0 the
            // point is (1 - e, 0), the perihelion.
            x[i][j] = (float) (std::cos (E) - e);
            y[i][j] = (float) (c * std::sin (E));
        }

        // The Kepler harmonics of eccentricity e fall like exp(-n (atanh c - c)).
        harmonicDecay[i] = e < 1e-6 ? 1e9f : (float) (std::atanh (c) - c);
    }
}

float Shapes::maxEccentricity (float n) const noexcept
{
    // Only NaN differs from itself; it would otherwise slip through the comparisons below.
    if (! (n == n))
        return 0.0f;

    // The decay each harmonic must supply, spread over the n - 1 steps above the first. The floor
    // of 0.25 avoids a zero or negative divisor for n <= 1. For n = 2 the need is 8.06, beyond row
    // 1's decay of about 2.69, so the small-eccentricity formula at the end answers.
    const float need = 8.06f / std::max (n - 1.0f, 0.25f);
    if (need <= harmonicDecay[rows - 1])
        return 0.85f;

    // Decay falls as eccentricity rises, so searching downwards finds the last row that still
    // decays enough, and the result lies between it and the next. Row 0 is left out because its
    // 1e9 is a placeholder that would spoil the interpolation.
    for (int b = rows - 2; b >= 1; --b)
    {
        if (harmonicDecay[b] >= need)
        {
            const float span = std::max (harmonicDecay[b] - harmonicDecay[b + 1], 1e-9f);
            return ((float) b + std::clamp ((harmonicDecay[b] - need) / span, 0.0f, 1.0f)) * rowStep;
        }
    }

    // Below the first row the decay is about ln(2 / e) - 1 per harmonic.
    return std::min (2.0f * std::exp (-(need + 1.0f)), rowStep);
}

const Shapes& shapes()
{
    static const Shapes table;
    return table;
}

//==============================================================================================
void Spectrum::analyse (float law, float soften, float frame) noexcept
{
    const AnalysisInputs inputs = analysisInputs (law, soften, frame);
    law = inputs[0];
    soften = inputs[1];
    frame = inputs[2];

    // The Sun and the Moon write one bin each, so values from an earlier analysis must be cleared.
    for (int k = 0; k < numBodies; ++k)
        for (int j = 0; j < bins; ++j)
            cyclesPerYear[k][j] = magnitude[k][j] = 0.0f;

    // The Sun and the Moon move on (nearly) circles: one component each.
    magnitude[0][meanBin + 1] = 1.0f;
    cyclesPerYear[0][meanBin + 1] = 1.0f - frame;
    magnitude[1][meanBin + 1] = 1.0f;
    cyclesPerYear[1][meanBin + 1] = body[1].cyclesPerYear - frame;

    constexpr int points = 256;
    std::complex<double> turn[points];
    // One table of unit vectors serves both as the orbit's points and as the transform's kernel.
    // Its angles run backwards, which is why Y below negates the imaginary part.
    for (int n = 0; n < points; ++n)
        turn[n] = std::polar (1.0, -twoPi * n / points);

    for (int k = 2; k < numBodies; ++k)
    {
        // A circular orbit seen from an Earth fixed at (1, 0), over one synodic cycle.
        const double a = body[k].semiMajorAU;
        // Scales orbits larger than the Earth's to about unit size; smaller ones keep their scale.
        const double B = 1.0 / std::max (1.0, a);
        // |a - 1| is the closest approach of the two circles, so the softening length grows with
        // it and is scaled by B like the coordinates.
        const double K = 3.0 * (double) soften * soften * std::abs (a - 1.0) * B;

        std::complex<double> z[points];
        for (int n = 0; n < points; ++n)
        {
            const double X = (a * turn[n].real() - 1.0) * B;
            const double Y = -a * turn[n].imag() * B;
            z[n] = std::complex<double> (X, Y) * lawGain (X, Y, K * K, (double) law);
        }

        for (int j = 0; j < bins; ++j)
        {
            const int m = j - meanBin;
            std::complex<double> sum;
            // The remainder of a negative product is negative in C++; adding points brings the
            // index back into 0..255, so m = -1, n = 1 reads entry 255.
            for (int n = 0; n < points; ++n)
                sum += z[n] * turn[((m * n) % points + points) % points];

            magnitude[k][j] = (float) (std::abs (sum) / points);
            // The orbit was sampled with the Earth held fixed, so the Earth's own turn, less the
            // frame's, is added back. For Mars with m = 1 and frame 0 this gives 0.531677 - 1 + 1,
            // its own rate.
            cyclesPerYear[k][j] = (float) m * (body[k].cyclesPerYear - 1.0f) + (1.0f - frame);
        }
    }
}

bool refreshSpectrum (Spectrum& spectrum, float (&analysedFor)[3],
                      float law, float soften, float frame) noexcept
{
    const AnalysisInputs wanted = analysisInputs (law, soften, frame);
    // The initial { -1, -1, -1 } cannot match, since law and soften are clamped to 0 or more; the
    // first call therefore analyses.
    if (std::equal (wanted.begin(), wanted.end(), analysedFor))
        return false;

    spectrum.analyse (wanted[0], wanted[1], wanted[2]);
    std::copy (wanted.begin(), wanted.end(), analysedFor);
    return true;
}

//==============================================================================================
void Clocks::set (float noteHz, const Params& rawParams, int brightest) noexcept
{
    const Params params = sanitise (rawParams);
    const float fr = params.frame;
    noteHz = std::max (finiteOr (noteHz, 0.0f), 0.0f);

    // A tonic of -1 is treated as the Sun. The brightest index comes from the caller, so it is
    // clamped before it reaches the body table.
    int t = params.tonic < 0 ? 0 : params.tonic;
    if (t == 9)
        t = std::clamp (brightest, 0, numBodies - 1);
    tonic = t;

    // The Sun uses 1 because its apparent speed is 0 in frame 1. The floor of 0.05 keeps a nearly
    // still tonic from driving the clocks to extreme rates.
    const float c = t == 0 ? 1.0f : std::max (apparentCyclesPerYear (t, fr), 0.05f);
    const float base = noteHz / c;

    for (int j = 0; j < numBodies; ++j)
    {
        float factor = 1.0f;
        if (params.fold)
        {
            const float h = apparentCyclesPerYear (j, fr);
            // A nearly still body keeps factor 1, as its ratio would be huge or infinite.
            // Otherwise the nearest whole octave is chosen: with the Sun as tonic in frame 1, the
            // Moon has h = 12.36875, log2(1 / h) is about -3.63, and the factor 1/16 puts it at
            // 0.773 of the note.
            if (h > 0.02f)
                factor = std::ldexp (1.0f, (int) std::lround (std::log2 (c / h)));
        }
        rate[j] = factor * base;
    }
}

int brightestBody (const Params& rawParams, const Sky& rawSky) noexcept
{
    const Params params = sanitise (rawParams);
    const Sky sky = sanitise (rawSky);

    int best = 0;
    // Starting below zero lets a moving body of brightness 0 qualify, and the strict comparison
    // further down keeps the earlier body on a tie.
    float bestBrightness = -1.0f;
    for (int j = 0; j < numBodies; ++j)
    {
        if (apparentCyclesPerYear (j, params.frame) <= 0.05f)
            continue;   // stands still in the frame

        const float brightness = params.level[j] * sky.brightness[j] * (0.25f + 0.75f * sky.visibility[j]);
        if (brightness > bestBrightness)
        {
            best = j;
            bestBrightness = brightness;
        }
    }
    return best;
}

void fieldAt (int bodyIndex, double tYears, const Params& rawParams, const Sky& rawSky,
              double& x, double& y) noexcept
{
    // The outputs are set before the guard, so a bad index or time yields the origin.
    x = y = 0.0;
    if (bodyIndex < 0 || bodyIndex >= numBodies || ! std::isfinite (tYears))
        return;

    const Params params = sanitise (rawParams);
    const Sky sky = sanitise (rawSky);
    const Shapes& table = shapes();

    // Reads one orbit at a phase and turns it by its perihelion.
    auto orbitAt = [&table] (int j, double phase, float eccentricity, double& outX, double& outY)
    {
        int row = 0;
        float rowFraction = 0.0f;
        // rowOf stops short of row 17, so read can always use the row after it. Mercury at ecc 3
        // has eccentricity 0.616905, which blends rows 12 and 13.
        Shapes::rowOf (std::min (eccentricity, 0.85f), row, rowFraction);
        float ex = 0.0f, ey = 0.0f;
        table.read (row, rowFraction, fraction (phase), ex, ey);
        const double w = j == 0 ? earthPerihelionRadExact : body[j].perihelionDeg * twoPi / 360.0;
        outX = ex * std::cos (w) - ey * std::sin (w);
        outY = ex * std::sin (w) + ey * std::cos (w);
    };

    const double earthPhase = (double) sky.phase[0] + tYears;
    double earthX = 0.0, earthY = 0.0;
    orbitAt (0, earthPhase, body[0].eccentricity * params.ecc, earthX, earthY);

    const Body& b = body[bodyIndex];
    // Seen from the Earth, the Sun lies opposite to the Earth's position around it, hence the
    // signs.
    double X = -earthX, Y = -earthY;
    if (bodyIndex >= 1)
    {
        orbitAt (bodyIndex, (double) sky.phase[bodyIndex] + tYears * b.cyclesPerYear,
                 b.eccentricity * params.ecc, X, Y);
        // The Moon's orbit is already centred on the Earth. A planet's is centred on the Sun in
        // unit size, so it is scaled to its semi-major axis before the Earth's position is
        // subtracted.
        if (bodyIndex >= 2)
        {
            X = X * b.semiMajorAU - earthX;
            Y = Y * b.semiMajorAU - earthY;
        }
    }

    const double B = 1.0 / std::max (1.0, (double) b.semiMajorAU);
    const double K = bodyIndex >= 2 ? 3.0 * (double) params.soften * params.soften
                                          * std::abs ((double) b.semiMajorAU - 1.0) * B
                                    : 0.0;
    // Scaling comes before the gain, because K is already in scaled units.
    X *= B;
    Y *= B;
    const double gain = lawGain (X, Y, K * K, (double) params.law);
    X *= gain;
    Y *= gain;

    // Turns the view back by frame times the Earth's mean longitude. Frame 0 leaves the axes
    // fixed; frame 1 cancels the Earth's mean motion, leaving the Sun only the small swing of the
    // Earth's eccentric orbit.
    const double A = -(double) params.frame * (twoPi * earthPhase + earthPerihelionRadExact);
    x = X * std::cos (A) - Y * std::sin (A);
    y = X * std::sin (A) + Y * std::cos (A);
}
} // namespace Orbit
