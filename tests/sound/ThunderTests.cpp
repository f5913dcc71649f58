#include "sound/ThunderModel.h"
#include "sound/ThunderWorker.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::unique_ptr<ThunderModel> makeModel (double rate = 48000.0, juce::int64 seed = 1234)
{
    auto m = std::make_unique<ThunderModel>();
    m->prepare (rate);
    m->random.setSeed (seed);
    return m;
}

// Normalised autocorrelation of left + right at one lag over the first `length` samples.
double autocorrelation (const float* x, int length, int lag)
{
    double sum = 0.0, energy = 0.0;
    for (int i = 0; i < length; ++i)
        energy += (double) x[i] * x[i];
    for (int i = 0; i + lag < length; ++i)
        sum += (double) x[i] * x[i + lag];
    return energy > 0.0 ? sum / energy : 0.0;
}
} // namespace

TEST (Thunder, BuffersHoldTwelveSecondsAndPulsesFollowDistance)
{
    auto m = makeModel (48000.0);
    EXPECT_EQ (m->maxSamples, 576000);
    for (auto& v : m->voices)
    {
        EXPECT_EQ (v.buffer.getNumChannels(), 2);
        EXPECT_EQ (v.buffer.getNumSamples(), 576000);
        EXPECT_FALSE (v.playing);
    }
    m->prepare (44100.0);
    EXPECT_EQ (m->voices[2].buffer.getNumSamples(), 529200);

    // (0.0012 + 0.00045 d) s with d at least 0.35 km, at least 12 samples.
    struct Case { float km; double rate; int samples; };
    for (const auto c : { Case { 0.1f, 44100.0, 59 }, Case { 0.35f, 44100.0, 59 }, Case { 20.0f, 44100.0, 449 },
                          Case { 40.0f, 48000.0, 921 }, Case { 0.35f, 8000.0, 12 } })
        EXPECT_EQ (ThunderModel::pulseLength (c.km, c.rate), c.samples) << c.km << " km at " << c.rate;
}

