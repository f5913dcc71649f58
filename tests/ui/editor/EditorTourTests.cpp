// The guided tour in the editor: each host callback reaches the instrument as the tour expects,
// a whole tour with every step done puts the place, moment, masks, influence and reverb back,
// the editor's destructor stops a running tour, and a quit during the tour saves the state as it
// was before the tour.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/editor/EditorFixture.h"

#include "sky/AstroMapping.h"
#include "ui/world/DateSeek.h"

#include <map>

namespace
{
using R = juce::Rectangle<int>;

// Counts changes of the state tree's properties.
struct PropertyCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};

// 1987-03-05 09:05 UTC and 2031-07-20 18:30 UTC.
constexpr std::int64_t chosenMoment = 541933500000;
constexpr std::int64_t otherMoment = 1942338600000;

class EditorTourTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The sky engine keeps still: only the message thread moves the sky here.
        processor->astroEngine.stopThread (4000);
    }

    // Settings away from everything the tour sets, at a chosen moment in Vienna.
    void setUpAwayFromTheTour()
    {
        setParam ("astro_influence", 1.4f);
        setParam ("rev_mode", 0.0f);
        processor->setSkyFeedMask (29);
        processor->setSkyLockMask (5);
        auto& engine = processor->astroEngine;
        engine.setLocation (48.2, 16.37, "Vienna", false);
        engine.setSkyTime (chosenMoment);
    }

    // The place, moment, masks, influence and reverb are those of setUpAwayFromTheTour.
    void expectAwayFromTheTour()
    {
        const auto sky = processor->astroEngine.getDisplayState();
        EXPECT_DOUBLE_EQ (sky.latitude, 48.2);
        EXPECT_DOUBLE_EQ (sky.longitude, 16.37);
        EXPECT_EQ (sky.locationName, "Vienna");
        EXPECT_EQ (sky.skyTimeUtcMs, chosenMoment);
        EXPECT_EQ (processor->skyFeedMask.load(), 29);
        EXPECT_EQ (processor->skyLockMask.load(), 5);
        EXPECT_FLOAT_EQ (param ("astro_influence"), 1.4f);
        EXPECT_EQ (param ("rev_mode"), 0.0f);
    }
};
} // namespace

TEST_F (EditorTourTest, EveryHostCallbackReachesTheInstrument)
{
    auto& e = build();
    auto& host = e.tour->host;
    EXPECT_TRUE (host.leaveOrreryView && host.initPatch && host.sampleNow && host.showPage && host.setLocation && host.setSkyTime && host.getSkyTime && host.getSkyState
                 && host.isSkyAtPresent && host.setFeedMask && host.getFeedMask && host.setLockMask
                 && host.getLockMask && host.setInfluence && host.getInfluence && host.setReverbMode
                 && host.getReverbMode && host.isInstrumentSounding && host.accentWorld && host.boundsOf
                 && host.cardBounds && host.showStatus);

    // Leaving the orrery: once it does, with the grid on it writes nothing.
    ASSERT_TRUE (e.orreryMode);
    host.leaveOrreryView();
    EXPECT_FALSE (e.orreryMode);
    EXPECT_FALSE ((bool) state().getProperty ("orreryView"));
    PropertyCounter counter;
    state().addListener (&counter);
    host.leaveOrreryView();
    state().removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);

    host.showPage (3);
    EXPECT_EQ (e.currentPage, 3);
    EXPECT_TRUE (e.matrixPanel.isVisible());

    // A place from the tour keeps the moment and asks for no sample.
    auto& engine = processor->astroEngine;
    engine.setSkyTime (chosenMoment);
    engine.atPresent = true;   // a sample would follow a relocation now, if one were asked for
    host.setLocation (0.0, 30.0, "the equator at noon");
    EXPECT_FALSE (engine.resampleRequested.load());
    auto sky = host.getSkyState();
    EXPECT_EQ (sky.latitude, 0.0);
    EXPECT_EQ (sky.longitude, 30.0);
    EXPECT_EQ (sky.locationName, "the equator at noon");
    EXPECT_EQ (host.getSkyTime(), chosenMoment);
    host.showStatus ("tour: noon on the equator");
    EXPECT_EQ (e.astroPanel.statusLabel.getText(), "tour: noon on the equator");

    host.setSkyTime (otherMoment);
    EXPECT_EQ (host.getSkyTime(), otherMoment);
    EXPECT_FALSE (host.isSkyAtPresent());
    host.sampleNow();
    EXPECT_TRUE (host.isSkyAtPresent());
    EXPECT_TRUE (engine.resampleRequested.load());

    host.setFeedMask (17);
    EXPECT_EQ (processor->skyFeedMask.load(), 17);
    EXPECT_EQ (host.getFeedMask(), 17);
    host.setLockMask (256);
    EXPECT_EQ (processor->skyLockMask.load(), 256);
    EXPECT_EQ (host.getLockMask(), 256);

    host.setInfluence (2.0f);
    EXPECT_FLOAT_EQ (param ("astro_influence"), 2.0f);
    EXPECT_FLOAT_EQ (host.getInfluence(), 2.0f);
    host.setReverbMode (1);
    auto* reverb = dynamic_cast<juce::AudioParameterChoice*> (processor->apvts.getParameter ("rev_mode"));
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->getCurrentChoiceName(), "Cavity");
    EXPECT_EQ (host.getReverbMode(), 1);

    // INIT through the tour is the INIT button's own action, when it has one.
    int inits = 0;
    e.initButton.onClick = [&inits] { ++inits; };
    host.initPatch();
    EXPECT_EQ (inits, 1);
    e.initButton.onClick = nullptr;
    host.initPatch();
    EXPECT_EQ (inits, 1);

    EXPECT_EQ (host.cardBounds(), R (14, 606, 452, 268));
}

