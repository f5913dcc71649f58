// The level meter follows the output: a played note lights it, silence lets it fall by 0.86 a
// tick, a full-scale peak turns it to the accent for 1.5 s, and late audio callbacks show in its
// tooltip, as a dot and as one log line per five seconds.

#include "tests/common/CapturedLog.h"
#include "tests/ui/ImageProbe.h"
#include "tests/ui/editor/EditorFixture.h"

namespace
{
using Lf = MorvanelLookAndFeel;
using Meter = MorvanelEditor::LevelMeter;

void setPeaks (MorvanelProcessor& p, float left, float right)
{
    p.outputPeak[0] = left;
    p.outputPeak[1] = right;
}

// Inside the left bar, a fraction of the way across (the right bar's row is y 9 to 14).
juce::Colour leftBarAt (Meter& meter, float fraction)
{
    return ImageProbe::render (meter).getPixelAt ((int) (fraction * (float) meter.getWidth()), 4);
}
} // namespace

class LevelMeterTest : public EditorTest
{
protected:
    Meter& meter() { return editor->levelMeter; }
};

TEST_F (LevelMeterTest, APlayedNoteLightsTheMeter)
{
    build();
    processor->prepareToPlay (48000.0, 512);
    processor->keyboardState.noteOn (1, 48, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
        processor->processBlock (buffer, midi);
    processor->keyboardState.noteOff (1, 48, 0.0f);

    meter().advance (0.0);
    EXPECT_GT (std::min (meter().shownLevel[0], meter().shownLevel[1]), 0.05f) << "louder than -26 dBFS";
    EXPECT_FLOAT_EQ (meter().shownLevel[0], processor->outputPeak[0].load());
}

TEST_F (LevelMeterTest, SilenceLetsTheBarsFallByTheDecayEachTick)
{
    build();
    meter().setBounds (0, 0, 74, 20);
    setPeaks (*processor, 0.5f, 0.25f);
    meter().advance (0.0);
    EXPECT_FLOAT_EQ (meter().shownLevel[0], 0.5f);
    EXPECT_FLOAT_EQ (meter().shownLevel[1], 0.25f);

    setPeaks (*processor, 0.0f, 0.0f);
    float expected = 0.5f;
    for (int tick = 1; tick <= 5; ++tick)
    {
        meter().advance (33.0 * tick);
        expected *= 0.86f;
        EXPECT_FLOAT_EQ (meter().shownLevel[0], expected) << tick;
    }
    // A new peak above the falling level takes over at once.
    setPeaks (*processor, 0.9f, 0.0f);
    meter().advance (200.0);
    EXPECT_FLOAT_EQ (meter().shownLevel[0], 0.9f);

    // -60 dBFS to 0 dBFS across the bar: -6 dBFS fills 90 %, silence nothing.
    meter().shownLevel[0] = 0.5f;
    meter().clipUntil = 0.0;
    EXPECT_TRUE (ImageProbe::near (leftBarAt (meter(), 0.85f), Lf::palette().teal, 40));
    EXPECT_EQ (leftBarAt (meter(), 0.95f).getAlpha(), 0);
    meter().shownLevel[0] = 0.0f;
    EXPECT_EQ (leftBarAt (meter(), 0.5f).getAlpha(), 0);
    // The outlines and the scale ticks show all the same.
    EXPECT_GT (ImageProbe::coverage (ImageProbe::render (meter()), { 0, 15, 74, 4 }), 0.0f);
}

TEST_F (LevelMeterTest, AFullScalePeakTurnsTheBarsToTheAccentForOneAndAHalfSeconds)
{
    build();
    meter().setBounds (0, 0, 74, 20);
    setPeaks (*processor, 1.0f, 0.2f);
    const double now = juce::Time::getMillisecondCounterHiRes();
    meter().advance (now);
    EXPECT_DOUBLE_EQ (meter().clipUntil, now + 1500.0);
    EXPECT_TRUE (ImageProbe::near (leftBarAt (meter(), 0.5f), Lf::palette().accent, 8));

    meter().clipUntil = now - 1.0;
    EXPECT_FALSE (ImageProbe::near (leftBarAt (meter(), 0.5f), Lf::palette().accent, 8));
}

TEST_F (LevelMeterTest, LateCallbacksShowInTheTooltipAsADotAndInTheLog)
{
    build();
    CapturedLog log;
    processor->dspLoad = 0.254f;
    processor->dspPeak = 0.6f;

    const auto tenTicks = [this] (double from)
    {
        for (int i = 0; i < 10; ++i)
            meter().advance (from + 33.0 * i);
    };
    tenTicks (0.0);
    EXPECT_EQ (meter().getTooltip(), "Output level (red = the ceiling caught a peak)\nDSP load 25% of the audio budget "
                                     "(peak 60%)\nLate audio callbacks: 0");

    processor->lateCallbacks = 3;
    tenTicks (1000.0);
    EXPECT_TRUE (meter().getTooltip().endsWith ("Late audio callbacks: 3 (dropouts: something else is starving the audio thread)"));
    EXPECT_DOUBLE_EQ (meter().lateUntil, 1000.0 + 33.0 * 9 + 3000.0);
    EXPECT_EQ (log.count ("audio: late callbacks 3, dsp load 25% peak 60%"), 1);

    // A further rise within five seconds lights the dot again without a second line.
    processor->lateCallbacks = 5;
    tenTicks (3000.0);
    EXPECT_DOUBLE_EQ (meter().lateUntil, 3000.0 + 33.0 * 9 + 3000.0);
    EXPECT_EQ (log.count ("audio: late callbacks"), 1);

    processor->lateCallbacks = 6;
    tenTicks (7000.0);
    EXPECT_EQ (log.count ("audio: late callbacks 6"), 1);
}
