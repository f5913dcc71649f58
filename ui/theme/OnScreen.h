#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether anything a component draws can be seen: the component and every parent are visible and
// its window is on the desktop and not minimised. The window's timers ask before they animate or
// repaint, so a minimised or hidden window does no drawing work, and the timers that only draw
// stop altogether while their window is minimised; when it comes back, the window system exposes
// it and the first paint draws the current state. [message thread]
//
// Asking the window system whether a window is minimised is a round trip to the display server,
// so the answer for each window is kept for a short while: with a dozen timers asking every
// frame, the window is asked about ten times a second, not hundreds.
namespace OnScreen
{
bool canBeSeen (const juce::Component&);

// How long a window's answer is kept (ms).
constexpr double answerLifetimeMs = 100.0;

// The window of the component was just mapped (shown or brought back from the dock): a kept
// answer that it is minimised no longer holds.
void windowShown (const juce::Component&);

// A timer that only animates what the window shows. While the window cannot be seen the window
// stops it: each tick would wake the process only to find nothing to draw, and a dozen of them
// cost more than the rest of a minimised app. It is started again, with one tick at once so that
// the first paint shows the current state, when the window shows again.
class DrawingTimer : public juce::Timer
{
public:
    // Stops the timer when it runs, keeping its interval.
    void pauseDrawing();
    // Starts a paused timer again and ticks once.
    void resumeDrawing();

private:
    int pausedIntervalMs = 0;
};

// Pauses (the window cannot be seen) or resumes every drawing timer of the component and its
// children.
void followWindow (juce::Component& root, bool seen);

// Keeps the drawing timers of a window's content in step with the window: paused while it cannot
// be seen (asked on the content's own slow tick), resumed the moment the window is mapped again,
// before the window system asks for the first paint.
class DrawingPause : private juce::ComponentListener
{
public:
    explicit DrawingPause (juce::Component& content);
    ~DrawingPause() override;

    // Asks whether the content can be seen and pauses or resumes its drawing timers.
    void check();
    // Listens to the window the content is in now (from the content's parentHierarchyChanged).
    void followTopLevel();

private:
    // The window system maps a window brought back from the dock and brings it to the front.
    void componentBroughtToFront (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void setPaused (bool);

    juce::Component& content;
    juce::Component* window = nullptr;
    bool paused = false;
};
} // namespace OnScreen
