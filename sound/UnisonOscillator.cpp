#include "sound/UnisonOscillator.h"
#include "sound/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace
{
using Block = UnisonOscillator::Block;
constexpr int maxBlock = UnisonOscillator::maxBlock;

using Pair = VectorLanes::DoublePair;

double lane (double v, std::size_t) noexcept { return v; }
double lane (Pair v, std::size_t i) noexcept { return v[i]; }

// Where one lane's state lives (an oscillator and one of its copies) and where its samples go.
struct Lane
{
    UnisonOscillator* osc;
    int copy;
    float* out;
};

// Saw (Pulse when `pulse`) over P groups of lanes of type T: plain doubles for one or two lanes
// (the phase wrap is then a well-predicted branch, shorter than a vector select on the phase's
// sample-to-sample chain), pairs for more, where the groups' chains overlap. Only the first
// `stored` lanes are written back; the others compute on scratch copies.
template <typename T, std::size_t P, bool pulse>
void polynomialLanes (const Lane* lanes, int stored, int n) noexcept
{
    constexpr std::size_t W = sizeof (T) / sizeof (double);
    constexpr std::size_t L = P * W;
    double state[8][L];
    for (std::size_t j = 0; j < L; ++j)
    {
        const auto& o = *lanes[j].osc;
        const int c = lanes[j].copy;
        const double values[8] { o.phase[c], o.increment[c], o.scale[c], o.history[0][c],
                                 o.history[1][c], o.history[2][c], o.history[3][c], (double) o.width };
        for (std::size_t v = 0; v < 8; ++v)
            state[v][j] = values[v];
    }
    T ph[P], inc[P], sc[P], h0[P], h1[P], s0[P], s1[P], width[P];
    T* const vars[8] { ph, inc, sc, h0, h1, s0, s1, width };
    for (std::size_t v = 0; v < 8; ++v)
        std::memcpy (vars[v], state[v], sizeof (ph));

    for (int s = 0; s < n; ++s)
    {
        for (std::size_t k = 0; k < P; ++k)
        {
            const T main = DPWOscillator::secondDifference (DPWOscillator::polynomial (ph[k]), h0[k], h1[k]);
            T v;
            if constexpr (pulse)
            {
                const T shifted = DPWOscillator::shiftedPhase (ph[k], width[k]);
                const T other = DPWOscillator::secondDifference (DPWOscillator::polynomial (shifted), s0[k], s1[k]);
                v = DPWOscillator::pulseOf (main, other, sc[k], width[k]);
            }
            else
            {
                v = main * sc[k];
            }
            for (std::size_t i = 0; i < W; ++i)
                lanes[W * k + i].out[s] = static_cast<float> (lane (v, i));
            ph[k] = DPWOscillator::advanced (ph[k], inc[k]);
        }
    }

    for (std::size_t v = 0; v < 7; ++v)
        std::memcpy (state[v], vars[v], sizeof (ph));
    for (std::size_t j = 0; j < std::min ((std::size_t) stored, L); ++j)
    {
        auto& o = *lanes[j].osc;
        const int c = lanes[j].copy;
        o.phase[c] = state[0][j];
        o.history[0][c] = state[3][j];
        o.history[1][c] = state[4][j];
        o.history[2][c] = state[5][j];
        o.history[3][c] = state[6][j];
    }
}

template <bool pulse>
void polynomialCopies (const Lane* lanes, int count, int n) noexcept
{
    if (count <= 1)
        polynomialLanes<double, 1, pulse> (lanes, count, n);
    else if (count <= 2)
        polynomialLanes<double, 2, pulse> (lanes, count, n);
    else if (count <= 4)
        polynomialLanes<Pair, 2, pulse> (lanes, count, n);
    else
        polynomialLanes<Pair, 4, pulse> (lanes, count, n);
}

using Quad = VectorLanes::FloatQuad;

// Four samples of one table: the cubics of their points (rows of four coefficients) turned into
// one vector per coefficient, then evaluated lane by lane exactly as SkyWavetable::evaluate.
Quad evaluateFour (const float* cubics, const int* index, Quad t) noexcept
{
    Quad r[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy (&r[k], cubics + index[k], sizeof (Quad));
    const Quad lo01 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5);
    const Quad lo23 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5);
    const Quad hi01 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
    const Quad hi23 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
    const Quad c0 = __builtin_shufflevector (lo01, lo23, 0, 1, 4, 5);
    const Quad c1 = __builtin_shufflevector (lo01, lo23, 2, 3, 6, 7);
    const Quad c2 = __builtin_shufflevector (hi01, hi23, 0, 1, 4, 5);
    const Quad c3 = __builtin_shufflevector (hi01, hi23, 2, 3, 6, 7);
    const Quad t2 = t * t;
    return c0 + t * c1 + t2 * c2 + t2 * t * c3;
}

