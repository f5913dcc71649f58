#include "sound/DrumKit.h"

#include <juce_dsp/juce_dsp.h>

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Changes some of a kit's settings.
template <typename Change>
void adjust (DrumKit& kit, Change&& change)
{
    auto params = kit.getParams();
    change (params);
    kit.setParams (params);
}

// A kit with the bus made transparent enough to measure the voices: no wobble, no drive
// (unity gain into the saturation, makeup 0.78), level 1 and the tone low-pass open (an
// infinite cut-off gives the coefficient 1).
std::unique_ptr<DrumKit> makeKit()
{
    auto kit = std::make_unique<DrumKit>();
    kit->prepare ({ rate, (juce::uint32) block, 2 });
    adjust (*kit, [] (DrumKit::Params& p)
    {
        p.wobble = 0.0f;
        p.drive = 0.0f;
        p.level = 1.0f;
        p.toneHz = std::numeric_limits<float>::infinity();
        p.width = 0.0f;
    });
    return kit;
}

// Renders `seconds` of audio in 512-sample blocks, each hit (its offset counted from the start,
// the hits in order of offset) handed to the block it falls in.
juce::AudioBuffer<float> render (DrumKit& kit, std::vector<DrumKit::Hit> hits, double seconds,
                                 int channels = 2)
{
    const int total = (int) (seconds * rate);
    juce::AudioBuffer<float> out (channels, total);
    out.clear();
    juce::AudioBuffer<float> blockBuffer (channels, block);
    std::vector<DrumKit::Hit> now;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        blockBuffer.setSize (channels, n, false, false, true);
        blockBuffer.clear();
        now.clear();
        for (const auto& h : hits)
            if (h.sampleOffset >= start && h.sampleOffset < start + n)
                now.push_back ({ h.note, h.velocity, h.sampleOffset - start });
        kit.process (blockBuffer, now.data(), (int) now.size());
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, start, blockBuffer, ch, 0, n);
    }
    return out;
}

// Upward zero crossings (interpolated, in seconds) of one channel between two times.
std::vector<double> upwardCrossings (const juce::AudioBuffer<float>& b, double from, double to)
{
    std::vector<double> t;
    const float* x = b.getReadPointer (0);
    const int end = std::min (b.getNumSamples() - 1, (int) (to * rate));
    for (int i = std::max (0, (int) (from * rate)); i < end; ++i)
        if (x[i] <= 0.0f && x[i + 1] > 0.0f)
            t.push_back ((i + x[i] / (x[i] - x[i + 1])) / rate);
    return t;
}
} // namespace

