// The editor in a minimised window draws nothing: none of its timers asks for a repaint, on any
// page or view, and its drawing timers stand.

#include "tests/ui/OffscreenWindow.h"
#include "tests/ui/editor/EditorFixture.h"

#include "ui/theme/OnScreen.h"

#include <utility>
#include <vector>

TEST_F (EditorTest, AMinimisedWindowRepaintsNothingOnAnyPage)
{
    struct View
    {
        int page;
        bool orrery;
    };
    auto& e = build();
    OffscreenWindow window (e, 1600, 1200);
    for (const auto view : { View { 0, true }, View { 0, false }, View { 1, false }, View { 2, false }, View { 3, false },
                             View { 4, false }, View { 5, false }, View { 6, false }, View { 9, false } })
    {
        SCOPED_TRACE ("page " + juce::String (view.page) + (view.orrery ? " (orrery)" : ""));
        e.setOrreryView (view.orrery);
        e.setPage (view.page);
        pumpMessages (300);

        window.setMinimised (true);
        // The window's state is asked again after OnScreen::answerLifetimeMs; a tick already
        // running may finish its frame.
        pumpMessages (2 * (int) OnScreen::answerLifetimeMs + 100);
        window.resetCounts();

        pumpMessages (1000);   // thirty ticks of the fastest timer
        EXPECT_TRUE (window.requested().isEmpty()) << "asked to repaint " << window.requested().getBounds().toString();
        EXPECT_EQ (window.paintCount(), 0);

        // The drawing timers stand (no wake-ups at all), and run again as soon as the window is
        // back, before its first paint.
        const std::vector<std::pair<const char*, juce::Timer*>> drawing { { "wheel", &e.astroPanel.wheel },
                                                                          { "map", &e.mapStrip },
                                                                          { "meter", &e.levelMeter },
                                                                          { "section", &e.pulseSection } };
        for (const auto& [name, timer] : drawing)
            EXPECT_FALSE (timer->isTimerRunning()) << name;
        window.setMinimised (false);
        for (const auto& [name, timer] : drawing)
            EXPECT_TRUE (timer->isTimerRunning()) << name;
    }
}