// Copy by copy, the table cubic at each sample's phase; during a bank fade also the other bank's.
// The phases (a chain from sample to sample) come first; the table reads then go four samples
// at a time.
template <bool fading>
void skyCopies (UnisonOscillator& o, int count, int n, const SkyWavetable::View& view, Block& out) noexcept
{
    const auto& table = *o.wavetable;
    const int other = 1 - view.activeBank;
    const float share = view.crossfade;
    const float rest = 1.0f - view.crossfade;

    alignas (16) int index[maxBlock];
    alignas (16) float fraction[maxBlock];
    for (int c = 0; c < count; ++c)
    {
        double ph = o.phase[c];
        const double inc = o.increment[c];
        for (int s = 0; s < n; ++s)
        {
            const double pos = ph * SkyWavetable::tableSize;
            const int whole = static_cast<int> (pos);
            fraction[s] = static_cast<float> (pos - whole);
            index[s] = 4 * (whole & SkyWavetable::tableMask);
            ph = DPWOscillator::advanced (ph, inc);
        }
        o.phase[c] = ph;

        const float* tables[2][2] { { table.cubics (view.activeBank, 0, o.level[c]), table.cubics (view.activeBank, 1, o.level[c]) },
                                    { table.cubics (other, 0, o.level[c]), table.cubics (other, 1, o.level[c]) } };
        for (int ch = 0; ch < 2; ++ch)
        {
            float* dest = out.samples[ch][c];
            int s = 0;
            for (; s + 4 <= n; s += 4)
            {
                Quad t;
                std::memcpy (&t, fraction + s, sizeof (t));
                Quad y = evaluateFour (tables[0][ch], index + s, t);
                if constexpr (fading)
                    y = y * share + evaluateFour (tables[1][ch], index + s, t) * rest;
                std::memcpy (dest + s, &y, sizeof (y));
            }
            for (; s < n; ++s)
            {
                float y = SkyWavetable::evaluate (tables[0][ch] + index[s], fraction[s]);
                if constexpr (fading)
                    y = y * share + SkyWavetable::evaluate (tables[1][ch] + index[s], fraction[s]) * rest;
                dest[s] = y;
            }
        }
    }
}

void sineCopies (UnisonOscillator& o, int count, int n, float (*out)[maxBlock]) noexcept
{
    for (int c = 0; c < count; ++c)
    {
        double ph = o.phase[c];
        const double inc = o.increment[c];
        for (int s = 0; s < n; ++s)
        {
            out[c][s] = std::sin (2.0f * std::numbers::pi_v<float> * static_cast<float> (ph));
            ph = DPWOscillator::advanced (ph, inc);
        }
        o.phase[c] = ph;
    }
}

} // namespace

void UnisonOscillator::prepare (float newSampleRate, const SkyWavetable* table) noexcept
{
    sampleRate = newSampleRate;
    wavetable = table;
    for (int c = 0; c < lanes; ++c)
    {
        reset (c, 0.0);
        tuneCopy (c, 440.0f);
        historyWidth[c] = width;
    }
}

void UnisonOscillator::reset (int copy, double startPhase) noexcept
{
    phase[copy] = startPhase;
    for (auto& h : history)
        h[copy] = 0.0;
    warmUp[copy] = 0;
}

void UnisonOscillator::tune (int count, int newWave, float newWidth, const float* ratio, float hz) noexcept
{
    width = DPWOscillator::clampWidth (newWidth);
    for (int c = 0; c < count; ++c)
    {
        if (wave[c] != newWave)
        {
            wave[c] = newWave;
            warmUp[c] = 0;
        }
        tuneCopy (c, ratio[c] * hz);
    }
}

void UnisonOscillator::tuneCopy (int c, float hz) noexcept
{
    frequency[c] = DPWOscillator::clampFrequency (hz, sampleRate);
    increment[c] = static_cast<double> (frequency[c]) / sampleRate;
    level[c] = DPWOscillator::levelFor (frequency[c], sampleRate);
}

UnisonOscillator::Output UnisonOscillator::render (int count, int n, Block& out) noexcept
{
    switch (playingWave())
    {
        case DPWOscillator::saw:
        case DPWOscillator::pulse:
        {
            preparePolynomial (count);
            Lane copies[lanes];
            for (int c = 0; c < lanes; ++c)
                copies[c] = { this, c, out.samples[0][c] };
            if (playingWave() == DPWOscillator::pulse)
                polynomialCopies<true> (copies, count, n);
            else
                polynomialCopies<false> (copies, count, n);
            finishPolynomial (count, n, out);
            return Output::mono;
        }
        case DPWOscillator::sine:
            sineCopies (*this, count, n, out.samples[0]);
            return Output::mono;
        case DPWOscillator::sky:
        {
            if (wavetable == nullptr)
            {
                skip (count, n);
                return Output::silent;
            }
            // One look per block: the audio thread itself flips banks and moves the fade
            // between blocks, so the view cannot change while the block renders.
            const auto view = wavetable->view();
            if (view.crossfade < 1.0f)
                skyCopies<true> (*this, count, n, view, out);
            else
                skyCopies<false> (*this, count, n, view, out);
            return Output::stereo;
        }
        default:
            return Output::silent;   // Helio and Orbit: the voice synthesises them
    }
}

