// The editor as a whole: what a fresh start shows, the state it reads and writes, the window's
// size limits and scaling, the grid and orrery layouts, the page switch and the painted plate.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/editor/EditorFixture.h"

#include <cmath>
#include <map>

namespace
{
using Lf = MorvanelLookAndFeel;

// JUCE reports two separate flags here, one for the component itself and one for its children. The
// result is true only when both are on, so a panel that lets clicks through while its children
// still take them counts as false.
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self && children;
}
using R = juce::Rectangle<int>;

// The constellation section is left out, because it keeps a plain rectangle in both views. The
// pointers refer to members of the editor passed in, so the list must not outlive it.
std::vector<SectionComponent*> ringSections (MorvanelEditor& e)
{
    return { &e.osc1Section, &e.osc2Section, &e.unisonSection, &e.filterSection, &e.ampEnvSection,
             &e.filterEnvSection, &e.driftVoiceSection };
}
} // namespace

// Nothing is stored by the test before build(), so the values checked here are the defaults that
// the editor picks for itself.
TEST_F (EditorTest, AFreshStateOpensOnPageZeroInTheOrreryAtNight)
{
    auto& e = build();

    EXPECT_EQ (e.currentPage, 0);
    EXPECT_TRUE (e.orreryMode);
    EXPECT_TRUE (Lf::isNight());
    // The button carries the name of the other theme, not the current one: DAY while night is on,
    // NIGHT by day.
    EXPECT_EQ (e.themeButton.getButtonText(), "DAY");
    EXPECT_TRUE (e.orreryButton.getToggleState());
    EXPECT_TRUE (e.backdrop.orreryRings);
    // Both choices exist in the state from now on, without an undo step.
    EXPECT_TRUE ((bool) state().getProperty ("orreryView"));
    EXPECT_TRUE ((bool) state().getProperty ("nightTheme"));
    // If the defaults were written through the undo manager, the first undo would revert a choice
    // the user never made.
    EXPECT_FALSE (processor->undoManager.canUndo());

    EXPECT_EQ (e.getWidth(), 1300);
    EXPECT_EQ (e.getHeight(), 960);
    EXPECT_EQ (e.backdrop.getBounds(), R (0, 0, 1300, 960));
    // isNight() is a static flag. This checks that the editor's own look-and-feel object was
    // filled with the same palette.
    EXPECT_EQ (e.lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), Lf::night().paper);

    // The editor's own children: the tooltip window, the canvas and the resize corner.
    EXPECT_EQ (e.getNumChildComponents(), 3);
    // Pages, sky panel and tour hang below the canvas and not below the editor, so the one
    // transform on the canvas scales them all together.
    EXPECT_EQ (e.backdrop.getParentComponent(), &e);
    EXPECT_EQ (e.astroPanel.getParentComponent(), &e.backdrop);
    EXPECT_EQ (e.tour->getParentComponent(), &e.backdrop);
    EXPECT_FALSE (e.tour->isVisible());
    EXPECT_FALSE (e.tour->isRunning);
    EXPECT_FALSE (e.netPanel.isVisible());
    EXPECT_FALSE (e.updateButton.isVisible());
    EXPECT_FALSE (e.rainPanel.closeButton.isVisible());
    EXPECT_FALSE (e.drumPanel.closeButton.isVisible());
    EXPECT_TRUE (e.keyboard.isVisible());
    EXPECT_FALSE (e.drumPads.isVisible());
    // The editor handles the computer keys itself, so the on-screen keys must not take focus: a
    // focused MidiKeyboardComponent applies a key mapping of its own.
    EXPECT_FALSE (e.keyboard.getWantsKeyboardFocus());
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_TRUE (e.synthButton.getToggleState());
    EXPECT_FALSE (e.drumsButton.getToggleState());
}