TEST_F (EditorTourTest, SoundingAccentsAndTargets)
{
    auto& e = build();
    auto& host = e.tour->host;

    // A held key counts even while the output is silent; a tail counts above 0.03.
    EXPECT_FALSE (host.isInstrumentSounding());
    processor->keyboardState.noteOn (3, 60, 0.8f);
    EXPECT_TRUE (host.isInstrumentSounding());
    processor->keyboardState.noteOff (3, 60, 0.0f);
    processor->outputPeak[1] = 0.05f;
    EXPECT_TRUE (host.isInstrumentSounding());
    processor->outputPeak[1] = 0.02f;
    EXPECT_FALSE (host.isInstrumentSounding());

    // Accents are only raised.
    processor->worldAccents[1] = 0.9f;
    host.accentWorld (0.3f, 0.85f, 0.0f);
    EXPECT_FLOAT_EQ (processor->worldAccents[0].load(), 0.3f);
    EXPECT_FLOAT_EQ (processor->worldAccents[1].load(), 0.9f);
    EXPECT_FLOAT_EQ (processor->worldAccents[2].load(), 0.0f);

    // Targets in canvas coordinates, the grid view laid out.
    e.setOrreryView (false);
    const auto panel = e.astroPanel.getPosition();
    auto locks = e.astroPanel.locksLabel.getBounds().getUnion (e.astroPanel.lockAllButton.getBounds());
    for (auto& button : e.astroPanel.lockButtons)
        locks = locks.getUnion (button->getBounds());
    EXPECT_EQ (e.astroPanel.lockButtons.size(), 10u);
    EXPECT_EQ (host.boundsOf ("locks"), locks + panel);
    EXPECT_EQ (host.boundsOf ("map"), e.mapStrip.getBounds());
    EXPECT_EQ (host.boundsOf ("keyboard"), e.keyboard.getBounds());
    EXPECT_EQ (host.boundsOf ("wheel"), e.astroPanel.wheel.getBounds() + panel);
    EXPECT_EQ (host.boundsOf ("influence"),
               e.astroPanel.influenceLabel.getBounds().getUnion (e.astroPanel.influenceSlider.getBounds()) + panel);
    EXPECT_EQ (host.boundsOf ("readout"), e.astroPanel.readoutLabel.getBounds() + panel);
    auto feeds = e.astroPanel.feedsLabel.getBounds();
    for (auto& button : e.astroPanel.feedButtons)
        feeds = feeds.getUnion (button->getBounds());
    EXPECT_EQ (host.boundsOf ("feeds"), feeds + panel);
    for (const auto* name : { "wheel", "feeds", "locks", "influence" })
        EXPECT_TRUE (R (0, 0, 1300, 960).contains (host.boundsOf (name))) << name;
    EXPECT_EQ (host.boundsOf ("plate"), R());
    EXPECT_EQ (host.boundsOf ("Map"), R());
}

