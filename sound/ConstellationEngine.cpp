/*
 * Plays notes whose timbre comes from a constellation: each star becomes a harmonic tone, and each
 * line blends two of those tones in a way set by its type. takeOver stores the constellation,
 * noteOn copies it into a voice with the pitches and envelope derived from it, and render adds the
 * active voices into outLeft and outRight. The voices share one set of scratch buffers, so they
 * are rendered one after another. prepare must run before notes are played, since it sets the
 * sample rate and fills the sine table.
 */
#include "sound/ConstellationEngine.h"

#include "sound/OnePole.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// One table serves every engine. Its address never changes, so the constructor can keep the
// pointer before buildTable has filled it. The extra entry lets interpolation read one past the
// last step.
float* sineStorage() noexcept
{
    static float t[ConstellationEngine::tableSize + 1] {};
    return t;
}

// Linear interpolation into the sine table at phase x in [0, 1).
inline float lookup (const float* t, float x) noexcept
{
    // A phase just below 1 could round up to the table size, so the index is capped; i + 1 then
    // reaches at most the extra last entry.
    const float position = x * (float) ConstellationEngine::tableSize;
    const int i = std::min ((int) position, ConstellationEngine::tableSize - 1);
    return t[i] + (t[i + 1] - t[i]) * (position - (float) i);
}

// Handles any phase from 1 up, such as 1.25 to 0.25, but passes negative phases through unchanged.
inline float wrap (float phase) noexcept { return phase >= 1.0f ? phase - std::floor (phase) : phase; }

// Semitones a star moves by through its strongest line: the higher body of a sextile a ninth
// up, of a trine a fifth up, of an opposition an octave up; the lower body of an opposition an
// octave down.
int intervalShift (const Constellation& c, int body) noexcept
{
    const Constellation::Line* strongest = nullptr;
    // The strict comparison keeps the earlier line when two are equally strong.
    for (int i = 0; i < std::min (c.lineCount, Constellation::maxLines); ++i)
    {
        const auto& line = c.lines[i];
        if ((line.a == body || line.b == body) && (strongest == nullptr || line.strength > strongest->strength))
            strongest = &line;
    }
    if (strongest == nullptr)
        return 0;
    if (body == strongest->b)
    {
        // Indexed by line type, in semitones: a type 3 line raises its higher body by 7. Types
        // outside 0..4 give no shift.
        static constexpr int upper[] = { 0, 14, 0, 7, 12 };
        return strongest->type >= 0 && strongest->type <= 4 ? upper[strongest->type] : 0;
    }
    return strongest->type == 4 ? -12 : 0;
}
} // namespace

// takenHash starts as the hash of an empty constellation, so taking over an empty one first
// reports no change. Buffers are allocated here too, so the pointers are valid before prepare.
ConstellationEngine::ConstellationEngine()
    : takenHash (Constellation::hash (Constellation {})),
      sine (sineStorage())
{
    for (auto& v : voices)
        v.random.setSeedRandomly();
    allocateBuffers (capacity);
}

ConstellationEngine::~ConstellationEngine() = default;