// Each tonal piece glides exponentially from its start pitch to its end pitch. The start pitch
// and time constant come from a straight-line fit of log(f - fEnd) over the measured cycle
// frequencies; the end pitch from a DFT of the late ring. Expected values are the recipes at
// default settings (kick: 3.64 x 44 = 160.16 Hz, time constant 0.055 - 0.035 x 0.6 = 34 ms).
TEST (DrumKit, PiecesGlideFromTheirStartToTheirEndPitch)
{
    struct Case { int note; float snap; double f0, fEnd, tau; bool noiseFree; double endFrom, endTo; };
    const Case cases[] = {
        { 36, 0.65f, 160.16, 44.0, 0.034, true, 0.3, 0.7 },
        { 41, 0.65f, 130.0, 72.0, 0.05, true, 0.35, 0.6 },
        { 45, 0.65f, 185.0, 105.0, 0.05, true, 0.35, 0.6 },
        { 38, 0.0f, 185.0, 149.85, 0.02, false, 0.12, 0.3 },
        { 37, 0.65f, 820.0, 780.0, 0.01, false, 0.04, 0.09 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        auto kit = makeKit();
        adjust (*kit, [&c] (DrumKit::Params& p) { p.kickClick = 0.0f; p.snareSnap = c.snap; });
        const auto out = render (*kit, { { c.note, 0.5f, 0 } }, 0.8);

        if (c.noiseFree)
        {
            const auto t = upwardCrossings (out, 0.0, 4.0 * c.tau);
            ASSERT_GE (t.size(), 5u);
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            int n = 0;
            for (size_t k = 0; k + 1 < t.size(); ++k)
            {
                const double f = 1.0 / (t[k + 1] - t[k]);
                if (f - c.fEnd < 0.1 * (c.f0 - c.fEnd))
                    break;
                const double m = 0.5 * (t[k] + t[k + 1]), y = std::log (f - c.fEnd);
                sx += m; sy += y; sxx += m * m; sxy += m * y; ++n;
            }
            ASSERT_GE (n, 4);
            const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
            const double intercept = (sy - slope * sx) / n;
            EXPECT_NEAR (c.fEnd + std::exp (intercept), c.f0, 0.02 * c.f0);
            EXPECT_NEAR (-1.0 / slope, c.tau, 0.05 * c.tau);
        }

        const int from = (int) (c.endFrom * rate), len = (int) ((c.endTo - c.endFrom) * rate);
        const double fEnd = AudioMeasure::dominantFrequency (out.getReadPointer (0) + from, len, rate,
                                                             c.fEnd * 0.7, c.fEnd * 1.3, 0.5);
        EXPECT_NEAR (fEnd, c.fEnd, 0.01 * c.fEnd);
    }
}

// A hat cuts every sounding hat (either way round) with a 4 ms time constant; other pieces ring on.
TEST (DrumKit, HatChokeFadesTheOtherHatInFourMilliseconds)
{
    for (const auto& [first, second] : { std::pair { 46, 42 }, std::pair { 42, 46 }, std::pair { 36, 42 } })
    {
        SCOPED_TRACE (first);
        auto kit = makeKit();
        juce::AudioBuffer<float> buf (2, 64);
        DrumKit::Hit a { first, 1.0f, 0 };
        kit->process (buf, &a, 1);
        const bool kick = first == 36;
        const auto amp = [&] { return kick ? kit->voices[0].toneAmp : kit->voices[0].noiseAmp; };
        const float before = amp();
        const float tailDecay = first == 36 ? kit->voices[0].toneDecay : kit->voices[0].noiseDecay;

        DrumKit::Hit b { second, 1.0f, 0 };
        kit->process (buf, &b, 1);
        const float after = amp();
        ASSERT_EQ (kit->voices[1].note, second);

        const double expected = first == 36 ? std::pow (tailDecay, 64.0)
                                            : std::exp (-64.0 / (0.004 * rate));
        EXPECT_NEAR (after / before, expected, 0.01 * expected);
    }
}

// Eleven hits on one sample: ten sound and the eleventh takes the quietest voice, the first of
// equals in member order (the high toms start at 0.65 x 0.8 against the low toms' 0.7 x 0.8, so
// voice 1); what it played fades out.
TEST (DrumKit, EleventhHitTakesTheQuietestVoiceAndVelocityZeroStillSounds)
{
    auto kit = makeKit();
    std::vector<DrumKit::Hit> hits;
    for (int i = 0; i < 10; ++i)
        hits.push_back ({ 41 + (i % 2) * 4, 0.8f, 7 });
    hits.push_back ({ 38, 0.8f, 7 });
    juce::AudioBuffer<float> buf (2, block);
    buf.clear();
    kit->process (buf, hits.data(), (int) hits.size());
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE (kit->voices[i].active) << i;
        EXPECT_EQ (kit->voices[i].note, i == 1 ? 38 : 41 + (i % 2) * 4) << i;
    }
    EXPECT_EQ (kit->fading[0].note, 45);

    // Velocity 0 plays exactly as velocity 0.05 (a tom draws no random numbers without wobble).
    auto k0 = makeKit(), k5 = makeKit();
    const auto quiet = render (*k0, { { 41, 0.0f, 0 } }, 0.2);
    const auto soft = render (*k5, { { 41, 0.05f, 0 } }, 0.2);
    EXPECT_GT (AudioMeasure::peak (quiet, 0), 0.01f);
    for (int i = 0; i < quiet.getNumSamples(); ++i)
        ASSERT_EQ (quiet.getSample (0, i), soft.getSample (0, i)) << i;
}