TEST_F (EditorTest, StoredChoicesAndTheEngineModeAreReadAtConstruction)
{
    // State and parameter are set before build(), because the test is about what construction
    // reads. The nullptr keeps these writes out of the undo history.
    state().setProperty ("orreryView", false, nullptr);
    state().setProperty ("nightTheme", false, nullptr);
    setParam ("engine_mode", 1.0f);

    auto& e = build();
    EXPECT_FALSE (e.orreryMode);
    EXPECT_FALSE (e.backdrop.orreryRings);
    EXPECT_FALSE (Lf::isNight());
    EXPECT_EQ (e.themeButton.getButtonText(), "NIGHT");
    // The stored false must survive construction. Writing the default over it would turn the
    // orrery back on at each start.
    EXPECT_FALSE ((bool) state().getProperty ("orreryView"));
    EXPECT_TRUE (e.drumsButton.getToggleState());
    EXPECT_FALSE (e.synthButton.getToggleState());
    EXPECT_TRUE (e.drumPads.isVisible());
    EXPECT_FALSE (e.keyboard.isVisible());

    // The lit button follows the parameter, whoever changes it.
    setParam ("engine_mode", 0.0f);
    // The change reaches the buttons through the message loop, so the test waits up to two seconds
    // for the first one. The expectations after it tell a real change from a timeout.
    pumpMessagesUntil ([&] { return e.synthButton.getToggleState(); }, 2000);
    EXPECT_TRUE (e.synthButton.getToggleState());
    EXPECT_FALSE (e.drumsButton.getToggleState());
}

TEST_F (EditorTest, TheKeyboardPlaysSeventeenKeysFromTheBaseOctave)
{
    auto& e = build();
    // Seventeen letters in semitone order span an octave and a major third: from base note 48, the
    // first letter plays 48 and the semicolon 48 + 16 = 64.
    EXPECT_EQ (e.computerKeys, "awsedftgyhujkolp;");
    EXPECT_EQ (e.keyboard.getRangeStart(), 24);
    EXPECT_EQ (e.keyboard.getRangeEnd(), 108);
    // This setting decides the octave number in note names. With middle C (60) called C4, the base
    // note 48 is C3, the name the label below shows.
    EXPECT_EQ (e.keyboard.getOctaveForMiddleC(), 4);
    // The middle dot is two bytes of UTF-8. A juce::String built straight from a char literal
    // expects ASCII, hence fromUTF8.
    EXPECT_EQ (e.octaveLabel.getText(), juce::String::fromUTF8 ("keys C3 \xc2\xb7 Z/X"));
}

TEST_F (EditorTest, TheWindowKeepsTheCanvasAspectWithinItsLimits)
{
    auto& e = build();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (e.isResizable());
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1300.0 / 960.0);

    struct Case { R asked; R expected; };
    // The limits are 0.7 and 2 times the canvas: 1300 x 0.7 = 910 and 960 x 0.7 = 672 at the
    // bottom, 2600 x 1920 at the top.
    const Case cases[] {
        { { 0, 0, 400, 300 }, { 0, 0, 910, 672 } },       // below the minimum
        { { 0, 0, 4000, 3000 }, { 0, 0, 2600, 1920 } },   // above the maximum
        { { 0, 0, 1625, 1200 }, { 0, 0, 1625, 1200 } },   // on the aspect already
    };
    for (const auto& c : cases)
    {
        // checkBounds corrects the rectangle in place, so each case works on a copy and the size
        // asked for is still there for the failure message.
        auto bounds = c.asked;
        // The last four flags name the edges being dragged: top, left, bottom, right. Here the
        // bottom right corner moves, as with the resize corner. The empty rectangle stands for the
        // screen limits.
        constrainer->checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
        EXPECT_NEAR (bounds.getWidth(), c.expected.getWidth(), 1) << c.asked.toString();
        EXPECT_NEAR (bounds.getHeight(), c.expected.getHeight(), 1) << c.asked.toString();
    }

    // A drag to another shape keeps the aspect.
    auto bounds = R (0, 0, 1500, 900);
    constrainer->checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
    // 1500 x 900 has a ratio of 1.667 against the canvas's 1.354. The tolerance leaves room for
    // whole pixels: at a height of 900, one pixel of width moves the ratio by about 0.0011.
    EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1300.0 / 960.0, 0.002);
}

