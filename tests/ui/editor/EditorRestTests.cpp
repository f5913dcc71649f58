// The window at rest: with nothing playing and nothing touched, the ticks of the editor, its
// meter, its sections and its pages repaint nothing; what moves repaints only itself (a live
// arc its dial, the meter its bars, a playhead its old and new place), the picture stays what a
// fresh paint of the whole window shows, and a minimised window repaints nothing.

#include "tests/params/ParamTestHost.h"
#include "tests/ui/OffscreenWindow.h"
#include "tests/ui/editor/EditorFixture.h"
#include "ui/theme/OnScreen.h"

namespace
{
using Lf = MorvanelLookAndFeel;

// The pixels in which two images of the same size differ by more than a small tolerance.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            if (d > 3)
                ++count;
        }
    return count;
}

juce::int64 areaOf (const juce::RectangleList<int>& region)
{
    juce::int64 sum = 0;
    for (const auto& r : region)
        sum += (juce::int64) r.getWidth() * r.getHeight();
    return sum;
}

// Whether every region requested lies within the area.
bool allWithin (const juce::RectangleList<int>& requested, juce::Rectangle<int> area)
{
    for (const auto& r : requested)
        if (! area.contains (r))
            return false;
    return true;
}

// Lets the window's minimised state be asked again (OnScreen keeps an answer a short while).
void outliveOnScreenAnswer()
{
    juce::Thread::sleep ((int) OnScreen::answerLifetimeMs + 20);
}

// What a fresh paint of the whole window shows, as an image.
juce::Image freshPaint (OffscreenWindow& window, juce::Component& content)
{
    content.repaint();
    window.paintPending();
    return window.image().createCopy();
}
} // namespace

class EditorAtRest : public EditorTest
{
protected:
    // Every tick of the window's own timers that draw, once, as the timers run them (the world's
    // panels keep timers of their own and are left out).
    void tickAll()
    {
        auto& e = *editor;
        nowMs += 33.0;
        e.timerCallback();
        e.levelMeter.advance (nowMs);
        for (auto* section : { &e.osc1Section, &e.osc2Section, &e.filterSection, &e.ampEnvSection, &e.unisonSection,
                               &e.filterEnvSection, &e.driftVoiceSection, &e.constellationSection, &e.pulseSection,
                               &e.worldMixSection, &e.delaySection, &e.drumsSection, &e.reverbMasterSection,
                               &e.orbitSection })
            section->advance();
        e.seqPanel.advance();
        e.loopPanel.advance();
    }

    // The editor in a window of its canvas's size on a page, in an ink.
    std::unique_ptr<OffscreenWindow> open (int page, bool orrery, bool night)
    {
        state().setProperty ("nightTheme", night, nullptr);
        state().setProperty ("orreryView", orrery, nullptr);
        auto& e = build();
        e.setOrreryView (orrery);
        e.setPage (page);
        auto window = std::make_unique<OffscreenWindow> (e, MorvanelEditor::canvasWidth, MorvanelEditor::canvasHeight);
        tickAll();   // the first ticks take their first looks
        window->paintPending();
        window->resetCounts();
        return window;
    }

    double nowMs = 1.0e6;
};

TEST_F (EditorAtRest, TicksRepaintNothingOnAnyPageInEitherInk)
{
    struct View
    {
        const char* name;
        int page;
        bool orrery;
    };
    for (const auto& view : { View { "SYNTH grid", 0, false }, View { "orrery", 0, true }, View { "SEQUENCER", 2, false },
                              View { "MATRIX", 3, false }, View { "LOOPS", 6, false } })
        for (const bool night : { true, false })
        {
            SCOPED_TRACE (juce::String (view.name) + (night ? " night" : " day"));
            auto window = open (view.page, view.orrery, night);
            for (int tick = 0; tick < 4; ++tick)
                tickAll();
            EXPECT_TRUE (window->requested().isEmpty()) << window->requested().getBounds().toString();
            window.reset();
            editor.reset();
        }
}