// Hits start exactly at their offset; hits at or past the block's end never start; sorting puts
// an out-of-order array right.
TEST (DrumKit, HitsStartAtTheirOffsets)
{
    auto kit = makeKit();
    std::vector<DrumKit::Hit> hits { { 45, 1.0f, 300 }, { 41, 1.0f, block }, { 36, 1.0f, 100 } };
    DrumKit::sortHits (hits.data(), (int) hits.size());
    EXPECT_EQ (hits[0].sampleOffset, 100);
    EXPECT_EQ (hits[1].sampleOffset, 300);
    EXPECT_EQ (hits[2].sampleOffset, block);

    juce::AudioBuffer<float> buf (2, block);
    buf.clear();
    kit->process (buf, hits.data(), (int) hits.size());
    EXPECT_EQ (AudioMeasure::onsetSample (buf, 0, 1.0e-9f), 100);
    EXPECT_EQ (kit->voices[0].note, 36);
    EXPECT_EQ (kit->voices[1].note, 45);
    EXPECT_FALSE (kit->voices[2].active);
}

// Small signals pass the bus with gain (1 + 5 drive) x 0.78 / sqrt(1 + 5 drive); the pan law is
// equal power; a mono buffer receives left plus right.
TEST (DrumKit, BusGainPanLawAndMono)
{
    struct Case { int note; float width; float drive; double left, right; };
    const double half = std::sqrt (0.5);
    const Case cases[] = {
        { 41, 0.0f, 0.0f, half, half },
        { 41, 1.0f, 0.0f, std::cos (juce::MathConstants<double>::pi / 8), std::sin (juce::MathConstants<double>::pi / 8) },
        { 46, 1.0f, 0.0f, std::cos (0.3875 * juce::MathConstants<double>::pi), std::sin (0.3875 * juce::MathConstants<double>::pi) },
        { 45, 0.0f, 1.0f, half, half },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        auto kit = makeKit();
        adjust (*kit, [&c] (DrumKit::Params& p) { p.width = c.width; p.drive = c.drive; });
        kit->random.setSeed (7);
        const float vel = 0.05f;   // the least velocity a hit plays at
        const auto out = render (*kit, { { c.note, vel, 0 } }, 0.3);
        const double ratio = AudioMeasure::rms (out, 0) / AudioMeasure::rms (out, 1);
        EXPECT_NEAR (ratio, c.left / c.right, 0.01 * c.left / c.right);

        if (c.note != 46)
        {
            // The first sine peak of the tom, less the decay of its first quarter cycle.
            const double g = 1.0 + 5.0 * c.drive;
            const double toneAmp = c.note == 41 ? 0.7 * vel * std::exp (-1.0 / (4 * 130 * 0.1))
                                                : 0.65 * vel * std::exp (-1.0 / (4 * 185 * 0.085));
            const double expected = toneAmp * g * 0.78 / std::sqrt (g) * c.left;
            EXPECT_NEAR (AudioMeasure::peak (out, 0, 0, 1000), expected, 0.04 * expected);
        }
    }

    auto stereoKit = makeKit(), monoKit = makeKit();
    for (auto* kit : { stereoKit.get(), monoKit.get() })
        adjust (*kit, [] (DrumKit::Params& p) { p.width = 1.0f; });
    const auto stereo = render (*stereoKit, { { 43, 0.7f, 0 } }, 0.2);
    const auto mono = render (*monoKit, { { 43, 0.7f, 0 } }, 0.2, 1);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (mono.getSample (0, i), stereo.getSample (0, i) + stereo.getSample (1, i)) << i;
}