const ConstellationEngine::IdentityRow& ConstellationEngine::identity (int body) noexcept
{
    static constexpr IdentityRow table[Constellation::numBodies] = {
        { 0, { 1.0f, 0.45f, 0.22f, 0.1f, 0.05f, 0.02f }, 0.012f, 0.55f, 0.0f },   // Sun
        { 0, { 1.0f, 0.06f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.07f, 0.9f, 0.0f },        // Moon
        { 1, { 1.0f, 0.7f, 0.55f, 0.4f, 0.3f, 0.22f }, 0.004f, 0.3f, 0.0f },      // Mercury
        { 0, { 1.0f, 0.0f, 0.11f, 0.0f, 0.04f, 0.0f }, 0.02f, 0.6f, 0.0f },       // Venus
        { 0, { 1.0f, 0.5f, 0.33f, 0.25f, 0.2f, 0.17f }, 0.003f, 0.35f, 0.0f },    // Mars
        { -1, { 1.0f, 0.55f, 0.3f, 0.18f, 0.1f, 0.06f }, 0.025f, 0.8f, 0.0f },    // Jupiter
        { -1, { 1.0f, 0.1f, 0.03f, 0.0f, 0.0f, 0.0f }, 0.04f, 1.1f, 0.0f },       // Saturn
        { 0, { 1.0f, 0.0f, 0.45f, 0.0f, 0.25f, 0.0f }, 0.015f, 0.7f, 0.0f },      // Uranus
        { 0, { 1.0f, 0.18f, 0.09f, 0.05f, 0.0f, 0.0f }, 0.09f, 1.3f, 0.35f },     // Neptune
    };
    // An out-of-range body gets the nearest row. The table is static, so a star can keep the
    // returned row's address for as long as its voice sounds.
    return table[std::clamp (body, 0, Constellation::numBodies - 1)];
}

const float* ConstellationEngine::table() noexcept
{
    return sineStorage();
}

void ConstellationEngine::buildTable() noexcept
{
    // Several engines may be prepared in one process, even at once; call_once makes sure the
    // shared table is written a single time.
    static std::once_flag built;
    std::call_once (built, [] {
        float* t = sineStorage();
        for (int i = 0; i <= tableSize; ++i)
            t[i] = (float) std::sin (juce::MathConstants<double>::twoPi * i / tableSize);
    });
}

void ConstellationEngine::allocateBuffers (int samples)
{
    capacity = samples;
    // Eight stretches of capacity samples: four for the stars, then the output pair and the line
    // pair. Resizing can move the storage, so every pointer into it is set again here.
    storage.assign ((size_t) capacity * 8, 0.0f);
    float* p = storage.data();
    for (auto& b : starBuffers)
    {
        b = p;
        p += capacity;
    }
    outLeft = p;
    outRight = p + capacity;
    lineLeft = p + 2 * capacity;
    lineRight = p + 3 * capacity;
}

void ConstellationEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A missing rate falls back to 48000 Hz, which keeps the divisions below finite.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    allocateBuffers (std::max (32, (int) spec.maximumBlockSize));
    pulseIncrement = (float) (0.85 / sampleRate);
    swayIncrement = (float) (0.55 / sampleRate);
    intensityRamp.reset (sampleRate, 0.02);
    intensityRamp.jumpToNextTarget();
    buildTable();
}

bool ConstellationEngine::takeOver (const Constellation& next) noexcept
{
    // Strengths are not hashed, so a constellation that differs only in strength is refused and
    // the older strengths stay. Sounding voices hold their own copy, so a takeover is heard only
    // in later notes.
    const auto h = Constellation::hash (next);
    if (h == takenHash)
        return false;
    takenHash = h;
    current = next;
    return true;
}

void ConstellationEngine::freeVoice (Voice& v) noexcept
{
    v.active = false;
    v.releasing = false;
    v.note = -1;
    v.env.state = AdsrEnvelope::idle;
    // The level must return to 0 because noteOn starts the attack from whatever level the voice
    // has.
    v.env.value = 0.0f;
}

void ConstellationEngine::noteOn (int note, int velocity) noexcept
{
    // A note-on with velocity 0 counts as a note-off, as in MIDI.
    if (velocity <= 0)
    {
        noteOff (note);
        return;
    }
    if (! current.hasStars())
        return;

    // The first free voice, else the first releasing one, else the oldest.
    Voice* chosen = nullptr;
    for (auto& v : voices)
        if (chosen == nullptr && ! v.active)
            chosen = &v;
    for (auto& v : voices)
        if (chosen == nullptr && v.releasing)
            chosen = &v;
    if (chosen == nullptr)
    {
        // Order numbers grow with each note, so the lowest one marks the voice started longest
        // ago.
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.order < chosen->order)
                chosen = &v;
    }

    auto& v = *chosen;
    ++noteCounter;
    v.note = note;
    v.order = noteCounter;
    v.gain = (float) std::clamp (velocity, 0, 127) / 127.0f;
    // The voice keeps a copy so that its stars, lines and pitches stay matched if current changes
    // while it sounds.
    v.constellation = current;
    v.active = true;
    v.releasing = false;

    // The same note on the same constellation always gets the same noise.
    const auto seed = Constellation::hash (current) ^ (((std::uint64_t) (std::uint32_t) note * 2654435761ull) & 0xffffffffull);
    v.random.setSeed ((juce::int64) seed);

    const double nyquistGuard = 0.45 * sampleRate;
    float attack = 0.0005f, release = 0.001f;
    const int stars = std::clamp (current.starCount, 0, Constellation::maxStars);
    for (int i = 0; i < stars; ++i)
    {
        const int body = current.stars[i];
        const auto& row = identity (body);
        auto& s = v.stars[i];
        const int shift = intervalShift (current, body);
        // Note 69 with a shift of 7 and octave 0 gives 440 x 2^(7/12), about 659 Hz; octave 1
        // without a shift gives 880 Hz.
        const double f = 440.0 * std::exp2 ((note - 69 + shift + 12 * row.octave) / 12.0);
        s.increment = (float) (f / sampleRate);
        s.identityRow = &row;
        s.noiseAmount = row.noise;
        s.noiseState = 0.0f;
        s.partialCount = 0;
        // partialCount is the highest harmonic to play, not how many are non-zero: a row with
        // harmonics 1, 3 and 5 gets 5. At 48000 Hz the limit is 21600 Hz, so a 5000 Hz star stops
        // at its fourth harmonic, and a star whose fundamental is above the limit plays no
        // harmonics.
        if (f <= nyquistGuard)
        {
            s.partialCount = 1;
            for (int h = 2; h <= 6; ++h)
            {
                if (row.harmonics[h - 1] <= 0.0f)
                    continue;
                if (h * f > nyquistGuard)
                    break;
                s.partialCount = h;
            }
        }
        std::fill (std::begin (s.phases), std::end (s.phases), 0.0f);
        // All stars of a voice share one envelope, so the slowest attack and the longest release
        // among them win.
        attack = std::max (attack, row.attackSeconds);
        release = std::max (release, row.releaseSeconds);
    }

    // After 1.466 time constants a rise from 0 towards 1.3 has covered 1 - e^-1.466, about 0.769,
    // and 1.3 x 0.769 is 1. Three time constants of release leave about 5% of the level.
    const double S = sampleRate;
    // The longest attack of the stars reaches 1 after its time (1.466 time constants towards
    // 1.3), the decay to 0.75 has a 0.15 s time constant, the release three in the longest
    // release of the stars.
    v.env.attackCoef = (float) OnePole::timeCoefficient (attack / 1.466 * S);
    v.env.decayCoef = (float) OnePole::timeCoefficient (0.15 * S);
    v.env.releaseCoef = (float) OnePole::timeCoefficient (release / 3.0 * S);
    v.env.sustain = 0.75f;
    // A stolen voice attacks from the level it has, so the take-over makes no step; a free
    // voice is at 0 already.
    v.env.state = AdsrEnvelope::attack;
    std::fill (std::begin (v.linePhases), std::end (v.linePhases), 0.0f);
}

