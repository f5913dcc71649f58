// The drum pads: a press plays the kit at the velocity of its height (heard in the output), each
// touch source holds one pad, a slide plays each pad entered, and hiding the strip releases
// every held pad.

#include "tests/common/AudioMeasure.h"
#include "tests/ui/pages/PageRig.h"
#include "tests/ui/pages/ProcessorPageTest.h"

#include "processor/PluginProcessor.h"
#include "ui/pages/DrumPads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The note-ons and note-offs that reach a keyboard state, in order, as (+note or -note, velocity).
struct KeyLog final : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        EXPECT_EQ (channel, 10);
        events.push_back ({ note, velocity });
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        EXPECT_EQ (channel, 10);
        events.push_back ({ -note, 0.0f });
    }
    std::vector<std::pair<int, float>> events;
};

std::vector<int> notesOf (const KeyLog& log)
{
    std::vector<int> notes;
    for (const auto& e : log.events)
        notes.push_back (e.first);
    return notes;
}

// The velocity bytes of the drum hits of the last block.
std::vector<std::pair<int, int>> hitsOf (MorvanelProcessor& p)
{
    std::vector<std::pair<int, int>> hits;
    for (const auto m : p.drumHitMidi)
        hits.push_back ({ m.data[1], m.data[2] });
    return hits;
}
} // namespace

class PadsOnAKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pads.setBounds (0, 0, 700, 60);   // pads 100 px wide
        keys.addListener (&log);
    }
    void TearDown() override { keys.removeListener (&log); }

    juce::MidiKeyboardState keys;
    KeyLog log;
    DrumPads pads { keys };
};

