/*
 * Works out whether a component's drawing can be seen and stops or restarts the timers that only
 * draw. canBeSeen() walks up the parents, then asks the window's peer, keeping the last reply in
 * lastAnswer. DrawingPause turns that result into a pause or resume, which followWindow() carries
 * through the component tree to each DrawingTimer. followTopLevel() has to run before the window's
 * events can reach DrawingPause.
 */
#include "ui/theme/OnScreen.h"

#include <utility>

namespace
{
struct Answer
{
    const juce::ComponentPeer* peer = nullptr;
    double askedAtMs = -1.0e9;
    bool minimised = false;
};

// The last window asked about: the app has one window, and a component whose window is another
// one simply asks again.
Answer lastAnswer;
} // namespace

namespace OnScreen
{
bool canBeSeen (const juce::Component& component)
{
    const juce::Component* top = &component;
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }

    const auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    const double now = juce::Time::getMillisecondCounterHiRes();
    // An answer taken at 1000 ms still serves at 1099 and is asked afresh at 1100; a clock reading
    // earlier than the stamp also asks again.
    if (peer != lastAnswer.peer || now - lastAnswer.askedAtMs >= answerLifetimeMs || now < lastAnswer.askedAtMs)
        lastAnswer = { peer, now, peer->isMinimised() };
    return ! lastAnswer.minimised;
}

void windowShown (const juce::Component& component)
{
    if (const auto* peer = component.getPeer(); peer != nullptr && peer == lastAnswer.peer)
        lastAnswer = {};
}

void DrawingTimer::pauseDrawing()
{
    if (! isTimerRunning())
        return;
    pausedIntervalMs = getTimerInterval();
    stopTimer();
}

void DrawingTimer::resumeDrawing()
{
    if (pausedIntervalMs <= 0)
        return;
    // The kept interval is zeroed as it is used, so a second resume returns early and does not
    // tick again.
    startTimer (std::exchange (pausedIntervalMs, 0));
    timerCallback();
}

void followWindow (juce::Component& root, bool seen)
{
    if (auto* timer = dynamic_cast<DrawingTimer*> (&root))
    {
        if (seen)
            timer->resumeDrawing();
        else
            timer->pauseDrawing();
    }
    for (auto* child : root.getChildren())
        followWindow (*child, seen);
}

DrawingPause::DrawingPause (juce::Component& c) : content (c) {}

DrawingPause::~DrawingPause()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void DrawingPause::followTopLevel()
{
    auto* top = content.getTopLevelComponent();
    if (top == window)
        return;
    if (window != nullptr)
        window->removeComponentListener (this);
    window = top;
    if (window != nullptr)
        window->addComponentListener (this);
}

void DrawingPause::check()
{
    setPaused (! canBeSeen (content));
}

void DrawingPause::componentBroughtToFront (juce::Component&)
{
    // The kept answer goes first; otherwise check() could read a minimised state up to 100 ms old
    // and leave the timers paused.
    windowShown (content);
    check();
}

void DrawingPause::componentBeingDeleted (juce::Component& c)
{
    // Forgetting the dying window keeps the destructor and followTopLevel() from calling into it
    // later.
    if (&c == window)
        window = nullptr;
}

void DrawingPause::setPaused (bool pause)
{
    if (pause == paused)
        return;
    paused = pause;
    followWindow (content, ! pause);
}
} // namespace OnScreen
