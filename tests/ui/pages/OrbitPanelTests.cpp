// The orbit page on a headless processor: what it reads of the parameters and the sky, its texts
// and layout, the level gestures, SOUND THE ORBIT, and the poll that follows a new sky and moves
// the dots while the instrument sounds.

#include "tests/ui/pages/PageRig.h"
#include "tests/ui/pages/ProcessorPageTest.h"

#include "params/ParamIDs.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/OrbitPanel.h"

#include <gtest/gtest.h>

using Box = juce::Rectangle<int>;

namespace
{
// Counts the change gestures a parameter receives.
struct GestureCount final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};
} // namespace

class Orbit_ : public ProcessorPageTest
{
protected:
    void SetUp() override
    {
        ProcessorPageTest::SetUp();
        panel = std::make_unique<OrbitPanel> (*p);
        stage.show (*panel, { 8, 78, 718, 670 });
        panel->advance();
    }

    void TearDown() override
    {
        panel.reset();
        ProcessorPageTest::TearDown();
    }

    // A level set, and seen by the page's poll.
    void level (int body, float value)
    {
        set (ParamIDs::orbitLevelID (body), value);
        panel->advance();
    }

    PageRig::Stage stage;
    std::unique_ptr<OrbitPanel> panel;
};

TEST_F (Orbit_, ReadsItsParametersAndWhetherAnOscillatorPlaysTheOrbit)
{
    EXPECT_EQ (panel->getComponentID(), "orbit-panel");
    EXPECT_EQ (panel->findChildWithID ("orbit-engage"), &panel->engageButton);
    EXPECT_EQ (panel->engageButton.getButtonText(), "SOUND THE ORBIT");

    set ("orbit_tonic", 4.0f);
    set ("orbit_frame", 0.25f);
    set ("orbit_law", 3.5f);
    set ("orbit_fold", 1.0f);
    set ("orbit_sky", 0.6f);
    set (ParamIDs::orbitLevelID (8), 0.3f);
    auto params = panel->readParams();
    EXPECT_EQ (params.tonic, 4);
    EXPECT_FLOAT_EQ (params.frame, 0.25f);
    EXPECT_FLOAT_EQ (params.law, 3.5f);
    EXPECT_TRUE (params.fold);
    EXPECT_FLOAT_EQ (params.sky, 0.6f);
    EXPECT_FLOAT_EQ (params.level[8], 0.3f);
    EXPECT_FLOAT_EQ (params.level[0], 1.0f);

    // With the SKY feed group off the sky weighs nothing.
    p->setSkyFeedMask (31 & ~2);
    EXPECT_FLOAT_EQ (panel->readParams().sky, 0.0f);

    // The default waves are Sky; either oscillator on Orbit sounds it.
    EXPECT_FALSE (panel->isSounding());
    set (ParamIDs::oscID (1, "wave"), 5.0f);
    EXPECT_TRUE (panel->isSounding());
}

TEST_F (Orbit_, SoundTheOrbitSetsTheSynthUpAndTheButtonGoes)
{
    panel->advance();
    ASSERT_TRUE (panel->engageButton.isVisible());
    panel->engageButton.triggerClick();
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ ((int) raw (ParamIDs::oscID (0, "wave")), 5);
    EXPECT_FLOAT_EQ (raw (ParamIDs::oscID (1, "level")), 0.0f);
    EXPECT_FLOAT_EQ (raw ("uni_voices"), 1.0f);
    panel->advance();
    EXPECT_FALSE (panel->engageButton.isVisible());

    // Oscillator 2 already on the Orbit wave keeps its level.
    set (ParamIDs::oscID (0, "wave"), 0.0f);
    set (ParamIDs::oscID (1, "wave"), 5.0f);
    set (ParamIDs::oscID (1, "level"), 0.4f);
    panel->soundTheOrbit();
    EXPECT_FLOAT_EQ (raw (ParamIDs::oscID (1, "level")), 0.4f);
    EXPECT_EQ ((int) raw (ParamIDs::oscID (0, "wave")), 5);
}

