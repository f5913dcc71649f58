#pragma once

#include "sound/OrbitTypes.h"

#include <cmath>
#include <cstdint>

// The model behind the "Orbit" oscillator: the nine bodies run around their Kepler ellipses, each
// seen from the Earth in a slowly turning frame, shaped by a power of the inverse distance (the
// "law"). This header holds the parts shared by the voices (OrbitVoice) and the orbit page: the
// constant body table, the parameter record, the process-wide Kepler table, the harmonic analysis
// of the orbits, the per-body clock rates, the tonic choice and a one-point evaluator for drawing.
// Nothing here holds voice state; every function is safe on any thread.
namespace Orbit
{
inline constexpr int numBodies = 9;

// One row of the body table. The Sun's row describes the Earth's orbit (the Sun as seen from the
// Earth); the Moon's is its orbit around the Earth, taken with unit size.
struct Body
{
    float semiMajorAU;
    float eccentricity;
    float perihelionDeg;
    float cyclesPerYear;
};

inline constexpr Body body[numBodies] = {
    { 1.0f,      0.016709f, 102.9404f, 1.0f },        // Sun (the Earth's orbit)
    { 1.0f,      0.0549f,   83.1862f,  13.36875f },   // Moon
    { 0.387098f, 0.205635f, 77.4554f,  4.152125f },   // Mercury
    { 0.72333f,  0.006773f, 131.5709f, 1.625538f },   // Venus
    { 1.523688f, 0.093405f, 336.059f,  0.531677f },   // Mars
    { 5.20256f,  0.048498f, 14.3319f,  0.084299f },   // Jupiter
    { 9.55475f,  0.055546f, 93.0573f,  0.033933f },   // Saturn
    { 19.18171f, 0.047318f, 170.6617f, 0.011897f },   // Uranus
    { 30.05826f, 0.008606f, 44.6267f,  0.006083f },   // Neptune
};

// The Earth's longitude of perihelion in radians (102.9404 degrees).
inline constexpr float earthPerihelionRad = 1.796649f;
inline constexpr double earthPerihelionRadExact = 1.7966488988323746;

// The orbit settings read once per block (written by the processor into SynthParams; the orbit
// page fills its own). 17 four-byte values: `fold` is padded to four bytes.
struct Params
{
    std::int32_t tonic = 0;   // 0..8 the body whose apparent revolution is the note, 9 the brightest
    float frame = 1.0f;       // frame rotation in cycles per year (1 turns with the Earth)
    float law = 2.0f;         // 0..4 exponent of the inverse distance (place, bearing, size, pull, tide)
    float soften = 0.25f;     // 0..1 softening of close approaches
    float ecc = 1.0f;         // 0..3 factor on every eccentricity
    bool fold = false;        // octave-fold each body's clock near the note
    float sky = 1.0f;         // 0..1 weight of the sky's brightness and visibility
    float width = 1.0f;       // 0..1 stereo width
    float level[numBodies] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
};
static_assert (sizeof (Params) == 17 * 4, "Params is 17 four-byte values");

// Returns a copy safe to compute with: non-finite values take the record's defaults (a level
// takes 0), every field is clamped to its documented range, except `frame`, whose any finite
// value is meaningful. [any thread]
Params sanitise (const Params& params) noexcept;

// Returns a copy with phases in [0, 1) and weights in range; non-finite values take the record's
// defaults. [any thread]
Sky sanitise (const Sky& sky) noexcept;

// The Kepler table shared by the whole process. Row i is eccentricity 0.05 i, column j is the mean
// anomaly 2 pi j / 1024 (column 1024 repeats the start); (x, y) is the position on an ellipse of
// unit semi-major axis with the focus at the origin and perihelion on +x.
struct Shapes
{
    static constexpr int rows = 18;
    static constexpr int columns = 1024;
    static constexpr float rowStep = 0.05f;

    float x[rows][columns + 1];
    float y[rows][columns + 1];
    float harmonicDecay[rows];   // per row: ln of the Kepler harmonics' decay per harmonic

    // Builds the table by Newton's method on Kepler's equation. [any thread, once per process]
    Shapes();

    // The largest eccentricity whose orbit harmonics have decayed by exp(-8.06) (about -70 dB)
    // within n harmonics. [any thread]
    float maxEccentricity (float n) const noexcept;