void UnisonOscillator::preparePolynomial (int count) noexcept
{
    // The DPW scale costs a sine, so it is brought up to date only for copies that render a
    // polynomial wave. So are the histories: they follow a new increment, and the pulse's
    // shifted saw a new width (DPWOscillator::historyBefore says why), so a retune adds no spike.
    // (A copy that was skipped had its histories rebuilt by skip(); doing it again here changes
    // nothing but rounding.)
    const bool pulse = playingWave() == DPWOscillator::pulse;
    for (int c = 0; c < count; ++c)
    {
        const bool retuned = scaleIncrement[c] != increment[c];
        if (retuned)
        {
            scaleIncrement[c] = increment[c];
            scale[c] = DPWOscillator::scaleFor (increment[c]);
            DPWOscillator::historyBefore (phase[c], increment[c], 0.0, history[0][c], history[1][c]);
        }
        if (pulse && (retuned || historyWidth[c] != width))
        {
            DPWOscillator::historyBefore (phase[c], increment[c], width, history[2][c], history[3][c]);
            historyWidth[c] = width;
        }
    }
}

void UnisonOscillator::finishPolynomial (int count, int n, Block& out) noexcept
{
    // The first two samples after a reset or a wave change are silent (their second difference
    // would reach back past the reset).
    for (int c = 0; c < count; ++c)
    {
        for (int s = 0; s < std::min (2 - warmUp[c], n); ++s)
            out.samples[0][c][s] = 0.0f;
        warmUp[c] = std::min (2, warmUp[c] + n);
    }
}

bool UnisonOscillator::renderTogether (UnisonOscillator& a, UnisonOscillator& b, int n, Block& outA, Block& outB) noexcept
{
    const int wave = a.playingWave();
    if (wave != b.playingWave() || (wave != DPWOscillator::saw && wave != DPWOscillator::pulse))
        return false;

    a.preparePolynomial (1);
    b.preparePolynomial (1);
    const Lane both[2] { { &a, 0, outA.samples[0][0] }, { &b, 0, outB.samples[0][0] } };
    if (wave == DPWOscillator::pulse)
        polynomialLanes<Pair, 1, true> (both, 2, n);
    else
        polynomialLanes<Pair, 1, false> (both, 2, n);
    a.finishPolynomial (1, n, outA);
    b.finishPolynomial (1, n, outB);
    return true;
}

void UnisonOscillator::skip (int count, int n) noexcept
{
    const int kind = playingWave();
    if (n <= 0 || kind == DPWOscillator::helio || kind == DPWOscillator::orbit)
        return;   // these kinds leave the phase where it is

    // In closed form: the phase k samples on is frac(phase + k x increment). This differs from
    // k single steps by rounding only (below 1e-14 of a cycle per block), and the histories are
    // rebuilt from the same closed-form phases, so the wave comes back in step and without a
    // glitch.
    const auto at = [] (double ph, double steps, double inc)
    {
        // x is never negative, so truncation is the floor (and cheaper than a call to it).
        const double x = ph + steps * inc;
        return x - static_cast<double> (static_cast<long long> (x));
    };
    const bool polynomialWave = kind == DPWOscillator::saw || kind == DPWOscillator::pulse;
    for (int c = 0; c < count; ++c)
    {
        const double ph = phase[c], inc = increment[c];
        phase[c] = at (ph, n, inc);
        if (! polynomialWave)
            continue;

        // The histories hold the polynomial at the last two phases, as after rendering them.
        const double newer = at (ph, n - 1, inc);
        const double older = n >= 2 ? at (ph, n - 2, inc) : 0.0;
        history[1][c] = n >= 2 ? DPWOscillator::polynomial (older) : history[0][c];
        history[0][c] = DPWOscillator::polynomial (newer);
        if (kind == DPWOscillator::pulse)
        {
            history[3][c] = n >= 2 ? DPWOscillator::polynomial (DPWOscillator::shiftedPhase (older, width)) : history[2][c];
            history[2][c] = DPWOscillator::polynomial (DPWOscillator::shiftedPhase (newer, width));
            historyWidth[c] = width;
        }
        warmUp[c] = std::min (2, warmUp[c] + n);
    }
}