TEST_F (EditorTest, TheCanvasIsScaledUniformlyAndCentred)
{
    auto& e = build();
    // The scale is the smaller of width / 1300 and height / 960. For 1000 x 1000 that is 0.769 and
    // not 1.042; the canvas is then 738.5 high, and half of the remaining 261.5 gives dy = 130.8.
    struct Case { int w, h; float scale, dx, dy; };
    const Case cases[] {
        { 910, 672, 0.7f, 0.0f, 0.0f },
        { 1000, 1000, 1000.0f / 1300.0f, 0.0f, (1000.0f - 960.0f * 1000.0f / 1300.0f) / 2.0f },  // bands above and below
        { 2600, 1920, 2.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        e.setSize (c.w, c.h);
        // mat00 and mat11 hold the horizontal and vertical scale, which must be equal or the
        // drawing is distorted. mat02 and mat12 hold the offset that centres the canvas.
        const auto t = e.backdrop.getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-4f);
        EXPECT_NEAR (t.mat02, c.dx, 0.01f);
        EXPECT_NEAR (t.mat12, c.dy, 0.01f);
        // getBounds() leaves the transform out, so the canvas keeps its logical size at each
        // window size and the layout code can work in fixed coordinates.
        EXPECT_EQ (e.backdrop.getBounds(), R (0, 0, 1300, 960));
    }
    // The loop ends on 2600 x 1920, which has the shape of the canvas. No offset may remain from
    // the 1000 x 1000 case before it.
    EXPECT_NEAR (e.backdrop.getTransform().mat12, 0.0f, 0.01f);

    // Around the canvas: the shadow.
    e.setSize (1000, 1000);
    // Calling paint() directly draws the editor's own background without its children, so the
    // canvas cannot cover the point sampled. That point, at y = 20, lies in the upper band, about
    // 131 pixels high.
    const auto image = ImageProbe::paint (1000, 1000, [&] (juce::Graphics& g) { e.paint (g); });
    EXPECT_EQ (image.getPixelAt (500, 20).withAlpha ((juce::uint8) 255), Lf::night().shadow);
}

