// The tour's machinery over a fake host: starting saves and stopping restores in order, the
// TOUR toggle, BACK / NEXT / FINISH / x, the step clock and its done tick, the optional host
// callbacks, the card's layout and drawing, and the spotlight with its leader line.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/tour/FakeTourHost.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Lf = MorvanelLookAndFeel;

class TourTest : public ::testing::Test
{
protected:
    void SetUp() override { tour = std::make_unique<Tour> (fake.host()); }
    void TearDown() override
    {
        tour.reset();
        Lf::setNight (false);
    }

    // A tour started on a sky at a chosen moment with settings away from the tour's own.
    void startAwayFromTheTour()
    {
        fake.feedMask = 5;
        fake.lockMask = 3;
        fake.influence = 1.6f;
        fake.reverbMode = 0;
        tour->start();
    }

    FakeTourHost fake;
    std::unique_ptr<Tour> tour;
};

const char* const restoreOrder[] { "setFeedMask 5", "setLockMask 3", "setInfluence 1.60", "setReverbMode 0",
                                   "setLocation Vienna" };
} // namespace

TEST_F (TourTest, IsBuiltIdleAndHiddenWithSixteenStepsAndLetsClicksThrough)
{
    EXPECT_EQ (tour->steps.size(), 16u);
    EXPECT_EQ (tour->currentStep, -1);
    EXPECT_FALSE (tour->isRunning);
    EXPECT_FALSE (tour->isVisible());
    EXPECT_FALSE (tour->card.isVisible());
    EXPECT_FALSE (tour->isOpaque());
    bool self = true, children = false;
    tour->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_TRUE (fake.log.empty());

    // Stopping an idle tour touches nothing.
    tour->stop();
    tour->stopBeforeQuit();
    EXPECT_TRUE (fake.log.empty());
    EXPECT_TRUE (fake.statuses.empty());
}