// Crush holds each sample for floor(13 crush) + 1 samples and quantises to steps of
// 1 / 2^(12 - 9 crush); 0.01 is off.
TEST (DrumKit, CrushHoldsAndQuantises)
{
    struct Case { float crush; int hold; };
    for (const auto c : { Case { 1.0f, 14 }, Case { 0.5f, 7 }, Case { 0.2f, 3 } })
    {
        SCOPED_TRACE (c.crush);
        auto kit = makeKit();
        adjust (*kit, [&c] (DrumKit::Params& p) { p.crush = c.crush; });
        const auto out = render (*kit, { { 36, 1.0f, 0 } }, 0.1);
        const double steps = std::exp2 (12.0 - 9.0 * c.crush);
        int changes = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double q = out.getSample (0, i) * steps;
            ASSERT_NEAR (q, std::round (q), 1.0e-3 * std::max (1.0, std::abs (q))) << i;
            // (a change of a few ulps is the open tone filter settling on the held value)
            if (i > 0 && std::abs (out.getSample (0, i) - out.getSample (0, i - 1)) > 1.0e-6f)
            {
                ASSERT_EQ ((i + 1) % c.hold, 0) << i;   // a new sample is taken at hold - 1, 2 hold - 1, ...
                ++changes;
            }
        }
        EXPECT_GT (changes, 50);
    }

    auto kit = makeKit();
    adjust (*kit, [] (DrumKit::Params& p) { p.crush = 0.01f; });
    const auto out = render (*kit, { { 36, 1.0f, 0 } }, 0.05);
    int unchanged = 0;
    for (int i = 1; i < out.getNumSamples(); ++i)
        unchanged += out.getSample (0, i) == out.getSample (0, i - 1) ? 1 : 0;
    EXPECT_LT (unchanged, 10);
}

// A silent kit leaves the buffer untouched; a rung-out hit returns to that state; silence()
// stops everything at once; nothing allocates.
TEST (DrumKit, QuickExitSilenceAndNoAllocation)
{
    auto kit = makeKit();
    adjust (*kit, [] (DrumKit::Params& p) { p.wobble = 1.0f; p.crush = 0.6f; p.drive = 1.0f; });
    juce::AudioBuffer<float> buf (2, block);

    std::vector<DrumKit::Hit> hits;
    for (int n : { 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 60 })
        hits.push_back ({ n, 1.0f, n });
    {
        AllocationCounter::Scope scope;
        buf.clear();
        kit->process (buf, hits.data(), (int) hits.size());
        for (int i = 0; i < 400; ++i)
            kit->process (buf, nullptr, 0);
        EXPECT_EQ (scope.count(), 0);
    }
    EXPECT_TRUE (AudioMeasure::allFinite (buf));

    for (auto& v : kit->voices)
        EXPECT_FALSE (v.active);
    buf.clear();
    buf.setSample (0, 5, 0.25f);
    kit->process (buf, nullptr, 0);
    EXPECT_EQ (buf.getSample (0, 5), 0.25f);
    for (int i = 0; i < block; ++i)
        EXPECT_EQ (buf.getSample (1, i), 0.0f);

    DrumKit::Hit kick { 36, 1.0f, 0 };
    kit->process (buf, &kick, 1);
    EXPECT_TRUE (kit->voices[0].active);
    kit->silence();
    for (auto& v : kit->voices)
        EXPECT_FALSE (v.active);
}