TEST_F (EditorTest, TheGridViewPlacesEveryPageMember)
{
    state().setProperty ("orreryView", false, nullptr);
    auto& e = build();

    // Members of hidden pages are listed too, since the layout places them whether or not they
    // show. Rows must fill the 718 pixel column: filter, amplitude envelope and unison take 272 +
    // 245 + 201 = 718. The keyboard and the drum pads share one rectangle because the engine mode
    // shows only one of them.
    const std::vector<std::pair<juce::Component*, R>> expected {
        { &e.updateButton, { 236, 13, 84, 22 } }, { &e.synthButton, { 328, 13, 64, 22 } },
        { &e.drumsButton, { 394, 13, 64, 22 } }, { &e.levelMeter, { 468, 14, 74, 20 } },
        { &e.playButton, { 550, 13, 50, 22 } }, { &e.initButton, { 606, 13, 40, 22 } },
        { &e.themeButton, { 652, 13, 50, 22 } }, { &e.netButton, { 784, 13, 46, 22 } },
        { &e.prevPresetButton, { 840, 13, 24, 22 } }, { &e.presetBox, { 867, 12, 196, 24 } },
        { &e.nextPresetButton, { 1066, 13, 24, 22 } }, { &e.savePatchButton, { 1102, 13, 92, 22 } },
        { &e.loadPatchButton, { 1200, 13, 92, 22 } },
        { &e.astroPanel, { 732, 40, 560, 547 } }, { &e.mapStrip, { 732, 593, 560, 359 } },
        { e.tour.get(), { 0, 0, 1300, 960 } },
        { &e.keyboard, { 8, 892, 718, 60 } }, { &e.drumPads, { 8, 892, 718, 60 } },
        { &e.tourButton, { 578, 43, 64, 22 } }, { &e.orreryButton, { 648, 43, 78, 22 } },
        { &e.pageTabs[0], { 8, 40, 66, 28 } }, { &e.orbitButton, { 78, 40, 66, 28 } },
        { &e.pageTabs[1], { 148, 40, 66, 28 } }, { &e.pageTabs[6], { 498, 40, 66, 28 } },
        { &e.soundBox, { 8, 74, 280, 26 } },
        { &e.osc1Section, { 8, 104, 359, 260 } }, { &e.osc2Section, { 367, 104, 359, 260 } },
        { &e.filterSection, { 8, 364, 272, 260 } }, { &e.ampEnvSection, { 280, 364, 245, 260 } },
        { &e.unisonSection, { 525, 364, 201, 260 } }, { &e.filterEnvSection, { 8, 624, 229, 262 } },
        { &e.constellationSection, { 606, 624, 120, 262 } }, { &e.driftVoiceSection, { 243, 624, 357, 262 } },
        { &e.kitBox, { 8, 74, 280, 26 } }, { &e.drumsSection, { 8, 104, 718, 190 } },
        { &e.drumPanel, { 8, 300, 718, 586 } }, { &e.seqPanel, { 8, 74, 718, 812 } },
        { &e.loopPanel, { 8, 74, 718, 812 } }, { &e.matrixPanel, { 8, 74, 718, 812 } },
        { &e.orbitSection, { 8, 758, 718, 128 } }, { &e.orbitPanel, { 8, 78, 718, 670 } },
        { &e.netPanel, { 370, 300, 560, 360 } }, { &e.pulseSection, { 8, 74, 236, 454 } },
        { &e.worldMixSection, { 250, 74, 476, 454 } }, { &e.rainPanel, { 8, 534, 718, 352 } },
        { &e.delaySection, { 8, 74, 718, 403 } }, { &e.reverbMasterSection, { 8, 483, 718, 403 } },
    };
    // Several members may share a kind of component, so the failure message prints name and ID to
    // tell which one is misplaced.
    for (const auto& [member, bounds] : expected)
        EXPECT_EQ (member->getBounds(), bounds) << member->getName() << member->getComponentID();

    // The width is divided by 49, seven octaves of seven white keys. The orrery view keeps the
    // divisor and only widens the strip.
    EXPECT_FLOAT_EQ (e.keyboard.getKeyWidth(), 718.0f / 49.0f);
    EXPECT_EQ (e.keyboard.getLowestVisibleKey(), 24);
    EXPECT_FALSE (e.astroPanel.orreryLayout);
    EXPECT_TRUE (takesClicks (e.astroPanel));
    for (auto* section : ringSections (e))
        EXPECT_FALSE (section->isRadial()) << section->getSectionTitle();

    // The octave bracket starts over the base C (note 48) of the keys.
    EXPECT_EQ (e.octaveStrip.getX(), e.keyboard.getX() + (int) e.keyboard.getRectangleForKey (48).getX());
    EXPECT_EQ (e.octaveStrip.getHeight(), 9);
}