TEST_F (EditorAtRest, TheMeterRepaintsItsBarsUntilSilenceHasEmptiedThemThenNothing)
{
    auto window = open (3, false, true);
    auto& meter = editor->levelMeter;
    const auto meterArea = window->windowAreaOf (meter);

    processor->outputPeak[0] = 0.5f;
    processor->outputPeak[1] = 0.25f;
    tickAll();
    EXPECT_FALSE (window->requested().isEmpty());
    EXPECT_TRUE (allWithin (window->requested(), meterArea.withTrimmedBottom (4))) << "the bars, not their scale";

    // Silence: the bars fall by 0.86 a tick, from -6 dBFS past -60 dBFS in about 45 ticks.
    processor->outputPeak[0] = 0.0f;
    processor->outputPeak[1] = 0.0f;
    int ticks = 0;
    do
    {
        window->paintPending();
        window->resetCounts();
        tickAll();
    } while (! window->requested().isEmpty() && ++ticks < 100);
    EXPECT_GT (ticks, 30);
    EXPECT_LT (ticks, 60);
    for (int tick = 0; tick < 5; ++tick)
        tickAll();
    EXPECT_TRUE (window->requested().isEmpty());

    // The picture is what a fresh paint shows.
    window->paintPending();
    const auto ticked = window->image().createCopy();
    EXPECT_EQ (differingPixels (ticked, freshPaint (*window, *editor), meterArea), 0);
}

TEST_F (EditorAtRest, AMovingPlayheadRepaintsItsOldAndNewPlaceAlone)
{
    // The sequencer's grid: the playhead's column.
    {
        auto window = open (2, false, false);
        auto& page = editor->seqPanel;
        processor->seqPlaySlot = processor->seqSlot.load();
        processor->seqPlayStep = 3;
        tickAll();
        window->paintPending();
        window->resetCounts();

        processor->seqPlayStep = 4;
        tickAll();
        const auto grid = page.gridGeometry();
        const auto columns = window->windowAreaOf (page, juce::Rectangle<float> (SeqGridGeometry::left + 3.0f * grid.stepWidth,
                                                                                 SeqGridGeometry::top, 2.0f * grid.stepWidth,
                                                                                 grid.height)
                                                             .expanded (2.0f)
                                                             .getSmallestIntegerContainer());
        EXPECT_FALSE (window->requested().isEmpty());
        EXPECT_TRUE (allWithin (window->requested(), columns)) << window->requested().getBounds().toString();

        window->paintPending();
        const auto ticked = window->image().createCopy();
        EXPECT_EQ (differingPixels (ticked, freshPaint (*window, *editor), window->windowAreaOf (page)), 0);

        // Moved while another page is shown: nothing is repainted, and the page's first paint
        // when it comes back leaves the next tick nothing to put right.
        editor->setPage (3);
        window->paintPending();
        window->resetCounts();
        processor->seqPlayStep = 9;
        tickAll();
        EXPECT_TRUE (window->requested().isEmpty());
        editor->setPage (2);
        window->paintPending();
        window->resetCounts();
        tickAll();
        EXPECT_TRUE (window->requested().isEmpty());
        window.reset();
        editor.reset();
    }

    // The looper's display: an empty layer under a session tempo shows the transport's place.
    {
        auto& station = processor->loopStation;
        station.sessionTempoSet = true;
        station.positionBeats = 1.0;
        auto window = open (6, false, true);
        auto& display = editor->loopPanel.display;

        station.positionBeats = 2.0;
        tickAll();
        const auto requested = window->requested().getBounds();
        EXPECT_FALSE (requested.isEmpty());
        EXPECT_TRUE (window->windowAreaOf (display).contains (requested));
        EXPECT_LT (areaOf (window->requested()), 2 * 16 * display.getHeight()) << "two strips of the display";

        window->paintPending();
        const auto ticked = window->image().createCopy();
        EXPECT_EQ (differingPixels (ticked, freshPaint (*window, *editor), window->windowAreaOf (display)), 0);

        window->resetCounts();
        tickAll();
        EXPECT_TRUE (window->requested().isEmpty()) << "the transport stands still";
    }
}

TEST_F (EditorAtRest, ThePlatePaintedInPiecesIsThePlatePaintedWhole)
{
    // Pieces inside the inner ring, across each ring, across the horizon, in the title bar and
    // beyond every ring: each is painted only where its clip reaches. The orrery's circles have
    // their centre at 650, 466 and radii of 252, 346 and 410; pieces of 8 x 8 sit on them all
    // round, each reaching just inside or just outside.
    std::vector<juce::Rectangle<int>> pieces { { 560, 380, 60, 60 }, { 380, 440, 40, 40 }, { 280, 440, 40, 40 },
                                               { 225, 440, 30, 40 }, { 200, 10, 200, 30 }, { 20, 860, 60, 20 },
                                               { 600, 520, 480, 12 }, { 700, 40, 12, 420 } };
    for (const float r : { 252.0f, 346.0f, 410.0f })
        for (const float reach : { -5.0f, 5.0f })
            for (int k = 0; k < 24; ++k)
            {
                const float a = juce::MathConstants<float>::twoPi * (float) k / 24.0f;
                const juce::Point<float> p (650.0f + (r + reach) * std::cos (a), 466.0f + (r + reach) * std::sin (a));
                pieces.push_back (juce::Rectangle<float> (8.0f, 8.0f).withCentre (p).getSmallestIntegerContainer());
            }
    for (const bool orrery : { true, false })
        for (const bool night : { true, false })
        {
            SCOPED_TRACE (juce::String (orrery ? "orrery" : "grid") + (night ? " night" : " day"));
            auto window = open (0, orrery, night);
            const auto whole = freshPaint (*window, *editor);
            for (const auto& piece : pieces)
            {
                editor->backdrop.repaint (piece);
                window->paintPending();   // one piece a paint, so each has a clip of its own
            }
            EXPECT_EQ (differingPixels (window->image(), whole, whole.getBounds()), 0);
            window.reset();
            editor.reset();
        }
}