TEST_F (TourTest, StartSavesShowsTheFirstStepAndStopRestoresInOrder)
{
    startAwayFromTheTour();
    EXPECT_TRUE (tour->isRunning);
    EXPECT_TRUE (tour->isVisible());
    EXPECT_TRUE (tour->card.isVisible());
    EXPECT_TRUE (tour->isTimerRunning());
    EXPECT_EQ (tour->getTimerInterval(), 100);
    EXPECT_EQ (tour->currentStep, 0);
    EXPECT_EQ (tour->card.getBounds(), juce::Rectangle<int> (14, 606, 452, 268));
    EXPECT_EQ (fake.log, std::vector<std::string> { "leaveOrreryView" });

    EXPECT_EQ (tour->card.stepLabel.getText(), juce::String::fromUTF8 ("tour \xc2\xb7 step 1 of 16"));
    EXPECT_EQ (tour->card.titleLabel.getText(), "Welcome to the tour");
    EXPECT_EQ (tour->card.promptLabel.getText(), "Press NEXT to begin. Escape leaves at any time.");
    EXPECT_FALSE (tour->card.backButton.isEnabled());
    EXPECT_EQ (tour->card.nextButton.getButtonText(), "NEXT");

    // The steps move the place, the moment and the settings.
    tour->goTo (1);
    tour->goTo (2);
    tour->goTo (8);
    ASSERT_NE (fake.sky.skyTimeUtcMs, FakeTourHost::startTime);
    ASSERT_EQ (fake.feedMask, 31);

    const auto before = fake.log.size();
    tour->stop();
    const auto restore = fake.logSince (before);
    ASSERT_EQ (restore.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (restore[i], restoreOrder[i]);
    EXPECT_EQ (restore[5], "setSkyTime " + std::to_string (FakeTourHost::startTime));
    EXPECT_EQ (fake.statuses.back(), "tour over - the world is yours");
    EXPECT_DOUBLE_EQ (fake.sky.latitude, 48.2);
    EXPECT_DOUBLE_EQ (fake.sky.longitude, 16.37);

    EXPECT_FALSE (tour->isRunning);
    EXPECT_FALSE (tour->isVisible());
    EXPECT_FALSE (tour->card.isVisible());
    EXPECT_FALSE (tour->isTimerRunning());
    EXPECT_EQ (tour->currentStep, -1);
}

TEST_F (TourTest, ASkyAtThePresentIsSampledAfreshUnlessTheAppIsQuitting)
{
    fake.atPresent = true;
    startAwayFromTheTour();
    tour->goTo (9);
    auto before = fake.log.size();
    tour->stop();
    auto restore = fake.logSince (before);
    ASSERT_EQ (restore.size(), 6u);
    EXPECT_EQ (restore[5], "sampleNow");

    // Before a quit the state is saved at once: the old moment goes back instead.
    fake.atPresent = true;
    fake.sky.skyTimeUtcMs = FakeTourHost::startTime;
    startAwayFromTheTour();
    tour->goTo (9);
    before = fake.log.size();
    tour->stopBeforeQuit();
    restore = fake.logSince (before);
    ASSERT_EQ (restore.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (restore[i], restoreOrder[i]);
    EXPECT_EQ (restore[5], "setSkyTime " + std::to_string (FakeTourHost::startTime));
    EXPECT_FALSE (tour->isRunning);
}

TEST_F (TourTest, TheButtonsStepStopAndToggle)
{
    startAwayFromTheTour();
    auto& card = tour->card;

    // BACK on the first step is disabled; NEXT walks to the last step, which reads FINISH.
    EXPECT_FALSE (card.backButton.isEnabled());
    for (int i = 1; i < 16; ++i)
        card.nextButton.onClick();
    EXPECT_EQ (tour->currentStep, 15);
    EXPECT_EQ (card.stepLabel.getText(), juce::String::fromUTF8 ("tour \xc2\xb7 step 16 of 16"));
    EXPECT_EQ (card.nextButton.getButtonText(), "FINISH");
    EXPECT_TRUE (card.backButton.isEnabled());
    card.backButton.onClick();
    EXPECT_EQ (tour->currentStep, 14);
    EXPECT_EQ (card.nextButton.getButtonText(), "NEXT");
    card.nextButton.onClick();

    // FINISH stops and restores.
    card.nextButton.onClick();
    EXPECT_FALSE (tour->isRunning);
    EXPECT_EQ (fake.feedMask, 5);
    EXPECT_EQ (fake.lockMask, 3);

    // x on the first step restores as well.
    startAwayFromTheTour();
    card.closeButton.onClick();
    EXPECT_FALSE (tour->isRunning);
    EXPECT_EQ (fake.statuses.back(), "tour over - the world is yours");

    // TOUR toggles: a second start stops the running tour (and saves nothing new).
    startAwayFromTheTour();
    tour->goTo (1);
    fake.feedMask = 9;
    tour->start();
    EXPECT_FALSE (tour->isRunning);
    EXPECT_EQ (fake.feedMask, 5);

    // The card's buttons never take the keyboard focus from the editor.
    for (auto* button : { &card.backButton, &card.nextButton, &card.closeButton })
        EXPECT_FALSE (button->getWantsKeyboardFocus());
}

TEST_F (TourTest, GoToIgnoresIndicesOutsideTheStepsAndClearsOverrides)
{
    startAwayFromTheTour();
    tour->goTo (9);
    const auto searchedTitle = tour->card.titleLabel.getText();
    ASSERT_FALSE (tour->titleOverride.isEmpty()) << "the opposition search should find one within a year";
    EXPECT_EQ (searchedTitle, tour->titleOverride);

    for (const int outside : { -1, 16, 99 })
    {
        tour->goTo (outside);
        EXPECT_EQ (tour->currentStep, 9);
    }

    // Going back to an earlier step clears what the later one wrote.
    tour->goTo (3);
    EXPECT_TRUE (tour->titleOverride.isEmpty());
    EXPECT_TRUE (tour->bodyOverride.isEmpty());
    EXPECT_EQ (tour->card.titleLabel.getText(), "Midnight, on the far side of the world");
    EXPECT_EQ (tour->card.bodyLabel.getText(), tour->steps[3].body);
}

TEST_F (TourTest, TheStepClockTicksTestsDoneAndRefreshesTheBars)
{
    int ticks = 0;
    double lastT = -1.0;
    bool doneNow = false;
    int barsAsked = 0;
    tour->steps[1].tick = [&] (double t)
    {
        ++ticks;
        lastT = t;
    };
    tour->steps[1].done = [&] { return doneNow; };
    tour->steps[1].ranges = [&]
    {
        ++barsAsked;
        return std::vector<Tour::Range> { { "filter", -1.0f, 1.0f, (float) barsAsked, " oct" } };
    };
    tour->steps[1].enter = {};

    // Idle: the clock does nothing.
    tour->advance();
    EXPECT_EQ (ticks, 0);

    startAwayFromTheTour();
    // A step without a done test counts as done from its first tick.
    EXPECT_FALSE (tour->card.done);
    tour->advance();
    EXPECT_TRUE (tour->card.done);

    tour->goTo (1);
    EXPECT_FALSE (tour->card.done);
    EXPECT_EQ (barsAsked, 1);
    ASSERT_EQ (tour->card.ranges.size(), 1u);
    tour->stepStartSeconds -= 2.5;
    tour->advance();
    EXPECT_EQ (ticks, 1);
    EXPECT_NEAR (lastT, 2.5, 0.5);
    EXPECT_FALSE (tour->card.done);
    EXPECT_EQ (barsAsked, 2);
    EXPECT_FLOAT_EQ (tour->card.ranges[0].value, 2.0f);

    doneNow = true;
    tour->advance();
    EXPECT_TRUE (tour->card.done);

    // Entering the step again restarts its clock and clears the tick.
    tour->goTo (1);
    EXPECT_FALSE (tour->card.done);
    EXPECT_LT (tour->secondsInStep(), 0.5);
}

TEST_F (TourTest, OptionalHostCallbacksMayBeEmpty)
{
    auto host = fake.host();
    host.leaveOrreryView = nullptr;
    host.isSkyAtPresent = nullptr;
    host.sampleNow = nullptr;
    host.boundsOf = nullptr;
    host.cardBounds = nullptr;
    host.isInstrumentSounding = nullptr;
    tour = std::make_unique<Tour> (std::move (host));
    tour->card.setBounds (40, 50, 300, 200);
    tour->setBounds (0, 0, 1300, 960);

    fake.atPresent = true;
    tour->start();
    EXPECT_EQ (tour->card.getBounds(), juce::Rectangle<int> (40, 50, 300, 200));
    tour->goTo (2);
    tour->advance();
    EXPECT_FALSE (tour->card.done);   // no sounding test: never done by playing

    const auto image = ImageProbe::paint (1300, 960, [this] (juce::Graphics& g) { tour->paint (g); });
    EXPECT_EQ (ImageProbe::coverage (image, image.getBounds()), 0.0f);

    // Without the present flag the saved moment goes back.
    tour->stop();
    EXPECT_EQ (fake.log.back(), "setSkyTime " + std::to_string (FakeTourHost::startTime));
}

//==============================================================================================
TEST_F (TourTest, TheCardSlicesItsAreaForTheBars)
{
    startAwayFromTheTour();
    auto& card = tour->card;
    ASSERT_EQ (card.getLocalBounds(), juce::Rectangle<int> (0, 0, 452, 268));

    EXPECT_EQ (card.stepLabel.getBounds(), juce::Rectangle<int> (14, 12, 424, 14));
    EXPECT_EQ (card.titleLabel.getBounds(), juce::Rectangle<int> (14, 28, 424, 24));
    EXPECT_EQ (card.closeButton.getBounds(), juce::Rectangle<int> (14, 232, 26, 24));
    EXPECT_EQ (card.backButton.getBounds(), juce::Rectangle<int> (46, 232, 64, 24));
    EXPECT_EQ (card.nextButton.getBounds(), juce::Rectangle<int> (360, 232, 78, 24));
    EXPECT_EQ (card.promptLabel.getBounds(), juce::Rectangle<int> (14, 204, 424, 20));
    EXPECT_EQ (card.bodyLabel.getBounds(), juce::Rectangle<int> (14, 52, 424, 148));
    EXPECT_TRUE (card.barArea().isEmpty());

    // Step 13 has three bars: the block of 3 x 17 + 6 sits above the gap over the buttons and the
    // bars take its top rows.
    tour->goTo (12);
    ASSERT_EQ (card.ranges.size(), 3u);
    EXPECT_EQ (card.promptLabel.getBounds(), juce::Rectangle<int> (14, 147, 424, 20));
    EXPECT_EQ (card.bodyLabel.getBounds(), juce::Rectangle<int> (14, 52, 424, 91));
    EXPECT_EQ (card.barArea(), juce::Rectangle<int> (14, 167, 424, 51));

    // A card too small for everything gives every slice what is left, never a negative size.
    card.setBounds (0, 0, 60, 50);
    for (auto* child : card.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
    EXPECT_GE (card.barArea().getHeight(), 0);
}

TEST_F (TourTest, TheCardDrawsItsBarsAndTheDoneTick)
{
    startAwayFromTheTour();
    auto& card = tour->card;
    const auto& ink = Lf::palette();

    // Row 0 full (value at high), row 1 below its low end, row 2 with no span at all.
    card.ranges = { { "filter", 0.0f, 10.0f, 10.0f, " oct" },
                    { "detune", 0.0f, 10.0f, -5.0f, " c" },
                    { "drift", 1.0f, 1.0f, 1.0f, " x" } };
    card.resized();
    const auto area = card.barArea();
    ASSERT_EQ (area, juce::Rectangle<int> (14, 167, 424, 51));
    const auto paintCard = [&card]
    { return ImageProbe::paint (card.getWidth(), card.getHeight(), [&card] (juce::Graphics& g) { card.paint (g); }); };

    // Each bar runs from x 96 for 216 px with its middle 8.5 below the row's top; the accent line
    // covers the part up to the value.
    auto image = paintCard();
    ImageProbe::saveArtifact (image, "tour-card-bars");
    const auto accentOnBar = [&] (int row)
    { return ImageProbe::countNear (image, { 110, area.getY() + 17 * row + 7, 180, 3 }, ink.accent, 40); };
    EXPECT_GT (accentOnBar (0), 150);
    EXPECT_EQ (accentOnBar (1), 0);
    EXPECT_EQ (accentOnBar (2), 0);
    // The marker of a value below low sits at the left end: its ink outline is there.
    EXPECT_GT (ImageProbe::countNear (image, { 91, area.getY() + 17 + 3, 11, 11 }, ink.ink, 60), 4);

    // The texts of a row: the value with its unit at the right, the span before it.
    EXPECT_GT (ImageProbe::countAway (image, { 386, area.getY(), 52, 17 }, ink.paper, 60), 10);
    EXPECT_GT (ImageProbe::countAway (image, { 320, area.getY(), 66, 17 }, ink.paper, 60), 10);

    // The done tick left of NEXT.
    const juce::Rectangle<int> tickArea (card.nextButton.getX() - 24, card.nextButton.getY(), 20, 24);
    EXPECT_EQ (ImageProbe::countNear (image, tickArea, ink.accent, 40), 0);
    card.done = true;
    image = paintCard();
    EXPECT_GT (ImageProbe::countNear (image, tickArea, ink.accent, 40), 10);
}

TEST_F (TourTest, EveryCardWrapsItsTextAtTheCardsWidth)
{
    // A text wider than the card goes on to a second line at full letter width; the framework
    // would rather squeeze a text up to 1/0.7 of the width onto one line of narrowed letters.
    startAwayFromTheTour();
    auto& body = tour->card.bodyLabel;
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        tour->goTo (n - 1);
        const auto font = body.getFont();
        const float width = font.getStringWidthFloat (body.getText());
        ASSERT_GT (width, (float) body.getWidth()) << "every step's text takes more than one line";

        const auto image = ImageProbe::render (body);
        const int firstLine = (int) std::ceil (font.getHeight());
        EXPECT_GT (ImageProbe::coverage (image, { 0, firstLine, body.getWidth(), body.getHeight() - firstLine }), 0.0f)
            << "the text is squeezed onto one line";
    }
}

TEST_F (TourTest, TheCardFollowsTheInk)
{
    EXPECT_EQ (tour->card.stepLabel.findColour (juce::Label::textColourId), Lf::day().accent);
    EXPECT_EQ (tour->card.titleLabel.findColour (juce::Label::textColourId), Lf::day().ink);
    Lf::setNight (true);
    tour->sendLookAndFeelChange();
    EXPECT_EQ (tour->card.stepLabel.findColour (juce::Label::textColourId), Lf::night().accent);
    EXPECT_EQ (tour->card.titleLabel.findColour (juce::Label::textColourId), Lf::night().ink);
    EXPECT_EQ (tour->card.bodyLabel.findColour (juce::Label::textColourId), Lf::night().ink);
    EXPECT_EQ (tour->card.promptLabel.findColour (juce::Label::textColourId), Lf::night().accent);
    EXPECT_EQ (tour->card.titleLabel.getFont().getTypefaceName(), Lf::display (17.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (tour->card.bodyLabel.getFont().getHeight(), 13.5f);
}

//==============================================================================================
TEST_F (TourTest, TheSpotlightRingsTheTargetWithALeaderToTheCard)
{
    tour->setBounds (0, 0, 1300, 960);
    startAwayFromTheTour();
    const auto& accent = Lf::palette().accent;
    const auto paintOverlay = [this]
    { return ImageProbe::paint (1300, 960, [this] (juce::Graphics& g) { tour->paint (g); }); };

    // The welcome points at nothing.
    EXPECT_EQ (ImageProbe::coverage (paintOverlay(), { 0, 0, 1300, 960 }), 0.0f);

    // The map (732, 593, 560, 359): a dashed rectangle 5 px outside it, dashes of 4 with gaps of 3.
    tour->goTo (2);
    auto image = paintOverlay();
    ImageProbe::saveArtifact (image, "tour-spotlight-map");
    const int topEdge = ImageProbe::countNear (image, { 740, 587, 500, 2 }, accent, 60, 0.3f);
    EXPECT_GT (topEdge, 200);
    EXPECT_LT (topEdge, 800);   // dashed, not solid
    EXPECT_GT (ImageProbe::countNear (image, { 726, 600, 2, 300 }, accent, 60, 0.3f), 100);
    EXPECT_EQ (ImageProbe::coverage (image, { 740, 600, 540, 340 }), 0.0f);   // the target stays clear

    // The leader leaves the card's right edge at the target's centre height (772.5) and ends in a
    // dot on the rectangle's left side.
    EXPECT_GT (ImageProbe::countNear (image, { 470, 771, 250, 3 }, accent, 60, 0.3f), 200);
    EXPECT_GT (ImageProbe::coverage (image, { 725, 770, 5, 5 }), 0.6f);
    EXPECT_EQ (ImageProbe::coverage (image, { 0, 0, 460, 760 }), 0.0f);

    // A target under the card: only the dot at its centre.
    fake.targets["map"] = { 100, 650, 100, 100 };
    image = paintOverlay();
    EXPECT_GT (ImageProbe::coverage (image, { 148, 698, 4, 4 }), 0.6f);
    EXPECT_EQ (ImageProbe::coverage (image, { 160, 690, 30, 20 }), 0.0f);

    // A target the host does not know (empty bounds) draws nothing.
    fake.targets.erase ("map");
    EXPECT_EQ (ImageProbe::coverage (paintOverlay(), { 0, 0, 1300, 960 }), 0.0f);
}
