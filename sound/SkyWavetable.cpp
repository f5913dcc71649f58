/*
 * Builds left and right wavetables from a set of partials and hands them to the audio thread
 * without a lock. Of two banks, render fills the inactive one, writePending then raises the ready
 * bit, and advanceCrossfade answers by making that bank active and fading it in. Bank, crossfade
 * and ready bit share one atomic word, so they change together. The ready bit is raised only once
 * the previous fade is complete, so a flip never cuts a fade short.
 */
#include "sound/SkyWavetable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Starts on a silent bank 0 with the fade complete, so the first regenerate can write bank 1 at
// once.
SkyWavetable::SkyWavetable()
    : state (encode (0, 1.0f, false))
{
    std::memset (tables, 0, sizeof (tables));
    std::memset (cubicTables, 0, sizeof (cubicTables));
}

SkyWavetable::View SkyWavetable::decode (std::uint64_t word) noexcept
{
    View v;
    v.activeBank = (word & bankBit) != 0 ? 1 : 0;
    const auto bits = static_cast<std::uint32_t> (word & crossfadeMask);
    std::memcpy (&v.crossfade, &bits, sizeof (float));
    return v;
}

// Builds the whole word anew, with the float's bit pattern in the low 32 bits, so callers must
// pass in whatever they want kept.
std::uint64_t SkyWavetable::encode (int bank, float crossfade, bool ready) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &crossfade, sizeof (float));
    return std::uint64_t (bits) | (bank != 0 ? bankBit : 0) | (ready ? readyBit : 0);
}

void SkyWavetable::render (const Partials& partials, float (&bank)[numTables][tableSize],
                           float (&cubics)[numTables][tableSize][4]) noexcept
{
    std::memset (bank, 0, sizeof (bank));

    for (const auto& partial : partials)
    {
        const int h = partial.harmonic;
        if (h > maxHarmonic[0] || ! std::isfinite (partial.amplitude) || ! std::isfinite (partial.phase))
            continue;

        // Constant-power pan: -1 is left only, +1 right only.
        const float pan = std::isfinite (partial.pan) ? std::clamp (partial.pan, -1.0f, 1.0f) : 0.0f;
        // The angle runs from 0 to pi/2; pan 0 gives pi/4 and about 0.707 on each side, so the
        // squared gains sum to 1.
        const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
        const auto leftGain = static_cast<float> (std::cos (angle));
        const auto rightGain = static_cast<float> (std::sin (angle));

        for (int i = 0; i < tableSize; ++i)
        {
            const auto s = static_cast<float> (std::sin (2.0 * std::numbers::pi * h * i / tableSize + partial.phase)
                                               * partial.amplitude);
            for (int level = 0; level < numLevels; ++level)
            {
                // Stopping here relies on maxHarmonic not rising from one level to the next.
                if (h > maxHarmonic[level])
                    break;
                bank[level][i] += s * leftGain;
                bank[numLevels + level][i] += s * rightGain;
            }
        }
    }

    // One normalisation for the whole bank, from the full-band tables, so the levels keep their
    // loudness relative to each other.
    float peak = 0.0f;
    for (int i = 0; i < tableSize; ++i)
        peak = std::max ({ peak, std::abs (bank[0][i]), std::abs (bank[numLevels][i]) });

    if (peak > 0.000001f)
        for (auto& t : bank)
            for (auto& x : t)
                x /= peak;

    // Has to follow the normalisation, since the coefficients come from the final samples.
    for (int t = 0; t < numTables; ++t)
        for (int i = 0; i < tableSize; ++i)
            cubicAt (bank[t], i, cubics[t][i]);
}

void SkyWavetable::regenerate (const Partials& partials)
{
    // Replaces partials still waiting from an earlier call, so only the newest are rendered. If a
    // fade blocks the write, writePending has to be called again later.
    pendingPartials = partials;
    pendingValid = true;
    writePending();
}

bool SkyWavetable::writePending()
{
    if (! pendingValid)
        return true;

    auto word = state.load (std::memory_order_acquire);
    for (;;)
    {
        const bool ready = (word & readyBit) != 0;
        const View v = decode (word);

        // If the audio thread flips first, the exchange fails and reloads word, which then shows a
        // fade in progress, and the call returns false.
        if (ready)
        {
            // The audio thread has not taken the last flip yet: withdraw it. Nobody reads the
            // inactive bank until the flip, so it can be overwritten with the newer sky.
            if (! state.compare_exchange_weak (word, encode (v.activeBank, v.crossfade, false),
                                               std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            break;
        }

        if (v.crossfade < 1.0f)
            return false;   // a fade still reads the inactive bank; keep the partials pending
        break;
    }

    // With the ready bit clear and the fade complete, advanceCrossfade leaves the word alone, so
    // the active bank cannot change during the render.
    const int target = 1 - decode (state.load (std::memory_order_acquire)).activeBank;
    render (pendingPartials, tables[target], cubicTables[target]);
    pendingValid = false;

    // Release: the written bank is complete before the audio thread can see the request.
    state.fetch_or (readyBit, std::memory_order_acq_rel);
    return true;
}

void SkyWavetable::advanceCrossfade (int numSamples, double sampleRate) noexcept
{
    auto word = state.load (std::memory_order_acquire);
    for (;;)
    {
        const View v = decode (word);
        std::uint64_t next = 0;

        if ((word & readyBit) != 0)
        {
            // The new bank starts at crossfade 0; stepping begins with the next call.
            next = encode (1 - v.activeBank, 0.0f, false);
        }
        else if (v.crossfade < 1.0f && numSamples > 0 && sampleRate > 0.0)
        {
            const auto step = static_cast<float> (numSamples / (fadeSeconds * sampleRate));
            // The cap ends the fade at exactly 1, the value writePending waits for: steps of 0.3
            // give 0.3, 0.6, 0.9, 1.
            next = encode (v.activeBank, std::min (1.0f, v.crossfade + step), false);
        }
        else
        {
            return;
        }

        // A failed exchange reloads word, so a request raised or withdrawn meanwhile is acted on,
        // not overwritten.
        if (state.compare_exchange_weak (word, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}