TEST_F (PadsOnAKeyboard, PadsVelocitiesAndSourcesFollowTheTable)
{
    const int notes[] { 36, 37, 38, 41, 42, 45, 46 };
    const char* names[] { "kick", "rim", "snare", "l tom", "c hat", "h tom", "o hat" };
    for (int i = 0; i < DrumPads::numPads; ++i)
    {
        EXPECT_EQ (DrumPads::padNote (i), notes[i]);
        EXPECT_EQ (DrumPads::padName (i), names[i]);
    }

    // A point on a boundary belongs to the pad on its right; outside the strip is no pad.
    const struct { float x, y; int pad; } points[] {
        { 0.0f, 0.0f, 0 },   { 99.9f, 30.0f, 0 }, { 100.0f, 30.0f, 1 }, { 600.0f, 59.9f, 6 },
        { 699.9f, 1.0f, 6 }, { 700.0f, 1.0f, -1 }, { -0.1f, 1.0f, -1 }, { 50.0f, -0.1f, -1 },
        { 50.0f, 60.0f, -1 },
    };
    for (const auto& p : points)
        EXPECT_EQ (pads.padAt ({ p.x, p.y }), p.pad) << p.x << ", " << p.y;

    // A strip 7 x 100 / 7 wide: boundaries that a quotient would miss still go right.
    pads.setSize (100, 60);
    for (int i = 1; i < DrumPads::numPads; ++i)
        EXPECT_EQ (pads.padAt ({ (float) i * (100.0f / 7.0f), 10.0f }), i);
    pads.setSize (700, 60);

    EXPECT_FLOAT_EQ (pads.velocityAt (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (pads.velocityAt (30.0f), 0.675f);
    EXPECT_FLOAT_EQ (pads.velocityAt (60.0f), 0.35f);
    EXPECT_FLOAT_EQ (pads.velocityAt (200.0f), 0.35f);

    EXPECT_EQ (DrumPads::sourceFor (20), 15);
    EXPECT_EQ (DrumPads::sourceFor (-1), 0);
}

TEST_F (PadsOnAKeyboard, ASlidePlaysEachPadEnteredAndSourcesHoldTheirOwn)
{
    // One finger from kick over rim to snare, lower each time.
    pads.mouseDown (PageRig::mouseAt (pads, { 50.0f, 0.0f }));
    pads.mouseDrag (PageRig::mouseAt (pads, { 60.0f, 10.0f }, 1, true));   // same pad: nothing
    pads.mouseDrag (PageRig::mouseAt (pads, { 150.0f, 30.0f }, 1, true));
    pads.mouseDrag (PageRig::mouseAt (pads, { 250.0f, 45.0f }, 1, true));
    pads.mouseDrag (PageRig::mouseAt (pads, { 250.0f, 80.0f }, 1, true));  // off the strip: keeps sounding
    EXPECT_EQ (notesOf (log), (std::vector<int> { 36, -36, 37, -37, 38 }));
    EXPECT_FLOAT_EQ (log.events[0].second, 1.0f);
    EXPECT_NEAR (log.events[2].second, 0.675f, 1e-6f);
    EXPECT_NEAR (log.events[4].second, 0.35f + 0.65f * 0.25f, 1e-6f);
    EXPECT_TRUE (pads.isLit (2));
    pads.mouseUp (PageRig::mouseAt (pads, { 250.0f, 80.0f }));
    EXPECT_FALSE (keys.isNoteOn (10, 38));
    EXPECT_FALSE (pads.isLit (2));

    // Two fingers on the snare: lifting one ends the note though the other still rests there.
    log.events.clear();
    pads.press (1, { 250.0f, 10.0f });
    pads.press (2, { 260.0f, 10.0f });
    pads.release (1);
    EXPECT_EQ (notesOf (log), (std::vector<int> { 38, 38, -38 }));
    EXPECT_TRUE (pads.isLit (2));
    pads.release (2);
    EXPECT_FALSE (pads.isLit (2));

    // A press outside every pad does nothing.
    log.events.clear();
    pads.press (3, { 350.0f, 61.0f });
    EXPECT_TRUE (log.events.empty());
}

TEST_F (PadsOnAKeyboard, HidingOrDestroyingTheStripReleasesEveryHeldPad)
{
    pads.setVisible (true);
    pads.press (0, { 50.0f, 10.0f });
    pads.press (DrumPads::sourceFor (20), { 450.0f, 10.0f });
    pads.press (5, { 650.0f, 10.0f });
    ASSERT_TRUE (keys.isNoteOn (10, 36) && keys.isNoteOn (10, 42) && keys.isNoteOn (10, 46));
    EXPECT_EQ (pads.activePad[15], 4);

    pads.setVisible (false);
    EXPECT_FALSE (keys.isNoteOn (10, 36) || keys.isNoteOn (10, 42) || keys.isNoteOn (10, 46));
    for (int s = 0; s < DrumPads::numSources; ++s)
        EXPECT_EQ (pads.activePad[s], -1);

    {
        DrumPads other (keys);
        other.setBounds (0, 0, 700, 60);
        other.press (0, { 150.0f, 10.0f });
        ASSERT_TRUE (keys.isNoteOn (10, 37));
    }
    EXPECT_FALSE (keys.isNoteOn (10, 37));
}

TEST_F (PadsOnAKeyboard, ALitPadIsTintedAndSmallPadsLoseTheirIcons)
{
    PageRig::Stage stage;
    stage.show (pads, { 0, 0, 700, 60 });
    const auto& ink = MorvanelLookAndFeel::palette();

    pads.press (0, { 250.0f, 10.0f });
    const auto lit = stage.shoot (pads);
    const auto tint = ink.card.overlaidWith (ink.accent.withAlpha ((juce::uint8) 41));
    EXPECT_GT (ImageProbe::countNear (lit, { 208, 8, 10, 5 }, tint, 3), 45);   // the snare, lit
    EXPECT_EQ (ImageProbe::countNear (lit, { 108, 8, 10, 5 }, tint, 3), 0);    // the rim, not
    pads.releaseAll();

    // 700 x 60: icons of radius 16.5 are drawn; a strip 130 wide or 34 high has none.
    const auto iconBox = [] (int width, int height)
    {
        const float w = (float) width / 7.0f;
        return juce::Rectangle<float> (6.0f, 6.0f, w - 12.0f, (float) height - 27.0f).toNearestInt();
    };
    EXPECT_GT (ImageProbe::countAway (stage.shoot (pads), iconBox (700, 60), ink.paper, 40), 20);
    for (const auto& [w, h] : { std::pair (130, 60), std::pair (700, 34) })
    {
        pads.setSize (w, h);
        const auto shot = stage.shoot (pads);
        EXPECT_EQ (ImageProbe::countAway (shot, iconBox (w, h).reduced (2), ink.paper, 40), 0) << w << " x " << h;
        EXPECT_GT (ImageProbe::countAway (shot, { 0, h - 16, w / 7, 16 }, ink.paper, 40), 0);   // the name stays
    }
}

// The pads through the processor: in drum mode the keys they press are drum hits, at the
// velocity of the press height, and the kit sounds in proportion.
class PadsOnTheProcessor : public ProcessorPageTest
{
protected:
    void SetUp() override
    {
        ProcessorPageTest::SetUp();
        // A dry, steady kit: no drive, crush, wobble, effects or sky pushes.
        for (const auto* id : { "astro_influence", "drum_drive", "drum_crush", "drum_wobble", "drum_send" })
            set (id, 0.0f);
        set ("engine_mode", 1.0f);
        host->render (48000);
        padsOwned = std::make_unique<DrumPads> (p->keyboardState);
        padsOwned->setBounds (0, 0, 700, 60);
    }

    void TearDown() override
    {
        padsOwned.reset();
        ProcessorPageTest::TearDown();
    }

    // Presses the kick at a height, renders a fifth of a second and releases it; returns the
    // velocity byte of the hit and the RMS of the output.
    std::pair<int, double> kickAt (float y)
    {
        pads().mouseDown (PageRig::mouseAt (pads(), { 50.0f, y }));
        constexpr int length = 9600;
        juce::AudioBuffer<float> out (2, length);
        const auto& first = host->renderBlock();
        const auto hits = hitsOf (*p);
        EXPECT_EQ (hits.size(), 1u);
        const int blockSize = first.getNumSamples();
        out.copyFrom (0, 0, first, 0, 0, blockSize);
        out.copyFrom (0, blockSize, host->render (length - blockSize), 0, 0, length - blockSize);
        pads().mouseUp (PageRig::mouseAt (pads(), { 50.0f, y }));
        host->render (48000);   // the kick dies away
        return { hits.empty() ? -1 : hits[0].second, AudioMeasure::rms (out, 0) };
    }

    std::unique_ptr<DrumPads> padsOwned;
    DrumPads& pads() { return *padsOwned; }
};

TEST_F (PadsOnTheProcessor, PadsSoundTheKitAtTheClickedVelocity)
{
    const auto [topByte, topRms] = kickAt (0.0f);
    const auto [lowByte, lowRms] = kickAt (57.0f);   // velocity 0.35 + 0.65 x 0.05 = 0.3825

    EXPECT_EQ (topByte, 127);
    EXPECT_EQ (lowByte, juce::roundToInt (0.3825f * 127.0f));
    ASSERT_GT (topRms, 1e-3);
    // The kit is linear in velocity: the quieter hit is quieter by the velocity ratio.
    EXPECT_NEAR (lowRms / topRms, lowByte / 127.0, 0.05) << topRms << " " << lowRms;
}

TEST_F (PadsOnTheProcessor, HidingThePadsEndsTheHeldKeys)
{
    pads().setVisible (true);
    pads().press (0, { 250.0f, 5.0f });
    pads().press (1, { 650.0f, 5.0f });
    host->renderBlock();
    ASSERT_TRUE (p->keyboardState.isNoteOn (10, 38));
    pads().setVisible (false);
    EXPECT_FALSE (p->keyboardState.isNoteOn (10, 38) || p->keyboardState.isNoteOn (10, 46));

    // The releases reach the audio thread as note-offs, which play nothing.
    host->renderBlock();
    EXPECT_TRUE (hitsOf (*p).empty());
}
