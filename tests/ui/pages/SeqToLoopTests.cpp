// TO LOOP: the layer sheet, the refusals that change nothing but the looper's status line, what a
// send arms and says, and a rendered pattern that then plays from its layer in time with the
// sequencer.

#include "tests/ui/pages/SeqPanelRig.h"

#include "tests/common/AudioMeasure.h"
#include "tests/common/ParameterSetter.h"
#include "ui/theme/PhoneChoiceSheet.h"

#include <cmath>

namespace
{
constexpr int kick = 0, closedHat = 4;
constexpr int stepSamples = 6000;   // a sixteenth at 120 BPM and 48 kHz
} // namespace

class SeqToLoop : public SeqPanelRig
{
protected:
    LoopStation& station() { return p().loopStation; }

    // A one-bar clip in a layer, installed by the audio thread.
    void occupy (int layer)
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->audio.setSize (2, 96000);
        clip->audio.clear();
        clip->bars = 1;
        ASSERT_TRUE (station().loadClip (layer, std::move (clip))) << station().statusMessage;
        host->renderBlock();
        ASSERT_NE (station().slots[(size_t) layer].clip.load(), nullptr);
    }

    // What a refused send must leave alone.
    void expectNothingStarted()
    {
        EXPECT_FALSE (p().seqClockRunning.load());
        EXPECT_EQ (p().params.read (Param::seqOn), 0.0f);
        EXPECT_EQ (station().armedSlot.load(), -1);
        EXPECT_EQ (sentTo, -1);
    }

    void SetUp() override
    {
        SeqPanelRig::SetUp();
        page().onSentToLoop = [this] (int layer) { sentTo = layer; };
    }

    int sentTo = -1;
};

TEST_F (SeqToLoop, TheSheetOffersEmptyLayersUnderTheRenderTitle)
{
    setParameter (p(), "seq_bpm", 120.0f);
    occupy (2);
    p().seqLevel[0][kick][0] = 0.8f;

    click (part<juce::Button> ("send-to-loop"));
    auto* sheet = root.findChildWithID ("phone-choice-sheet");
    ASSERT_NE (sheet, nullptr) << "TO LOOP opened no sheet";
    EXPECT_EQ (dynamic_cast<juce::Label&> (*sheet->findChildWithID ("choice-title")).getText(), "Send 16 steps / 120 BPM");
    const char* labels[] = { "Layer 1 (empty)", "Layer 2 (empty)", "Layer 3 (occupied)", "Layer 4 (empty)" };
    for (int id = 1; id <= 4; ++id)
    {
        auto* choice = dynamic_cast<juce::Button*> (sheet->findChildWithID ("choice-" + juce::String (id)));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->getButtonText(), labels[id - 1]);
        EXPECT_EQ (choice->isEnabled(), id != 3);
    }

    // Choosing layer 2 sends there and hands over to the looper page.
    auto* second = dynamic_cast<juce::Button*> (sheet->findChildWithID ("choice-2"));
    second->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return sentTo >= 0; }, 5000));
    EXPECT_EQ (sentTo, 1);
    EXPECT_EQ (station().statusMessage, "Rendering pattern A / 16 steps at 120 BPM. Starts on the next bar.");
}

TEST_F (SeqToLoop, RefusalsChangeNothingButTheStatusLine)
{
    const juce::String busy = "Choose an empty layer after recording finishes.";
    const juce::String empty = "Add notes to the pattern before sending it to a loop.";

    // An empty pattern, hits only at or beyond the slot's length, or levels of 0.005 and less.
    EXPECT_FALSE (page().sendToLoop (0));
    EXPECT_EQ (station().statusMessage, empty);
    p().seqLength[0] = 12;
    p().seqLevel[0][kick][12] = 0.9f;
    p().seqLevel[0][closedHat][3] = 0.005f;
    EXPECT_FALSE (page().sendToLoop (0));
    EXPECT_EQ (station().statusMessage, empty);
    expectNothingStarted();

    // A layer that holds a loop, a capture armed elsewhere, a take recording.
    p().seqLevel[0][kick][11] = 0.9f;
    occupy (1);
    EXPECT_FALSE (page().sendToLoop (1));
    EXPECT_EQ (station().statusMessage, busy);
    station().takeState = 1;
    EXPECT_FALSE (page().sendToLoop (0));
    EXPECT_EQ (station().statusMessage, busy);
    station().takeState = 0;
    station().armedSlot = 3;
    EXPECT_FALSE (page().sendToLoop (0));
    EXPECT_EQ (station().statusMessage, busy);
    station().armedSlot = -1;
    EXPECT_FALSE (page().sendToLoop (4));
    station().playing = false;
    expectNothingStarted();
}

TEST_F (SeqToLoop, ASendArmsThePatternsLengthAndStartsTheSequencer)
{
    setParameter (p(), "seq_bpm", 120.0f);
    const std::pair<int, int> lengths[] = { { 12, 1 }, { 16, 1 }, { 24, 2 }, { 32, 2 } };
    for (auto [steps, bars] : lengths)
    {
        p().seqSlot = 1;
        p().seqLength[1] = steps;
        p().seqLevel[1][kick][steps - 1] = 0.7f;
        ASSERT_TRUE (page().sendToLoop (0)) << station().statusMessage;
        EXPECT_EQ (station().statusMessage,
                   "Rendering pattern B / " + juce::String (steps) + " steps at 120 BPM. Starts on the next bar.");
        EXPECT_EQ (sentTo, 0);
        EXPECT_TRUE (p().seqClockRunning.load());
        EXPECT_EQ (p().params.read (Param::seqOn), 1.0f);

        host->renderBlock();
        const auto* clip = station().displayCapture.load();
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->bars, bars) << steps << " steps";
        EXPECT_EQ (clip->sequenceSteps, steps);
        EXPECT_EQ (clip->sequenceSlot, 1);
        EXPECT_EQ (clip->source, (int) LoopStation::mixWithoutEnvironment);
        EXPECT_EQ (clip->loopLength(), steps * stepSamples);

        // Withdraw it for the next length.
        ASSERT_TRUE (station().push (LoopStation::cancelCapture));
        host->renderBlock();
        station().service();
        ASSERT_EQ (station().armedSlot.load(), -1);
        p().seqClockRunning = false;
        sentTo = -1;
    }
}