void ConstellationEngine::noteOff (int note) noexcept
{
    // Every held voice with this note is released, since playing a note again starts another voice
    // without ending the first. Voices already releasing are left alone.
    for (auto& v : voices)
    {
        if (v.active && ! v.releasing && v.note == note)
        {
            v.releasing = true;
            if (v.env.state != AdsrEnvelope::idle)
                v.env.state = AdsrEnvelope::release;
        }
    }
}

void ConstellationEngine::allNotesOff (bool soft) noexcept
{
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        // A soft stop lets each voice fade through its release; a hard stop silences it at once.
        if (soft)
        {
            v.releasing = true;
            if (v.env.state != AdsrEnvelope::idle)
                v.env.state = AdsrEnvelope::release;
        }
        else
        {
            freeVoice (v);
        }
    }
}

void ConstellationEngine::render (int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, capacity);
    // The intensity ramp advances once per block, before the voices, so they all see the same
    // start and end values. Advancing it per voice would make its speed depend on how many notes
    // sound.
    intensityLine = intensityRamp.advanceBlock (intensity, n);
    std::fill (outLeft, outLeft + n, 0.0f);
    std::fill (outRight, outRight + n, 0.0f);
    for (auto& v : voices)
        if (v.active)
            renderVoice (v, n);
}