TEST_F (EditorTest, TheOrreryViewPutsTheSynthSectionsOnTwoRings)
{
    auto& e = build();

    EXPECT_EQ (e.keyboard.getBounds(), R (8, 886, 1284, 66));
    EXPECT_FLOAT_EQ (e.keyboard.getKeyWidth(), 1284.0f / 49.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (e.pageTabs[(size_t) i].getBounds(), R (14, 66 + 26 * i, 110, 24));
    EXPECT_EQ (e.soundBox.getBounds(), R (14, 260, 240, 26));
    EXPECT_EQ (e.orreryButton.getBounds(), R (14, 296, 90, 24));
    EXPECT_EQ (e.tourButton.getBounds(), R (112, 296, 70, 24));
    EXPECT_EQ (e.constellationSection.getBounds(), R (62, 336, 150, 352));
    EXPECT_EQ (e.mapStrip.getBounds(), R (14, 700, 246, 150));

    // The sky page covers the canvas from below the top bar down to the keyboard, which starts at
    // 40 + 846 = 886.
    EXPECT_EQ (e.astroPanel.getBounds(), R (0, 40, 1300, 846));
    EXPECT_TRUE (e.astroPanel.orreryLayout);
    // This area is in the sky page's own coordinates. Its centre is 480 + 170 = 650 and 256 + 170
    // = 426; adding the page's y of 40 gives (650, 466) on the canvas, the centre of the rings.
    // Moving the page or the rings alone would put the wheel off centre.
    EXPECT_EQ (e.astroPanel.orreryWheelArea, R (480, 256, 340, 340));
    EXPECT_EQ (e.astroPanel.orreryControlsArea, R (1046, 30, 240, 806));
    // Both flags start at the opposite of what is expected, so a call that left them untouched
    // would fail the test.
    bool self = true, children = false;
    e.astroPanel.getInterceptsMouseClicks (self, children);
    // The page lies in front of the ring sections and covers them. If it took clicks itself, the
    // controls on the rings could not be reached; its own children still need theirs.
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    // The sky page lies over the rings and the map over the sky page.
    EXPECT_GT (e.backdrop.getIndexOfChildComponent (&e.astroPanel), e.backdrop.getIndexOfChildComponent (&e.osc1Section));
    EXPECT_GT (e.backdrop.getIndexOfChildComponent (&e.mapStrip), e.backdrop.getIndexOfChildComponent (&e.astroPanel));

    for (auto* section : ringSections (e))
    {
        EXPECT_TRUE (section->isRadial()) << section->getSectionTitle();
        // Each ring section spans the whole canvas, so their bounds coincide and say nothing about
        // where the controls sit.
        EXPECT_EQ (section->getBounds(), R (0, 0, 1300, 960));
    }
}

TEST_F (EditorTest, TheRingShareOfEachSectionFollowsItsWeightedItems)
{
    auto& e = build();
    // The sums are fixed numbers, so adding an item to a section, removing one or changing a
    // weight means updating its entry here.
    const std::map<SectionComponent*, float> sums { { &e.osc1Section, 8.65f }, { &e.osc2Section, 7.65f },
                                                    { &e.unisonSection, 3.35f }, { &e.filterSection, 8.0f },
                                                    { &e.ampEnvSection, 5.7f }, { &e.filterEnvSection, 5.0f },
                                                    { &e.driftVoiceSection, 8.6f } };
    for (const auto& [section, expected] : sums)
    {
        float sum = 0.0f;
        for (const auto& item : section->getItems())
            sum += item.arcWeight;
        // Weights such as 0.35 have no exact float value, so the sum is compared with a small
        // tolerance.
        EXPECT_NEAR (sum, expected, 1.0e-4f) << section->getSectionTitle();
    }
}

TEST_F (EditorTest, EachPageShowsOnlyItsOwnMembers)
{
    // The grid view is chosen so that page 0 uses the same plain layout as the others and only
    // visibility changes from page to page.
    state().setProperty ("orreryView", false, nullptr);
    auto& e = build();

    const std::vector<std::pair<int, std::vector<juce::Component*>>> pages {
        { 0, { &e.osc1Section, &e.osc2Section, &e.filterSection, &e.ampEnvSection, &e.unisonSection,
               &e.filterEnvSection, &e.driftVoiceSection, &e.constellationSection, &e.soundBox } },
        { 1, { &e.drumsSection, &e.drumPanel, &e.kitBox } },
        { 2, { &e.seqPanel } },
        { 3, { &e.matrixPanel } },
        { 4, { &e.pulseSection, &e.worldMixSection, &e.rainPanel } },
        { 5, { &e.delaySection, &e.reverbMasterSection } },
        { 6, { &e.loopPanel } },
        { 9, { &e.orbitSection, &e.orbitPanel } },
    };

    // Pages 7 and -1 own no members: setPage still stores the number, all the listed members are
    // hidden and no tab is lit. Page 9 has a button of its own outside the seven tabs.
    for (int page : { 0, 1, 2, 3, 4, 5, 6, 9, 7, -1 })
    {
        e.setPage (page);
        EXPECT_EQ (e.currentPage, page);
        // The members of all the listed pages are checked on each step, not just those of the
        // current one, so a member left visible from the page before is caught.
        for (const auto& [onPage, members] : pages)
            for (auto* member : members)
                EXPECT_EQ (member->isVisible(), onPage == page) << "page " << page << ": " << member->getName()
                                                                << member->getComponentID() << " of page " << onPage;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (e.pageTabs[(size_t) i].getToggleState(), i == page);
        EXPECT_EQ (e.orbitButton.getToggleState(), page == 9);

        // Never touched by the page switch.
        EXPECT_TRUE (e.astroPanel.isVisible());
        EXPECT_TRUE (e.mapStrip.isVisible());
        EXPECT_TRUE (e.keyboard.isVisible());
    }

    // The tabs switch pages.
    e.pageTabs[4].triggerClick();
    // triggerClick() only posts a message; the click happens once the message loop runs.
    pumpMessagesUntil ([&] { return e.currentPage == 4; }, 2000);
    EXPECT_EQ (e.currentPage, 4);
    e.orbitButton.triggerClick();
    pumpMessagesUntil ([&] { return e.currentPage == 9; }, 2000);
    EXPECT_EQ (e.currentPage, 9);
}

TEST_F (EditorTest, LeavingPageZeroLeavesTheOrreryAndComingBackRestoresIt)
{
    auto& e = build();

    e.setPage (2);
    // orreryMode is the user's choice and outlives a page change. The button and the rings show
    // whether the view is active now, so on page 2 the two differ. Clearing orreryMode here would
    // lose the way back in setPage (0).
    EXPECT_TRUE (e.orreryMode);
    EXPECT_FALSE (e.orreryButton.getToggleState());
    EXPECT_FALSE (e.backdrop.orreryRings);
    EXPECT_EQ (e.astroPanel.getBounds(), R (732, 40, 560, 547));
    for (auto* section : ringSections (e))
        EXPECT_FALSE (section->isRadial()) << section->getSectionTitle();

    e.setPage (0);
    EXPECT_TRUE (e.orreryButton.getToggleState());
    EXPECT_TRUE (e.backdrop.orreryRings);
    for (auto* section : ringSections (e))
        EXPECT_TRUE (section->isRadial()) << section->getSectionTitle();

    // Off on page 0: the rows again, the sky page back in its column taking clicks.
    e.setOrreryView (false);
    EXPECT_FALSE ((bool) state().getProperty ("orreryView"));
    EXPECT_EQ (e.currentPage, 0);
    EXPECT_EQ (e.osc1Section.getBounds(), R (8, 104, 359, 260));
    for (auto* section : ringSections (e))
        EXPECT_FALSE (section->isRadial()) << section->getSectionTitle();
    EXPECT_EQ (e.astroPanel.getBounds(), R (732, 40, 560, 547));
    EXPECT_TRUE (takesClicks (e.astroPanel));

    // On from page 3: page 0 first.
    e.setPage (3);
    // The orrery exists on page 0 only, so switching it on from elsewhere has to change the page
    // as well.
    e.setOrreryView (true);
    EXPECT_EQ (e.currentPage, 0);
    EXPECT_TRUE (e.backdrop.orreryRings);
    EXPECT_TRUE ((bool) state().getProperty ("orreryView"));
    EXPECT_FALSE (processor->undoManager.canUndo());

    // The button toggles the view.
    e.orreryButton.triggerClick();
    // The view is on at this point, so one click turns it off.
    pumpMessagesUntil ([&] { return ! e.orreryMode; }, 2000);
    EXPECT_FALSE (e.orreryMode);
    EXPECT_FALSE (e.backdrop.orreryRings);
}

TEST_F (EditorTest, ThePlateShowsPaperFrameTitleAndRings)
{
    auto& e = build();
    const auto night = Lf::night();
    // The canvas is painted at scale 1 without its children, so pixel positions equal layout
    // coordinates and no control hides the plate. The editor is captured by reference: each call
    // paints its state at that moment.
    auto plate = [&] { return ImageProbe::paint (1300, 960, [&] (juce::Graphics& g) { e.backdrop.paint (g); }); };

    const auto image = plate();
    // Paper under a grain of a few levels.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (300, 600), night.paper, 6));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (1250, 120), night.paper, 6));
    // The outer rule of the frame, and no vignette at night: the corner inside the frame is paper.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (6, 480), night.ink, 40));
    // The same corner is sampled again by day, where the vignette must darken it.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (20, 940), night.paper, 6));
    // The title, the subtitle, the emblem's gold disc and the two rules under the bar.
    EXPECT_GT (ImageProbe::countNear (image, { 52, 8, 200, 32 }, night.ink, 30), 150);
    EXPECT_GT (ImageProbe::countNear (image, { 246, 8, 130, 32 }, night.inkSoft, 40), 30);
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (29, 24), night.gold, 10));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (600, 42), night.ink, 40));

    // The rings: dashed ink on radius 252 and 346 (about half of the circle inked), rule on 410.
    const auto inkedShare = [&] (float radius, juce::Colour colour, int tolerance)
    {
        int inked = 0;
        // 720 samples are half a degree apart, about 2.2 pixels on radius 252 and 3.6 on radius
        // 410.
        const int samples = 720;
        for (int k = 0; k < samples; ++k)
        {
            const double a = juce::MathConstants<double>::twoPi * k / samples;
            // floor gives the pixel that holds the point on the circle around (650, 466).
            const int x = (int) std::floor (650.0 + radius * std::cos (a)), y = (int) std::floor (466.0 + radius * std::sin (a));
            // The nearest colour among nine pixels is taken, because a thin anti-aliased line may
            // fall beside the computed pixel or be blended with the paper.
            if (ImageProbe::closestTo (image, { x - 1, y - 1, 3, 3 }, colour) <= tolerance)
                ++inked;
        }
        return (float) inked / samples;
    };
    // The bound of 0.3 lies well below the half that the dashes ink, which leaves room for blended
    // dash ends. The solid circle on 410 must reach 0.8.
    EXPECT_GT (inkedShare (252.0f, night.ink, 90), 0.3f);
    EXPECT_GT (inkedShare (346.0f, night.ink, 90), 0.3f);
    EXPECT_GT (inkedShare (410.0f, night.rule, 40), 0.8f);

    // Without the rings (the grid view) the circles are bare paper, and the notice hides the motto.
    e.setPage (1);
    // The flag is set by hand, without showing the notice itself. It matters because the update
    // button covers x 236 to 320 and the subtitle starts at about 246.
    e.backdrop.subtitleHidden = true;
    const auto grid = plate();
    // The top of the inner circle is at y = 466 - 252 = 214, inside this strip from 210 to 220, so
    // a ring still drawn would be counted.
    EXPECT_LT (ImageProbe::countAway (grid, { 640, 210, 20, 10 }, night.paper, 8), 3);
    EXPECT_EQ (ImageProbe::countNear (grid, { 246, 8, 130, 32 }, night.inkSoft, 40), 0);

    // By day a vignette darkens the corners.
    e.applyTheme (false);
    const auto day = plate();
    const auto centre = day.getPixelAt (650, 470), corner = day.getPixelAt (20, 940);
    // The margin of 0.03 is about 8 levels out of 255, more than the 6 that the paper checks allow
    // for grain.
    EXPECT_GT (centre.getBrightness(), corner.getBrightness() + 0.03f);
    EXPECT_TRUE (ImageProbe::near (day.getPixelAt (650, 470), Lf::day().paper, 6));
}

