// The tour's machinery: starting and saving, entering a step, the 100 ms step clock, stopping
// and restoring, and the spotlight with its leader line to the card.

#include "ui/tour/Tour.h"

#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr int stepClockMs = 100;
constexpr float spotMargin = 5.0f;
} // namespace

Tour::Tour (Host hostToUse) : host (std::move (hostToUse)), card (*this)
{
    // Clicks pass through the overlay to the canvas; only the card takes them.
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    addChildComponent (card);
    buildSteps();
}

Tour::~Tour()
{
    stopTimer();
}

double Tour::nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

double Tour::secondsInStep() const
{
    return nowSeconds() - stepStartSeconds;
}

//==============================================================================================
void Tour::start()
{
    // The TOUR button toggles.
    if (isRunning)
    {
        stop();
        return;
    }
    isRunning = true;

    // The card and the spotlight are laid out for the grid view.
    if (host.leaveOrreryView)
        host.leaveOrreryView();

    // What the steps may change, saved before the first of them runs.
    const auto sky = host.getSkyState();
    savedLatitude = sky.latitude;
    savedLongitude = sky.longitude;
    savedPlaceName = sky.locationName;
    savedSkyTime = host.getSkyTime();
    savedAtPresent = host.isSkyAtPresent ? host.isSkyAtPresent() : false;
    savedFeedMask = host.getFeedMask();
    savedLockMask = host.getLockMask();
    savedInfluence = host.getInfluence();
    savedReverbMode = host.getReverbMode();

    setVisible (true);
    toFront (false);
    card.setVisible (true);
    resized();
    goTo (0);
    startTimer (stepClockMs);
}

void Tour::stop()
{
    finish (false);
}

void Tour::stopBeforeQuit()
{
    finish (true);
}

void Tour::finish (bool beforeQuit)
{
    if (! isRunning)
        return;
    stopTimer();
    isRunning = false;

    host.setFeedMask (savedFeedMask);
    host.setLockMask (savedLockMask);
    host.setInfluence (savedInfluence);
    host.setReverbMode (savedReverbMode);
    host.setLocation (savedLatitude, savedLongitude, savedPlaceName);

    // A sky that followed the present gets a fresh sample of the present, not the old moment;
    // before a quit the old moment goes back at once, since no sample could arrive before the
    // state is saved.
    if (savedAtPresent && host.sampleNow && ! beforeQuit)
        host.sampleNow();
    else
        host.setSkyTime (savedSkyTime);

    host.showStatus ("tour over - the world is yours");

    card.setVisible (false);
    setVisible (false);
    currentStep = -1;
}

//==============================================================================================
void Tour::goTo (int index)
{
    if (index < 0 || index >= (int) steps.size())
        return;

    currentStep = index;
    titleOverride.clear();
    bodyOverride.clear();
    stepStartSeconds = nowSeconds();
    card.done = false;

    const auto& step = steps[(size_t) index];
    if (step.enter)
        step.enter();

    const int count = (int) steps.size();
    card.stepLabel.setText ("tour " + juce::String::fromUTF8 ("\xc2\xb7") + " step " + juce::String (index + 1)
                                + " of " + juce::String (count),
                            juce::dontSendNotification);
    card.titleLabel.setText (titleOverride.isNotEmpty() ? titleOverride : step.title, juce::dontSendNotification);
    card.bodyLabel.setText (bodyOverride.isNotEmpty() ? bodyOverride : step.body, juce::dontSendNotification);
    card.promptLabel.setText (step.prompt, juce::dontSendNotification);
    card.ranges = step.ranges ? step.ranges() : std::vector<Range>();

    card.backButton.setEnabled (index > 0);
    const juce::String nextText = index + 1 >= count ? "FINISH" : "NEXT";
    if (card.nextButton.getButtonText() != nextText)
    {
        card.nextButton.setButtonText (nextText);
        card.nextButton.repaint();
    }

    // The number of bars may have changed.
    card.resized();
    card.repaint();
    repaint();
}

void Tour::timerCallback()
{
    advance();
}

void Tour::advance()
{
    if (! isRunning || currentStep < 0)
        return;

    const auto& step = steps[(size_t) currentStep];
    if (step.tick)
        step.tick (secondsInStep());

    const bool done = step.done ? step.done() : true;
    if (done != card.done)
    {
        card.done = done;
        card.repaint();
    }

    if (step.ranges)
    {
        card.ranges = step.ranges();
        card.repaint();
    }
}

//==============================================================================================
void Tour::resized()
{
    if (host.cardBounds)
        card.setBounds (host.cardBounds());
}

void Tour::lookAndFeelChanged()
{
    card.restyle();
    repaint();
}

void Tour::paint (juce::Graphics& g)
{
    if (! isRunning || currentStep < 0 || ! host.boundsOf)
        return;
    const auto& focus = steps[(size_t) currentStep].focus;
    if (focus.isEmpty() || focus == "plate")
        return;

    const auto target = host.boundsOf (focus);
    if (target.getWidth() <= 0 || target.getHeight() <= 0)
        return;

    g.setColour (MorvanelLookAndFeel::palette().accent);

    // The dashed rectangle a little outside the target.
    const auto spot = target.toFloat().expanded (spotMargin);
    juce::Path outline, dashed;
    outline.addRectangle (spot);
    const float dashes[] { 4.0f, 3.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);

    // The leader: from the card's point nearest the target's centre to the rectangle's point
    // nearest that, ending in a dot. Over the card only the dot shows.
    const auto centre = target.toFloat().getCentre();
    const auto cardArea = card.getBounds().toFloat();
    const juce::Point<float> from { std::clamp (centre.x, cardArea.getX(), cardArea.getRight()),
                                    std::clamp (centre.y, cardArea.getY(), cardArea.getBottom()) };
    const juce::Point<float> to { std::clamp (from.x, spot.getX(), spot.getRight()),
                                  std::clamp (from.y, spot.getY(), spot.getBottom()) };
    g.drawLine ({ from, to }, 1.0f);
    g.fillEllipse (to.x - 3.0f, to.y - 3.0f, 6.0f, 6.0f);
}