TEST_F (EditorTourTest, AWholeTourWithEveryStepDonePutsEverythingBack)
{
    setUpAwayFromTheTour();
    auto& e = build();
    auto& tour = *e.tour;

    tour.start();
    ASSERT_TRUE (tour.isRunning);
    EXPECT_FALSE (e.orreryMode);
    EXPECT_EQ (tour.getBounds(), R (0, 0, 1300, 960));
    EXPECT_EQ (e.backdrop.getIndexOfChildComponent (&tour), e.backdrop.getNumChildComponents() - 1);
    EXPECT_EQ (tour.card.getBounds(), R (14, 606, 452, 268));

    // The listener holds a chord throughout; each step's own action is done as a listener would.
    processor->keyboardState.noteOn (1, 60, 0.8f);
    processor->keyboardState.noteOn (1, 64, 0.8f);
    auto& engine = processor->astroEngine;
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        ASSERT_EQ (tour.currentStep, n - 1);
        if (n == 6)
        {
            // A click on the map.
            tour.advance();
            EXPECT_FALSE (tour.card.done);
            e.mapStrip.pickLocation ({ e.mapStrip.getWidth() * 0.2f, e.mapStrip.getHeight() * 0.3f }, true);
        }
        if (n == 12)
        {
            // The sky scrubbed a day on.
            tour.advance();
            EXPECT_FALSE (tour.card.done);
            engine.setSkyTime (engine.getDisplayState().skyTimeUtcMs + 86400000);
        }
        if (n >= 13 && n <= 15)
        {
            tour.advance();
            EXPECT_FALSE (tour.card.done);
            tour.stepStartSeconds -= 13.0;
        }
        tour.advance();
        EXPECT_TRUE (tour.card.done);

        if (n == 2)
        {
            EXPECT_EQ (processor->skyFeedMask.load(), 31);
            EXPECT_EQ (param ("rev_mode"), 1.0f);
        }
        if (n == 9)
        {
            EXPECT_NE (engine.getDisplayState().skyTimeUtcMs, chosenMoment);
        }
        tour.card.nextButton.onClick();
    }
    processor->keyboardState.allNotesOff (1);

    EXPECT_FALSE (tour.isRunning);
    EXPECT_FALSE (tour.isVisible());
    expectAwayFromTheTour();
    EXPECT_EQ (e.astroPanel.statusLabel.getText(), "tour over - the world is yours");
}