// Ten low toms at decay 4, a tenth of a second apart, keep every voice busy; an eleventh hit
// (a closed hat, or one more tom) takes voice 0. What voice 0 played fades out over about 4 ms
// instead of stopping on a step. Its part of the output is the kit with the first tom less the
// same kit without it (the same noise draws, a bus kept nearly linear by soft hits): at the
// steal it may step no more than twice the largest step of its 50 ms before. Cut at once, it
// stepped by its whole value, some hundred times more.
TEST (DrumKit, AStolenVoiceFadesOutInsteadOfStopping)
{
    constexpr int apart = 4800, steal = 10 * apart;
    for (const int eleventh : { 42, 41 })
    {
        SCOPED_TRACE (eleventh);
        const auto play = [&] (bool firstTom)
        {
            auto kit = makeKit();
            adjust (*kit, [] (DrumKit::Params& p) { p.decay = 4.0f; });
            kit->random.setSeed (46);
            std::vector<DrumKit::Hit> hits;
            for (int k = firstTom ? 0 : 1; k < 10; ++k)
                hits.push_back ({ 41, 0.05f, k * apart });
            hits.push_back ({ eleventh, 0.05f, steal });

            std::vector<float> out;
            juce::AudioBuffer<float> buf (2, block);
            for (int start = 0; start < steal + apart; start += block)
            {
                std::vector<DrumKit::Hit> now;
                for (auto h : hits)
                    if (h.sampleOffset >= start && h.sampleOffset < start + block)
                        now.push_back ({ h.note, h.velocity, h.sampleOffset - start });
                buf.clear();
                kit->process (buf, now.data(), (int) now.size());
                out.insert (out.end(), buf.getReadPointer (0), buf.getReadPointer (0) + block);
            }
            return out;
        };
        const auto with = play (true), without = play (false);
        const auto largestStep = [&] (int from, int to)
        {
            float step = 0.0f;
            for (int i = from; i < to; ++i)
                step = std::max (step, std::abs ((with[(size_t) i] - without[(size_t) i]) - (with[(size_t) i - 1] - without[(size_t) i - 1])));
            return step;
        };
        const float before = largestStep (steal - apart / 2, steal);
        ASSERT_GT (before, 0.0f);
        EXPECT_LT (largestStep (steal, steal + 480), 2.0f * before);
    }
}

// A fill of ten toms in thirty-seconds at 120 bpm keeps every voice busy; on the downbeat after
// it a kick and a closed hat land on one sample, in either order. The kick must sound over its
// first second as loud as on a free kit, at the decays the factory kits use. Its part of the
// output is the kit with the kick less the same kit without it (no click, so both draw the same
// noise for the hat; soft hits keep the bus nearly linear). When a full kit gave voice 0 (the
// newest tom) to the kick and then again to the hat, the kick fell 28 to 37 dB.
TEST (DrumKit, TheDownbeatAfterAFillKeepsItsKick)
{
    constexpr int apart = 3000, downbeat = 10 * apart, second = 48000;
    constexpr int fill[10] { 47, 47, 45, 45, 43, 43, 41, 41, 41, 41 };
    for (const float decay : { 2.0f, 2.75f, 3.5f })
    {
        for (const bool kickFirst : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "decay " << decay << (kickFirst ? ", kick first" : ", hat first"));
            const auto play = [&] (bool withFill, bool withKick, bool withHat)
            {
                auto kit = makeKit();
                adjust (*kit, [decay] (DrumKit::Params& p) { p.decay = decay; p.kickClick = 0.0f; });
                kit->random.setSeed (36);
                std::vector<DrumKit::Hit> hits;
                for (int k = 0; withFill && k < 10; ++k)
                    hits.push_back ({ fill[k], 0.05f, k * apart });
                const DrumKit::Hit kick { 36, 0.05f, downbeat }, hat { 42, 0.05f, downbeat };
                if (withKick && kickFirst)
                    hits.push_back (kick);
                if (withHat)
                    hits.push_back (hat);
                if (withKick && ! kickFirst)
                    hits.push_back (kick);
                return render (*kit, hits, (double) (downbeat + second) / rate);
            };
            auto kickPart = play (true, true, true);
            kickPart.addFrom (0, 0, play (true, false, true), 0, 0, kickPart.getNumSamples(), -1.0f);
            const double level = AudioMeasure::rms (kickPart, 0, downbeat, second);
            const double freeLevel = AudioMeasure::rms (play (false, true, false), 0, downbeat, second);
            ASSERT_GT (freeLevel, 1.0e-3);
            EXPECT_NEAR (20.0 * std::log10 (level / freeLevel), 0.0, 1.0);
        }
    }
}