TEST_F (Orbit_, LayoutAndRowGeometry)
{
    // 718 x 670: the figure and rows band is 445 high (62 % of the width).
    EXPECT_EQ (panel->figureArea, Box (0, 0, 445, 445));
    EXPECT_EQ (panel->rowsArea, Box (451, 0, 267, 445));
    EXPECT_EQ (panel->linesArea, Box (0, 451, 718, 219));
    EXPECT_EQ (panel->engageButton.getBounds(), Box (582, 415, 128, 22));
    EXPECT_EQ (panel->rowHeight(), 42);
    EXPECT_EQ (panel->rowTop (2), 30 + 84);
    EXPECT_EQ (panel->barX(), 527);
    EXPECT_EQ (panel->barWidth(), 69);
    EXPECT_EQ (panel->barY (0), 30 + 21 - 4);

    const struct { int x, y, row; } points[] {
        { 461, 31, 0 }, { 461, 29, -1 }, { 470, 407, 8 }, { 470, 408, -1 }, { 470, 100, 1 },
        { 470, 114, 2 }, { 707, 50, 0 }, { 708, 50, -1 }, { 460, 50, -1 },
    };
    for (const auto& q : points)
        EXPECT_EQ (panel->rowAt ({ q.x, q.y }), q.row) << q.x << ", " << q.y;

    // The level zone starts 6 px left of the bar (level 0 there) and ends 116 px from the right.
    EXPECT_TRUE (panel->inLevelZone (0, { 521, 51 }));
    EXPECT_FALSE (panel->inLevelZone (0, { 520, 51 }));
    EXPECT_FALSE (panel->inLevelZone (0, { 602, 51 }));
    EXPECT_FALSE (panel->inLevelZone (0, { 530, 51 - 13 }));
    EXPECT_FLOAT_EQ (panel->levelAt (521), 0.0f);
    EXPECT_FLOAT_EQ (panel->levelAt (527 + 23), 23.0f / 69.0f);
    EXPECT_FLOAT_EQ (panel->levelAt (900), 1.0f);

    panel->setSize (20, 20);   // tiny: every area clamps, paint still runs
    EXPECT_GT (stage.shoot (*panel).getWidth(), 0);
}

TEST_F (Orbit_, LevelBarsAreDraggedAndRowsSelectedAndSilenced)
{
    auto* mars = panel->levelParam (4);
    ASSERT_NE (mars, nullptr);
    GestureCount gestures;
    mars->addListener (&gestures);

    const int y = panel->rowTop (4) + 21;
    panel->mouseDown (PageRig::mouseAt (*panel, { 527.0f + 46.0f, (float) y }));
    EXPECT_NEAR (raw ("orbit_lvl4"), 46.0f / 69.0f, 1e-5f);
    EXPECT_EQ (panel->selectedRow, 3);   // a press on the bar selects nothing

    // The drag goes on from x alone, wherever the pointer goes; release ends the gesture.
    panel->mouseDrag (PageRig::mouseAt (*panel, { 10.0f, 600.0f }, 1, true));
    EXPECT_FLOAT_EQ (raw ("orbit_lvl4"), 0.0f);
    panel->mouseDrag (PageRig::mouseAt (*panel, { 700.0f, 5.0f }, 1, true));
    EXPECT_FLOAT_EQ (raw ("orbit_lvl4"), 1.0f);
    panel->mouseUp (PageRig::mouseAt (*panel, { 700.0f, 5.0f }));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (panel->dragRow, -1);

    // Just left of the bar is level 0.
    panel->mouseDown (PageRig::mouseAt (*panel, { 523.0f, (float) y }));
    panel->mouseUp (PageRig::mouseAt (*panel, { 523.0f, (float) y }));
    EXPECT_FLOAT_EQ (raw ("orbit_lvl4"), 0.0f);

    // A click on a glyph or name selects that body.
    panel->mouseDown (PageRig::mouseAt (*panel, { 480.0f, (float) panel->rowTop (1) + 10.0f }));
    panel->mouseUp (PageRig::mouseAt (*panel, { 480.0f, (float) panel->rowTop (1) + 10.0f }));
    EXPECT_EQ (panel->selectedRow, 1);

    // Twice on a row: a silent body comes back at 1, a sounding one is silenced.
    level (4, 0.0005f);
    panel->mouseDoubleClick (PageRig::mouseAt (*panel, { 470.0f, (float) y }, 2));
    EXPECT_FLOAT_EQ (raw ("orbit_lvl4"), 1.0f);
    level (4, 0.3f);
    panel->mouseDoubleClick (PageRig::mouseAt (*panel, { 470.0f, (float) y }, 2));
    EXPECT_FLOAT_EQ (raw ("orbit_lvl4"), 0.0f);
    mars->removeListener (&gestures);
}