TEST_F (SeqToLoop, WithLoopsRecordedTheSessionTempoRulesAndTheLoopsStart)
{
    setParameter (p(), "seq_bpm", 120.0f);
    p().seqLevel[0][kick][0] = 0.8f;
    station().sessionTempo = 100.0;
    station().sessionTempoSet = true;
    station().playing = false;

    click (part<juce::Button> ("send-to-loop"));
    auto* sheet = root.findChildWithID ("phone-choice-sheet");
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (dynamic_cast<juce::Label&> (*sheet->findChildWithID ("choice-title")).getText(), "Send 16 steps / 100 BPM");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    ASSERT_TRUE (page().sendToLoop (3));
    EXPECT_EQ (station().statusMessage, "Rendering pattern A / 16 steps at 100 BPM. Starts on the next bar.");
    EXPECT_TRUE (station().playing.load());
}

// The rendered pattern plays from its layer exactly on the sequencer's grid: the captured hits sit
// on the steps, and each loop hit sounds within a few samples of the sequencer's beat.
TEST_F (SeqToLoop, TheRenderedLayerPlaysInTimeWithTheSequencer)
{
    for (const char* id : { "rain_level", "storm_level", "quake_level", "dly_on", "rev_on" })
        setParameter (p(), id, 0.0f);
    setParameter (p(), "seq_bpm", 120.0f);
    setParameter (p(), "seq_swing", 0.0f);
    for (int step : { 0, 4, 8, 12 })
        p().seqLevel[0][closedHat][step] = 0.9f;

    ASSERT_TRUE (page().sendToLoop (0)) << station().statusMessage;

    // Render until the layer holds the loop, then two more bars, noting the sequencer's position
    // (in quarter notes) after every block.
    const int block = host->blockSize();
    std::vector<std::pair<juce::int64, double>> beatsAfterBlock;
    juce::AudioBuffer<float> out (2, 96000 * 8);
    out.clear();
    juce::int64 loopInstalledAt = -1;
    while (host->position() + block <= out.getNumSamples())
    {
        const auto start = host->position();
        const auto& rendered = host->renderBlock();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, (int) start, rendered, ch, 0, block);
        beatsAfterBlock.emplace_back (host->position(), p().seqPosition.load());
        station().service();
        if (loopInstalledAt < 0 && station().slots[0].clip.load() != nullptr)
            loopInstalledAt = host->position();
        if (loopInstalledAt >= 0 && host->position() >= loopInstalledAt + 2 * 96000)
            break;
    }
    ASSERT_GE (loopInstalledAt, 0) << "the render never reached its layer: " << station().statusMessage;

    // The loop: exactly 16 steps long, its hats on steps 0, 4, 8 and 12.
    const auto* clip = station().slots[0].clip.load();
    EXPECT_EQ (clip->loopLength(), 16 * stepSamples);
    EXPECT_EQ (clip->sequenceSteps, 16);
    std::vector<juce::int64> captured;
    for (int i = 0; i < clip->midi.size(); ++i)
        if (const auto& e = clip->midi[i]; e.size == 3 && (e.data[0] & 0xf0) == 0x90 && e.data[2] > 0)
            captured.push_back (e.time);
    EXPECT_EQ (captured, (std::vector<juce::int64> { 0, 4 * stepSamples, 8 * stepSamples, 12 * stepSamples }));
    EXPECT_TRUE (station().freezeDrums.load()) << "the live drums still play beside their loop";

    // Each beat of the sequencer after the loop was installed: the loop's hat sounds there.
    int beatsChecked = 0;
    for (size_t b = 1; b < beatsAfterBlock.size(); ++b)
    {
        const auto [end, beatsAtEnd] = beatsAfterBlock[b];
        const auto [previousEnd, beatsBefore] = beatsAfterBlock[b - 1];
        if (previousEnd < loopInstalledAt + 4800)
            continue;
        const double beat = std::ceil (beatsBefore);
        if (beat >= beatsAtEnd)
            continue;   // no beat starts in this block
        const auto at = (juce::int64) std::llround ((double) end - (beatsAtEnd - beat) * 4.0 * stepSamples);
        if (at + 2000 > out.getNumSamples())
            continue;

        // Silence just before the beat (the hat before it has died away), the hat within a few
        // samples of it. The loop's first hit fades in over its first samples, so the threshold
        // lies far below the hit's level.
        EXPECT_LT (AudioMeasure::peak (out, 0, (int) at - 1200, 1150), 1.0e-5f) << "beat " << beat;
        const int onset = AudioMeasure::onsetSample (out, 0, 1.0e-5f, (int) at - 50);
        EXPECT_NEAR (onset, (double) at, 3.0) << "beat " << beat;
        ++beatsChecked;
    }
    EXPECT_GE (beatsChecked, 6);
}
