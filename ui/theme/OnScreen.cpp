#include "ui/theme/OnScreen.h"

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
    if (peer != lastAnswer.peer || now - lastAnswer.askedAtMs >= answerLifetimeMs || now < lastAnswer.askedAtMs)
        lastAnswer = { peer, now, peer->isMinimised() };
    return ! lastAnswer.minimised;
}
} // namespace OnScreen