//==============================================================================================
namespace
{
// A section with one live knob, on a root in a display-less window.
class LiveSection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lf::setNight (false);
        lf.applyInks();
        root.setBounds (0, 0, 800, 800);
        knob = &section.addKnob ("filt_cutoff", "Cutoff", [this] { return live; });
        section.addKnob ("filt_reso", "Reso");
        section.addKnob ("filt_env_amt", "Sweep");
        root.addAndMakeVisible (section);
        root.setLookAndFeel (&lf);
    }

    void TearDown() override
    {
        window.reset();
        root.setLookAndFeel (nullptr);
    }

    void show (bool onRing)
    {
        if (onRing)
        {
            section.setBounds (root.getLocalBounds());
            section.setRadial (true, { 400.0f, 400.0f }, 300.0f, -60.0f, 120.0f, false);
        }
        else
        {
            section.setBounds (0, 0, 272, 260);
        }
        window = std::make_unique<OffscreenWindow> (root, 800, 800);
        section.advance();
        window->paintPending();
        window->resetCounts();
    }

    // The live value a fraction of the travel away from the knob's own place, towards the far end.
    float awayBy (double proportion) const
    {
        const double own = knob->valueToProportionOfLength (knob->getValue());
        return (float) knob->proportionOfLengthToValue (own < 0.5 ? own + proportion : own - proportion);
    }

    ParamTestHost tree;
    Lf lf;
    juce::Component root;
    SectionComponent section { tree.apvts, "FILTER" };
    juce::Slider* knob = nullptr;
    float live = std::nanf ("");
    std::unique_ptr<OffscreenWindow> window;
};
} // namespace

TEST_F (LiveSection, AMovingLiveValueRepaintsItsDialAloneOnTheRowAndOnTheRing)
{
    for (const bool onRing : { false, true })
    {
        SCOPED_TRACE (onRing ? "ring" : "row");
        live = std::nanf ("");
        show (onRing);
        const auto dial = window->windowAreaOf (section, SectionComponent::liveArcArea (*knob));

        section.advance();
        EXPECT_TRUE (window->requested().isEmpty()) << "nothing known, nothing moved";

        live = awayBy (0.3);
        section.advance();
        EXPECT_FALSE (window->requested().isEmpty());
        EXPECT_TRUE (allWithin (window->requested(), dial)) << window->requested().getBounds().toString();
        window->paintPending();
        window->resetCounts();

        // A move of far less than a pixel along the arc waits until the moves add up.
        live = awayBy (0.3001);
        section.advance();
        EXPECT_TRUE (window->requested().isEmpty());

        live = awayBy (0.45);
        section.advance();
        EXPECT_TRUE (allWithin (window->requested(), dial));
        window->paintPending();
        const auto ticked = window->image().createCopy();
        EXPECT_EQ (differingPixels (ticked, freshPaint (*window, root), ticked.getBounds()), 0);
        window.reset();
    }
}

TEST_F (LiveSection, AMinimisedWindowRepaintsNothingAndComesBackCurrent)
{
    live = awayBy (0.2);
    show (true);
    const auto before = window->image().createCopy();
    const auto dial = window->windowAreaOf (section, SectionComponent::liveArcArea (*knob));

    window->setMinimised (true);
    outliveOnScreenAnswer();
    live = awayBy (0.5);
    for (int tick = 0; tick < 3; ++tick)
        section.advance();
    EXPECT_TRUE (window->requested().isEmpty());

    // The window system exposes the whole window when it comes back: it shows the new place.
    window->setMinimised (false);
    outliveOnScreenAnswer();
    window->paintPending();
    const auto back = window->image().createCopy();
    EXPECT_GT (differingPixels (before, back, dial), 20);
    window->resetCounts();
    section.advance();
    EXPECT_TRUE (window->requested().isEmpty()) << "what the window shows is current";
}