TEST_F (EditorTest, TheProcessorMakesTheEditorItsFactoryGives)
{
    // With no factory set, the processor falls back to JUCE's generic editor.
    std::unique_ptr<juce::AudioProcessorEditor> generic (processor->createEditor());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr);
    // The first editor is destroyed before the second is made, so the two never exist side by side
    // on one processor.
    generic.reset();

    MorvanelProcessor::editorFactory = [] (MorvanelProcessor& p) { return new MorvanelEditor (p); };
    std::unique_ptr<juce::AudioProcessorEditor> ours (processor->createEditor());
    // The factory is a static member and outlives this test. Left set, it would change what
    // createEditor() returns for later tests in the same process.
    MorvanelProcessor::editorFactory = nullptr;
    EXPECT_NE (dynamic_cast<MorvanelEditor*> (ours.get()), nullptr);
}

TEST_F (EditorTest, TheTourReachesTheInstrumentThroughItsHost)
{
    auto& e = build();
    auto& host = e.tour->host;

    host.setInfluence (2.0f);
    EXPECT_FLOAT_EQ (host.getInfluence(), 2.0f);
    host.setReverbMode (1);
    EXPECT_EQ (host.getReverbMode(), 1);
    host.setFeedMask (5);
    EXPECT_EQ (host.getFeedMask(), 5);
    // The mask is also kept in the state: 5 sets bits 0 and 2.
    EXPECT_EQ ((int) state().getProperty ("skyFeedMask"), 5);
    host.setLockMask (3);
    EXPECT_EQ (host.getLockMask(), 3);

    // Accents are only ever raised.
    processor->worldAccents[1] = 0.9f;
    host.accentWorld (0.2f, 0.85f, 0.0f);
    // The first accent rises to 0.2. The second was already at 0.9, so the request for 0.85 must
    // not lower it.
    EXPECT_FLOAT_EQ (processor->worldAccents[0].load(), 0.2f);
    EXPECT_FLOAT_EQ (processor->worldAccents[1].load(), 0.9f);

    // A held key sounds at once, even in silence.
    EXPECT_FALSE (host.isInstrumentSounding());
    // The key is pressed on the keyboard state alone and the test renders no audio in between, so
    // the answer has to come from the held key and not from the output level.
    processor->keyboardState.noteOn (1, 60, 0.8f);
    EXPECT_TRUE (host.isInstrumentSounding());
    processor->keyboardState.noteOff (1, 60, 0.0f);

    EXPECT_EQ (host.boundsOf ("map"), e.mapStrip.getBounds());
    EXPECT_EQ (host.boundsOf ("keyboard"), e.keyboard.getBounds());
    // A name with no target gives an empty rectangle.
    EXPECT_TRUE (host.boundsOf ("plate").isEmpty());
    for (const char* target : { "wheel", "feeds", "locks", "influence", "readout" })
    {
        const auto local = e.astroPanel.tourTargetBounds (target);
        // Without this check, a name unknown to the panel could pass the comparison below with two
        // empty sizes.
        EXPECT_FALSE (local.isEmpty()) << target;
        // The panel answers in its own coordinates, while the tour lies over the whole canvas from
        // (0, 0). The panel's position has to be added, here 40 pixels down.
        EXPECT_EQ (host.boundsOf (target), local + e.astroPanel.getPosition()) << target;
    }
    // The card ends at y = 606 + 268 = 874, above the keyboard, which starts at 886 in this view.
    EXPECT_EQ (host.cardBounds(), R (14, 606, 452, 268));
    host.showStatus ("tour: noon on the equator");
    EXPECT_EQ (e.astroPanel.statusLabel.getText(), "tour: noon on the equator");

    // Leaving the orrery: once; with the grid already on nothing changes.
    host.leaveOrreryView();
    EXPECT_FALSE (e.orreryMode);
    EXPECT_FALSE ((bool) state().getProperty ("orreryView"));
    // The property is set behind the editor's back while orreryMode stays false. If the second
    // call did not stop early, it would write false over this value.
    state().setProperty ("orreryView", true, nullptr);
    host.leaveOrreryView();
    EXPECT_TRUE ((bool) state().getProperty ("orreryView")) << "no second write";

    host.showPage (5);
    EXPECT_EQ (e.currentPage, 5);
}