TEST_F (Orbit_, TextsOfTheFigureAndTheRows)
{
    const struct { float frame; const char* start; } frames[] {
        { 0.99f, "from a frame turning 99% with the Sun" }, { 0.995f, "from the Sun's frame" },
        { 0.005f, "against the stars" }, { 0.125f, "from a frame turning 12% with the Sun" },   // half to even
    };
    for (const auto& f : frames)
    {
        set ("orbit_frame", f.frame);
        panel->advance();
        EXPECT_TRUE (panel->figureCaption().startsWith (juce::String (f.start) + "  -  by its size")) << f.frame;
    }

    EXPECT_EQ (OrbitPanel::lawName (2.5f), "size");
    EXPECT_EQ (OrbitPanel::lawName (3.5f), "tide");
    EXPECT_EQ (OrbitPanel::lawName (-1.0f), "place");
    EXPECT_EQ (OrbitPanel::lawName (9.0f), "tide");
    EXPECT_EQ (OrbitPanel::lawName (std::nanf ("")), "place");

    // The selected body's span of years.
    set ("orbit_frame", 1.0f);
    panel->advance();
    panel->rebuild();
    const struct { int body; const char* ending; } spans[] {
        { 1, "Moon, 0.40 years" }, { 2, "Mercury, 1.59 years" }, { 3, "Venus, 8.0 years" }, { 4, "Mars, 10.7 years" },
    };
    for (const auto& s : spans)
    {
        panel->selectedRow = s.body;
        EXPECT_TRUE (panel->figureCaption().endsWith (s.ending)) << panel->figureCaption();
    }
    EXPECT_EQ (panel->magnitudeText (0), "-26.7");
    EXPECT_EQ (panel->magnitudeText (3), juce::String (panel->detail.magnitude[3], 1));

    // Tonic Venus in the Sun's frame: the Sun stands still; the others against Venus's line.
    set ("orbit_tonic", 3.0f);
    panel->advance();
    panel->rebuild();
    EXPECT_EQ (panel->lineText (0), "stands still");
    EXPECT_EQ (panel->lineText (3), "the note");
    EXPECT_EQ (panel->lineText (4), "-501 ct");
    EXPECT_EQ (panel->lineText (5), "+660 ct");
    EXPECT_EQ (panel->lineText (1), "+5167 ct");

    // With the brightest body as the tonic and only the Sun sounding against the stars, the note
    // is the year; the caption shows only while the orbit sounds.
    set ("orbit_tonic", 9.0f);
    set ("orbit_frame", 0.0f);
    for (int b = 1; b < 9; ++b)
        set (ParamIDs::orbitLevelID (b), 0.0f);
    panel->advance();
    panel->rebuild();
    EXPECT_TRUE (panel->rowsCaption().isEmpty());
    set (ParamIDs::oscID (0, "wave"), 5.0f);
    panel->advance();
    panel->rebuild();
    EXPECT_EQ (panel->tonicBody, 0);
    EXPECT_EQ (panel->rowsCaption(), "tonight the note is the year");
    set ("orbit_tonic", 2.0f);
    panel->advance();
    EXPECT_EQ (panel->rowsCaption(), "drag a level; twice on a row silences it");

    // A frame that is not a number (a host may send one) reads as a dash, and the page draws.
    p->apvts.getParameter ("orbit_frame")->setValueNotifyingHost (std::nanf (""));
    panel->advance();
    EXPECT_TRUE (panel->figureCaption().startsWith (juce::String::fromUTF8 ("from a frame turning \xe2\x80\x94%")))
        << panel->figureCaption();
    EXPECT_EQ (panel->lineText (4), juce::String::fromUTF8 ("\xe2\x80\x94 ct"));
    EXPECT_GT (stage.shoot (*panel).getWidth(), 0);
}