TEST_F (EditorTourTest, AfterTheTourOneUndoBringsBackTheSoundAndLive)
{
    // The player's sound, with Live off, and no history before the tour.
    setUpAwayFromTheTour();
    setParam ("filt_cutoff", 300.0f);
    setParam ("astro_live", 0.0f);
    auto& e = build();
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();

    // The whole tour with the editor's undo grouping ticking between the beats: the INIT, the
    // influence sweep, a drag on the wheel (which switches Live off again after the INIT turned
    // it on), and FINISH with its restore. The tree takes the parameter values on every beat.
    auto& tour = *e.tour;
    tour.start();
    const auto beat = [&]
    {
        tour.advance();
        e.timerCallback();
        processor->apvts.copyState();
    };
    for (int n = 1; n <= 16; ++n)
    {
        beat();
        if (n == 12)
            DateSeek::scrub (processor->astroEngine, *processor->apvts.getParameter ("astro_live"), 1.0);
        for (double t = 0.0; n >= 13 && n <= 15 && t < 13.0; t += 0.4)
        {
            tour.stepStartSeconds = Tour::nowSeconds() - t;
            beat();
        }
        tour.card.nextButton.onClick();
        beat();
    }
    ASSERT_FALSE (tour.isRunning);
    EXPECT_FLOAT_EQ (param ("astro_influence"), 1.4f);
    EXPECT_NE (param ("filt_cutoff"), 300.0f);

    // One Ctrl-Z: the sound and Live of before the tour, and nothing further to undo.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_NEAR (param ("filt_cutoff"), 300.0f, 0.5f);
    EXPECT_EQ (param ("astro_live"), 0.0f);
    EXPECT_FLOAT_EQ (param ("astro_influence"), 1.4f);
    EXPECT_EQ (param ("rev_mode"), 0.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (EditorTourTest, ClosingTheEditorStopsTheTour)
{
    setUpAwayFromTheTour();
    auto& e = build();
    e.tour->start();
    e.tour->goTo (2);
    e.tour->goTo (9);
    ASSERT_NE (processor->astroEngine.getDisplayState().locationName, "Vienna");

    editor.reset();
    expectAwayFromTheTour();
}

TEST_F (EditorTourTest, AQuitDuringTheTourSavesTheStateAsItWasBefore)
{
    setUpAwayFromTheTour();
    // The sky followed the present: the saved moment goes back at once, no sample is awaited.
    processor->astroEngine.atPresent = true;
    auto& e = build();
    e.tour->start();
    e.tour->goTo (1);
    e.tour->goTo (6);
    e.tour->goTo (10);

    e.stopTourBeforeQuit();
    EXPECT_FALSE (e.tour->isRunning);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("latitude"), 48.2);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("longitude"), 16.37);
    EXPECT_EQ (xml->getStringAttribute ("locationName"), "Vienna");
    EXPECT_EQ (xml->getIntAttribute ("skyFeedMask"), 29);
    EXPECT_EQ (xml->getIntAttribute ("skyLockMask"), 5);
    const auto snapshot = AstroState::fromJson (xml->getStringAttribute ("astroSnapshotJson"));
    EXPECT_EQ (snapshot.skyTimeUtcMs, chosenMoment);
    EXPECT_DOUBLE_EQ (snapshot.latitude, 48.2);

    std::map<juce::String, double> params;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    EXPECT_FLOAT_EQ ((float) params["astro_influence"], 1.4f);
    EXPECT_EQ (params["rev_mode"], 0.0);
}

TEST_F (EditorTourTest, TheCardAndSpotlightByDayAndByNight)
{
    for (const bool night : { false, true })
    {
        state().setProperty ("nightTheme", night, nullptr);
        auto& e = build();
        const auto& ink = night ? MorvanelLookAndFeel::night() : MorvanelLookAndFeel::day();
        e.tour->start();
        for (const int step : { 2, 12 })   // the map with a filter bar; the feeds with three bars
        {
            e.tour->goTo (step);
            e.astroPanel.refreshSky();
            const auto image = ImageProbe::render (e.backdrop);
            const juce::String name = juce::String ("tour-render-") + (night ? "night" : "day") + "-step" + juce::String (step + 1);
            EXPECT_NE (ImageProbe::saveArtifact (image, name), juce::File());

            // The card's paper, its text in ink and the spotlight around the target in accent.
            const auto card = e.tour->card.getBounds();
            EXPECT_TRUE (ImageProbe::near (image.getPixelAt (card.getX() + 8, card.getBottom() - 60), ink.paper, 6)) << name;
            EXPECT_GT (ImageProbe::countAway (image, e.tour->card.titleLabel.getBounds() + card.getPosition(), ink.paper, 60), 40) << name;
            // The leader's dot: the card's point nearest the target's centre, brought onto the ring
            // 5 px outside the target.
            const auto target = e.tour->host.boundsOf (e.tour->steps[(size_t) step].focus).toFloat();
            const auto spot = target.expanded (5.0f);
            const auto c = target.getCentre();
            const auto p = juce::Point<float> (juce::jlimit ((float) card.getX(), (float) card.getRight(), c.x),
                                               juce::jlimit ((float) card.getY(), (float) card.getBottom(), c.y));
            const auto q = juce::Point<float> (juce::jlimit (spot.getX(), spot.getRight(), p.x),
                                               juce::jlimit (spot.getY(), spot.getBottom(), p.y)).toInt();
            EXPECT_LT (ImageProbe::closestTo (image, { q.x - 1, q.y - 1, 3, 3 }, ink.accent), 30) << name;
        }
        e.tour->stop();
        editor.reset();
    }
}