void ConstellationEngine::renderVoice (Voice& v, int numSamples) noexcept
{
    const int N = std::clamp (numSamples, 0, capacity);
    // An empty block must return here, because the square blend divides by N.
    if (! v.active || N == 0)
        return;

    const auto& c = v.constellation;
    const int stars = std::clamp (c.starCount, 0, Constellation::maxStars);
    const int lines = std::clamp (c.lineCount, 0, Constellation::maxLines);

    // Star tones: each star's harmonics read from the sine table, then its noise.
    for (int i = 0; i < stars; ++i)
    {
        auto& s = v.stars[i];
        float* out = starBuffers[i];
        std::fill (out, out + N, 0.0f);
        for (int h = 0; h < s.partialCount; ++h)
        {
            const float amp = s.identityRow->harmonics[h];
            // Each harmonic keeps its own phase across blocks, so its wave continues without a
            // jump at a block boundary.
            const float step = (float) (h + 1) * s.increment;
            float phase = s.phases[h];
            for (int n = 0; n < N; ++n)
            {
                out[n] += lookup (sine, phase) * amp;
                phase = wrap (phase + step);
            }
            s.phases[h] = phase;
        }
        if (s.noiseAmount > 0.0f)
        {
            for (int n = 0; n < N; ++n)
            {
                // White noise in -1..1 is smoothed by a one-pole step of 0.08, which removes most
                // of its treble. noiseState carries over so the noise stays continuous between
                // blocks.
                const float r = std::min (v.random.nextFloat(), 0.9999999f);
                s.noiseState += 0.08f * (2.0f * r - 1.0f - s.noiseState);
                out[n] += s.noiseAmount * s.noiseState;
            }
        }
        // This scaling comes before the lines are blended, so the product of two stars in a square
        // line is scaled by 0.32 twice.
        for (int n = 0; n < N; ++n)
            out[n] *= 0.32f;
    }

    // Lines: each blends the two star tones it joins, panned across the field.
    std::fill (lineLeft, lineLeft + N, 0.0f);
    std::fill (lineRight, lineRight + N, 0.0f);
    // Keeps the level similar as lines are added: three lines are each scaled by about 0.58. The
    // lower bound of 1 avoids dividing by zero when there are none.
    const float norm = 1.0f / std::sqrt ((float) std::max (1, lines));
    const auto starIndex = [&] (int body) {
        for (int i = 0; i < stars; ++i)
            if (c.stars[i] == body)
                return i;
        return -1;
    };
    for (int i = 0; i < lines; ++i)
    {
        const auto& line = c.lines[i];
        const int ia = starIndex (line.a), ib = starIndex (line.b);
        // A line needs both its stars in this voice. Star tones reach the output only through
        // lines, so skipping one removes its share of the sound.
        if (ia < 0 || ib < 0)
            continue;
        const float* E = starBuffers[ia];
        const float* F = starBuffers[ib];
        // Three lines sit at -0.6, 0 and 0.6. At -0.6 the weights before norm are about 0.894 left
        // and 0.447 right; their squares add up to 1, so power does not depend on position.
        const float p = lines == 1 ? 0.0f : -0.6f + 1.2f * (float) i / (float) (lines - 1);
        const float wl = std::sqrt ((1.0f - p) * 0.5f) * norm, wr = std::sqrt ((1.0f + p) * 0.5f) * norm;
        float& phase = v.linePhases[i];

        // The blend is called exactly once per sample, in order. The sextile, square and
        // opposition blends rely on this, as each call advances a phase or counter.
        const auto mix = [&] (auto blend) {
            for (int n = 0; n < N; ++n)
            {
                const float G = blend (E[n], F[n]);
                lineLeft[n] += G * wl;
                lineRight[n] += G * wr;
            }
        };
        switch (line.type)
        {
            case 0: // conjunct: the two as one
                mix ([] (float e, float f) { return (e + f) * 0.5f; });
                break;
            case 1: // sextile: the second star pulses in 0.85 times a second
                mix ([&] (float e, float f) {
                    phase = wrap (phase + pulseIncrement);
                    // The pulse is silent for the first 12% of its cycle, then jumps to 1 and
                    // decays to about 0.002 by the end. At its peak the first star drops to 0.55
                    // and the second enters at 1.15.
                    const float P = phase < 0.12f ? 0.0f : std::exp (-7.0f * (phase - 0.12f));
                    return e * (1.0f - 0.45f * P) + f * 1.15f * P;
                });
                break;
            case 2: // square: ring modulation by the line's weight, which moves across the block with
                    // the intensity (a weight taken once per block would step the blend)
            {
                const auto weight = [&] (float intensityNow) {
                    return std::clamp ((0.35f + 0.65f * intensityNow) * line.strength, 0.0f, 1.0f);
                };
                // With strength 0.8, the weight runs from 0.28 at intensity 0 to 0.8 at intensity
                // 1. The slope is per sample, so the next block starts where this one ends.
                const float w0 = weight (intensityLine.start), dw = (weight (intensityLine.end) - w0) / (float) N;
                int n = 0;
                mix ([&] (float e, float f) {
                    const float W = w0 + dw * (float) n++;
                    return (e + f) * (1.0f - W) + 2.2f * W * e * f;
                });
                break;
            }
            case 3: // trine
                mix ([] (float e, float f) { return (e + f) * 0.78f; });
                break;
            default: // opposition: a slow sway from one star to the other
                mix ([&] (float e, float f) {
                    phase = wrap (phase + swayIncrement);
                    // At phase 0 both stars are equal; a quarter cycle later only the first is
                    // heard, and at three quarters only the second. A full sway takes about 1.8 s.
                    const float X = 0.5f + 0.5f * lookup (sine, phase);
                    return e * X + f * (1.0f - X);
                });
                break;
        }
    }

    // Envelope and output.
    for (int n = 0; n < N; ++n)
    {
        // The envelope advances only here, once per output sample, after the blending, so it
        // shapes the whole voice together.
        const float g = v.env.step() * v.gain;
        outLeft[n] += lineLeft[n] * g;
        outRight[n] += lineRight[n] * g;
    }

    // A released voice that has fallen silent is free again.
    if (v.releasing && v.env.state == AdsrEnvelope::idle)
        freeVoice (v);
}