TEST_F (Orbit_, TheRebuildKeepsTheLevelsPowerAndDrawsOnlySoundingBodies)
{
    // A sky weight light enough that no level reaches the cap of 1.6 at this moment.
    set ("orbit_sky", 0.3f);
    panel->advance();
    panel->rebuild();
    double shown = 0.0, plain = 0.0;
    for (int i = 0; i < 9; ++i)
    {
        if (panel->bodyGain[i] > 0.0f)
        {
            shown += panel->shownLevel[i] * panel->shownLevel[i];
            plain += panel->params.level[i] * panel->params.level[i];
            EXPECT_FALSE (panel->figurePaths[i].isEmpty()) << i;
        }
        else
        {
            EXPECT_TRUE (panel->figurePaths[i].isEmpty()) << i;
            EXPECT_EQ (panel->figureSpan[i], 0.0) << i;
        }
    }
    EXPECT_EQ (panel->bodyGain[0], 0.0f);   // in the Sun's frame the Sun stands still
    EXPECT_NEAR (shown, plain, 1e-3 * plain);

    // A silenced body: no curve or dot in the figure. Compare the figure with and without Mars.
    panel->selectedRow = 3;
    const auto with = stage.shoot (*panel);
    level (4, 0.0f);
    const auto without = stage.shoot (*panel);
    EXPECT_GT (ImageProbe::differingPixels (with.getClippedImage (panel->figureArea),
                                            without.getClippedImage (panel->figureArea)), 50);
}

TEST_F (Orbit_, FollowsTheSkyAndMovesTheDotsWhileItSounds)
{
    panel->rebuild();
    const auto before = panel->sky;
    const auto figureBefore = stage.shoot (*panel).getClippedImage (panel->figureArea);

    // A new moment: the poll takes the new sky at once and the bodies stand elsewhere.
    panel->orbitTime = 0.3;
    p->astroEngine.setSkyTime (september2024);
    panel->advance();
    EXPECT_EQ (panel->orbitTime, 0.0);
    EXPECT_TRUE (panel->needsRebuild);
    EXPECT_GT (std::abs (panel->sky.phase[0] - before.phase[0]), 0.4f);   // half a year on
    const auto figureAfter = stage.shoot (*panel).getClippedImage (panel->figureArea);
    EXPECT_GT (ImageProbe::differingPixels (figureBefore, figureAfter), 100);

    // Silent: the dots stand. Sounding at full level: a quarter of a year per second; the meter
    // falls back slowly when the sound stops.
    for (int i = 0; i < 20; ++i)
        panel->advance();
    EXPECT_EQ (panel->orbitTime, 0.0);

    set (ParamIDs::oscID (0, "wave"), 5.0f);
    p->outputPeak[0].store (0.5f);
    for (int i = 0; i < 20; ++i)   // a second of polls
        panel->advance();
    EXPECT_NEAR (panel->meter, 1.0f, 1e-3f);
    EXPECT_GT (panel->orbitTime, 0.2);
    EXPECT_LT (panel->orbitTime, 0.25);

    p->outputPeak[0].store (0.0f);
    panel->advance();
    EXPECT_NEAR (panel->meter, 0.92f, 0.01f);
    const double t = panel->orbitTime;
    for (int i = 0; i < 100; ++i)
        panel->advance();
    EXPECT_LT (panel->meter, 0.01f);
    const double stopped = panel->orbitTime;
    panel->advance();
    EXPECT_EQ (panel->orbitTime, stopped);
    EXPECT_GT (stopped, t);
}