// Every clap lasts the spread of its arrivals plus 2.83 s (at most 12 s), stays finite, keeps its
// peak at or below 0.6 and is silent past its length; quiet claps are not raised; gain 0 still
// plays its length, in silence.
TEST (Thunder, ClapLengthPeakLimitAndSilence)
{
    auto m = makeModel();
    const double S = m->sampleRate;
    struct Case { float km, intensity, gain; bool limited; };
    for (const auto c : { Case { 0.2f, 1.0f, 2.0f, true }, Case { 3.0f, 1.0f, 2.0f, true },
                          Case { 40.0f, 1.0f, 2.0f, false }, Case { 30.0f, 0.05f, 0.1f, false } })
    {
        SCOPED_TRACE (c.km);
        auto& v = m->voices[0];
        m->render (v, c.km, c.intensity, 37.0f, c.gain);
        EXPECT_TRUE (v.playing);
        EXPECT_EQ (v.position, 0);
        EXPECT_GE (v.length, (int) std::floor (2.83 * S));
        EXPECT_LE (v.length, m->maxSamples);
        EXPECT_TRUE (AudioMeasure::allFinite (v.buffer));
        const float peak = AudioMeasure::peakAll (v.buffer);
        if (c.limited)
            EXPECT_NEAR (peak, 0.6f, 1.0e-5f);
        else
            EXPECT_LT (peak, 0.6f);
        EXPECT_GT (peak, 0.0f);
        EXPECT_EQ (AudioMeasure::peak (v.buffer, 0, v.length), 0.0f);
        EXPECT_EQ (AudioMeasure::peak (v.buffer, 1, v.length), 0.0f);
    }

    auto& v = m->voices[1];
    m->render (v, 5.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE (v.playing);
    EXPECT_GE (v.length, (int) std::floor (2.83 * S));
    EXPECT_EQ (AudioMeasure::peakAll (v.buffer), 0.0f);
}

// The ground and cloud echoes repeat everything 0.31 s and 0.83 s later (and the pair of them
// 1.14 s later, the first echo of the second 0.52 s later): those lags stand out of the clap's
// autocorrelation.
TEST (Thunder, EchoDelaysShowInTheAutocorrelation)
{
    auto m = makeModel (48000.0, 99);
    auto& v = m->voices[0];
    m->render (v, 2.0f, 1.0f, 0.0f, 1.0f);
    // First differences of left + right: whitening the rumble's low end sharpens the lags.
    std::vector<float> diff ((size_t) v.length, 0.0f);
    for (int i = 1; i < v.length; ++i)
        diff[(size_t) i] = v.buffer.getSample (0, i) + v.buffer.getSample (1, i)
                           - v.buffer.getSample (0, i - 1) - v.buffer.getSample (1, i - 1);
    const float* x = diff.data();

    const auto peakNear = [&] (double seconds) {
        const int lag = (int) std::floor (seconds * 48000.0);
        double best = 0.0;
        for (int k = lag - 3; k <= lag + 3; ++k)
            best = std::max (best, autocorrelation (x, v.length, k));
        return best;
    };
    double background = 0.0;
    for (const auto& [from, to] : { std::pair { 0.12, 0.26 }, std::pair { 0.37, 0.47 },
                                   std::pair { 0.58, 0.77 }, std::pair { 0.9, 1.08 } })
        for (int k = (int) (from * 48000.0); k < (int) (to * 48000.0); k += 29)
            background = std::max (background, std::abs (autocorrelation (x, v.length, k)));

    EXPECT_GT (peakNear (0.31), 3.0 * background);
    EXPECT_GT (peakNear (0.83), 2.0 * background);
    EXPECT_GT (peakNear (0.83), 0.1);
    EXPECT_GT (peakNear (0.31), peakNear (0.83));
}

// Direction: a strike on the positive y axis sounds on the right only, on the negative y axis on
// the left only, and on the x axis equally on both sides (the channel wanders a few degrees).
TEST (Thunder, PanFollowsTheStrikeDirection)
{
    auto m = makeModel();
    auto& v = m->voices[0];
    struct Case { float azimuth; double lowRatio, highRatio; };
    for (const auto c : { Case { 90.0f, 0.0, 0.1 }, Case { 270.0f, 10.0, 1.0e9 }, Case { 0.0f, 0.75, 1.33 } })
    {
        SCOPED_TRACE (c.azimuth);
        m->render (v, 40.0f, 1.0f, c.azimuth, 1.0f);
        const double ratio = AudioMeasure::rms (v.buffer, 0, 0, v.length) / AudioMeasure::rms (v.buffer, 1, 0, v.length);
        EXPECT_GE (ratio, c.lowRatio);
        EXPECT_LE (ratio, c.highRatio);
    }
}

// The audio side only hands the clap over and later starts it: no render, no allocation, no
// wait on the audio thread. The voice plays once the worker has filled it.
TEST (Thunder, WorkerRendersOffTheAudioThreadAndTheVoiceStartsWhenReady)
{
    ThunderModel model;
    ThunderWorker worker (model);
    worker.prepare (48000.0);

    const auto waitUntilStarted = [&] (int voice) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! model.voices[voice].playing && std::chrono::steady_clock::now() < deadline)
        {
            worker.startReadyClaps();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return model.voices[voice].playing;
    };

    {
        AllocationCounter::Scope scope;
        EXPECT_TRUE (worker.requestClap (3.0f, 1.0f, 45.0f, 1.0f));
        EXPECT_FALSE (model.voices[0].playing);   // the render is not done on this thread
        EXPECT_TRUE (worker.requestClap (8.0f, 0.7f, 200.0f, 1.0f));
        EXPECT_TRUE (worker.requestClap (20.0f, 0.5f, 300.0f, 1.0f));
        EXPECT_FALSE (worker.requestClap (1.0f, 1.0f, 0.0f, 1.0f));   // all three are being rendered
        EXPECT_TRUE (waitUntilStarted (0));
        EXPECT_TRUE (waitUntilStarted (1));
        EXPECT_TRUE (waitUntilStarted (2));
        EXPECT_EQ (scope.count(), 0);
    }
    EXPECT_FALSE (worker.isBusy());
    for (auto& v : model.voices)
    {
        EXPECT_EQ (v.position, 0);
        EXPECT_GE (v.length, (int) std::floor (2.83 * 48000.0));
        EXPECT_GT (AudioMeasure::peakAll (v.buffer), 0.0f);
        EXPECT_LE (AudioMeasure::peakAll (v.buffer), 0.6f);
    }

    // All three play: the next clap replaces the one furthest along, which stops at once.
    model.voices[0].position = 1000;
    model.voices[1].position = 5000;
    model.voices[2].position = 5000;
    EXPECT_TRUE (worker.requestClap (2.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE (model.voices[1].playing);
    EXPECT_TRUE (model.voices[0].playing);
    EXPECT_TRUE (model.voices[2].playing);
    EXPECT_TRUE (waitUntilStarted (1));
    EXPECT_EQ (model.voices[1].position, 0);

    // Preparing again forgets everything and the worker keeps serving.
    worker.prepare (44100.0);
    EXPECT_FALSE (model.voices[0].playing);
    EXPECT_TRUE (worker.requestClap (2.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE (waitUntilStarted (0));
    EXPECT_GE (model.voices[0].length, (int) std::floor (2.83 * 44100.0));
}
