#pragma once

#include "sound/SkySpectrum.h"

#include <array>
#include <atomic>
#include <cstdint>

// The single-cycle stereo wave the sky plays: nine sky partials summed into 512-sample tables at
// three band-limited levels, in two banks so that one can be written while the voices play the
// other.
//
// Hand-over between the threads goes through one atomic word (`state`): the active bank, the
// crossfade weight and a "flip ready" flag. The message thread writes only the inactive bank and
// only while no fade is running; it then raises "flip ready". The audio thread alone flips the
// bank (starting a fade at 0) and advances the fade, so a reader never sees a bank that is being
// written. A regeneration that arrives during a fade is kept as pending partials; the newest
// pending sky is written by the next message-thread call once the fade has finished.
class SkyWavetable
{
public:
    static constexpr int tableSize = 512;
    static constexpr int tableMask = tableSize - 1;
    static constexpr int numLevels = 3;
    static constexpr int numTables = 2 * numLevels;   // left levels 0..2, then right levels 0..2
    static constexpr int maxHarmonic[numLevels] { 16, 8, 4 };
    static constexpr double fadeSeconds = 0.05;

    using Partials = std::array<SkySpectrum::Partial, 9>;

    // What a reader needs for one sample: the bank to read and the share it gets.
    struct View
    {
        int activeBank = 0;
        float crossfade = 1.0f;   // share of the active bank; the rest comes from the other one
    };

    // [message thread, may allocate] both banks silent, bank 0 active, crossfade 1
    SkyWavetable();

    SkyWavetable (const SkyWavetable&) = delete;
    SkyWavetable& operator= (const SkyWavetable&) = delete;

    // [message thread] Builds the inactive bank from nine partials and asks the audio thread to
    // flip to it. While a fade is still running the partials are kept as pending instead (the
    // newest call wins) and written by a later regenerate() or writePending().
    void regenerate (const Partials& partials);

    // [message thread] Writes the pending partials when the last fade has finished. Returns true
    // when nothing is left pending.
    bool writePending();

    // [message thread] True while a newer sky waits for the running fade to end.
    bool hasPending() const noexcept { return pendingValid; }

    // [audio thread] Once per block: takes a ready bank flip (the fade starts at 0), otherwise
    // moves a running fade on by numSamples / (0.05 x sample rate), capped at 1.
    void advanceCrossfade (int numSamples, double sampleRate) noexcept;

    // [any thread] The bank and crossfade to read now (acquire order).
    View view() const noexcept { return decode (state.load (std::memory_order_acquire)); }
    int getActiveBank() const noexcept { return view().activeBank; }
    float getCrossfade() const noexcept { return view().crossfade; }

    // [audio thread] One table of a bank: channel 0 left, 1 right; level 0..2.
    const float* table (int bank, int channel, int level) const noexcept
    {
        return tables[bank][channel * numLevels + level];
    }

    // [audio thread] The Catmull-Rom cubics of one table, four floats per point (see cubicAt).
    const float* cubics (int bank, int channel, int level) const noexcept
    {
        return cubicTables[bank][channel * numLevels + level][0];
    }

    // [any thread] The Catmull-Rom cubic through the points i-1, i, i+1, i+2 of a table (indices
    // wrap), as four coefficients: y(x) = c0 + x c1 + x^2 c2 + x^3 c3 for x in [0, 1) past point
    // i. Stored per point when a bank is written, so a reader evaluates one cubic per sample
    // instead of forming it from four neighbours.
    static void cubicAt (const float* t, int i, float* c) noexcept
    {
        const float ym = t[(i - 1) & tableMask];
        const float y0 = t[i & tableMask];
        const float y1 = t[(i + 1) & tableMask];
        const float y2 = t[(i + 2) & tableMask];
        c[0] = y0;
        c[1] = 0.5f * (y1 - ym);
        c[2] = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        c[3] = -0.5f * ym + 1.5f * y0 - 1.5f * y1 + 0.5f * y2;
    }

    // [any thread] Evaluates a cubic of cubics() at x in [0, 1), in the order
    // ((c0 + x c1) + x^2 c2) + x^3 c3.
    static float evaluate (const float* c, float x) noexcept
    {
        const float x2 = x * x;
        return c[0] + x * c[1] + x2 * c[2] + x2 * x * c[3];
    }

    // Tables 0..2 left levels 0..2, 3..5 right. Readers use table() or cubics(); writes go
    // through regenerate() only.
    alignas (16) float tables[2][numTables][tableSize];
    alignas (16) float cubicTables[2][numTables][tableSize][4];

private:
    static constexpr std::uint64_t bankBit = std::uint64_t (1) << 32;
    static constexpr std::uint64_t readyBit = std::uint64_t (1) << 33;
    static constexpr std::uint64_t crossfadeMask = 0xffffffffu;

    static View decode (std::uint64_t word) noexcept;

    // Writes one bank from nine partials: the sum at each level, all six tables divided by the
    // one full-band peak; then the bank's cubics.
    static void render (const Partials& partials, float (&bank)[numTables][tableSize],
                        float (&cubics)[numTables][tableSize][4]) noexcept;
    static std::uint64_t encode (int bank, float crossfade, bool ready) noexcept;

    std::atomic<std::uint64_t> state;
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    // Message thread only.
    Partials pendingPartials {};
    bool pendingValid = false;
};