    // Row and fraction of an eccentricity, row position clamped to 0..16.999. [any thread]
    static void rowOf (float eccentricity, int& row, float& fraction) noexcept
    {
        const float position = std::fmin (std::fmax (eccentricity / rowStep, 0.0f), 16.999f);
        row = (int) position;
        fraction = position - (float) row;
    }

    // The ellipse position at a phase (cycles from perihelion, in [0, 1)), read bilinearly.
    // [any thread]
    void read (int row, float rowFraction, double phase, float& outX, float& outY) const noexcept
    {
        const float position = (float) (phase * columns);
        int column = (int) position;
        column = column < 0 ? 0 : (column > columns - 1 ? columns - 1 : column);
        const float f = position - (float) column;

        const float* x0 = x[row] + column;
        const float* x1 = x[row + 1] + column;
        const float* y0 = y[row] + column;
        const float* y1 = y[row + 1] + column;
        const float xa = x0[0] + (x0[1] - x0[0]) * f;
        const float xb = x1[0] + (x1[1] - x1[0]) * f;
        const float ya = y0[0] + (y0[1] - y0[0]) * f;
        const float yb = y1[0] + (y1[1] - y1[0]) * f;
        outX = xa + (xb - xa) * rowFraction;
        outY = ya + (yb - ya) * rowFraction;
    }
};

// The one Kepler table, built on first use with thread-safe one-time initialisation (a function
// local static). [any thread; the first call builds, about a millisecond]
const Shapes& shapes();

// The law gain of a vector (X, Y) with softening square kk: s = 1 / sqrt(X^2 + Y^2 + kk + 1e-12),
// the powers 1, s .. s^4 interpolated at `law` (already clamped to 0..4). [any thread]
template <typename T>
inline T lawGain (T X, T Y, T kk, T law) noexcept
{
    const T s = T (1) / std::sqrt (X * X + Y * Y + kk + T (1e-12));
    const int i = law >= T (3) ? 3 : (int) law;
    const T f = law - (T) i;
    T lower = T (1);
    for (int k = 0; k < i; ++k)
        lower *= s;
    return lower + (lower * s - lower) * f;
}

// Nine bodies by 32 harmonic bins of the orbit waveforms. Bin j of a body is harmonic m = j - 15
// of its synodic motion; `cyclesPerYear` is that harmonic's frequency in the viewing frame (may be
// negative), `magnitude` its amplitude.
struct Spectrum
{
    static constexpr int bins = 32;
    static constexpr int meanBin = 15;   // harmonic 0

    float cyclesPerYear[numBodies][bins] {};
    float magnitude[numBodies][bins] {};

    // Analyses all nine bodies on circular orbits (256 points each; eccentricities are ignored).
    // Non-finite arguments take the defaults law 2, soften 0.25, frame 1; law and soften are
    // clamped to 0..4 and 0..1. [any thread, no
    // allocation; about 0.1 ms, so the audio thread runs it only when its inputs changed]
    void analyse (float law, float soften, float frame) noexcept;
};

// Re-analyses `spectrum` only when law, soften or frame (after the replacement of non-finite
// values that analyse does) differ from `analysedFor`, which it then updates; a NaN setting
// therefore analyses once, not on every call. Returns true when it analysed. `analysedFor`
// starts as { -1, -1, -1 }. [audio thread or any single owner]
bool refreshSpectrum (Spectrum& spectrum, float (&analysedFor)[3],
                      float law, float soften, float frame) noexcept;

// Each body's clock rate (years of orbit per second of sound) and the tonic body.
struct Clocks
{
    float rate[numBodies] {};
    std::int32_t tonic = 0;

    // The tonic body's apparent revolution repeats at noteHz; with fold each body's clock is
    // moved by octaves so that its apparent frequency lies within half an octave of the note.
    // `brightest` is used for tonic 9. [any thread]
    void set (float noteHz, const Params& params, int brightest) noexcept;
};

// The body with the largest level x brightness x (0.25 + 0.75 visibility), skipping bodies that
// stand still in the frame; ties keep the lower index; 0 when no body qualifies. [any thread]
int brightestBody (const Params& params, const Sky& sky) noexcept;

// One body's field vector at tYears after the sky's moment under the frame, law, soften and
// eccentricity of the parameters (for drawing). [any thread]
void fieldAt (int bodyIndex, double tYears, const Params& params, const Sky& sky,
              double& x, double& y) noexcept;
} // namespace Orbit
