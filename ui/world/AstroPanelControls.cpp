// The sky panel's controls of how much and which sky reaches the sound (SAMPLE NOW, Live,
// influence, LOCKS, FEEDS) and the device position that SAMPLE NOW may fetch first.

#include "ui/world/AstroPanel.h"

#include "processor/PluginProcessor.h"
#include "sky/AstroMapping.h"
#include "sky/PlaceLookup.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"
#include "ui/world/DateSeek.h"

using Lf = MorvanelLookAndFeel;

namespace
{
// The two captions the sample button switches between: the second stands while a device position
// is being fetched, and restoreSampleButton() puts the first back.
const char* const sampleNowText = "SAMPLE NOW";
const char* const locatingText = "LOCATING...";

// The full names of the ten sound destinations, for the lock tooltips.
const char* const destFullNames[AstroMapping::numDestinations] {
    "filter cutoff", "resonance", "filter env amount", "drift depth", "osc2 detune",
    "osc2 blend",    "pulse width", "delay",           "reverb",      "drum kit (punch, wobble, crush, tuning)"
};

// What each feed group carries and where it goes.
const char* const feedDescriptions[AstroMapping::numFeedGroups] {
    "solar wind, flares, Kp, sunspots -> cutoff, resonance, delay feedback",
    "moon phase, aspects, sun/moon altitude -> daylight filter, detune, PW",
    "clouds, rain, storm energy -> rain sound, static, reverb wash",
    "tide, geomagnetics, seismicity -> delay breathing, drift, PULSE drive",
    "earthquake events -> thumps, ground shake, standing rumble"
};

// Packs the toggles into bits: bit i is the button at position i, so the order of the vector is
// the meaning of the mask. With buttons 0 and 3 lit the result is 1 | 8 = 9.
int maskOf (const std::vector<std::unique_ptr<juce::TextButton>>& buttons)
{
    int mask = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            mask |= 1 << i;
    return mask;
}

// The reverse of maskOf: 9 lights buttons 0 and 3 and puts the others out. Bits past the last
// button are ignored. As no click handler runs, a caller that wants the mask stored has to store
// it itself.
void showMask (const std::vector<std::unique_ptr<juce::TextButton>>& buttons, int mask)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((mask & (1 << i)) != 0, juce::dontSendNotification);
}

std::unique_ptr<juce::TextButton> makeToggleButton (const juce::String& caption, const juce::String& tooltip,
                                                    const juce::String& id)
{
    // A toggling button flips its own state before onClick runs, so the handlers below read the
    // new state from the button instead of working it out.
    auto button = std::make_unique<juce::TextButton> (caption, tooltip);
    button->setClickingTogglesState (true);
    button->setComponentID (id);
    return button;
}
} // namespace

void AstroPanel::buildControls()
{
    sampleButton.setComponentID ("sample-now");
    sampleButton.onClick = [this] { sampleNow(); };
    addAndMakeVisible (sampleButton);

    liveToggle.setComponentID ("live-toggle");
    addAndMakeVisible (liveToggle);
    // The attachment keeps toggle and parameter in step both ways, which is why the toggle gets no
    // click handler here. It holds a reference to the toggle and must be destroyed before it.
    liveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, "astro_live",
                                                                                             liveToggle);

    influenceSlider.setComponentID ("influence-slider");
    influenceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    influenceSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 16);
    addAndMakeVisible (influenceSlider);
    // The attachment installs the parameter's own text function on the slider, so it has to be
    // made before the slider's text function is replaced below; the other way round the
    // replacement would be lost.
    influenceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.apvts, "astro_influence", influenceSlider);
    // Two decimals, like every fader of the window (the parameter's own text has seven).
    influenceSlider.textFromValueFunction = [] (double value) { return ShownNumber::fixed (value, 2); };
    // The box was already filled through the parameter's text function when the attachment was
    // made; this writes it again with the new one.
    influenceSlider.updateText();

    influenceLabel.setFont (Lf::smallCaps (10.5f));
    influenceLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (influenceLabel);
}

// Makes one toggle per destination and one per feed group. A lit lock holds the sky off, while a
// lit feed lets it in. Buttons are appended, so this must run once: a second run would add buttons
// whose bits lie past the masks.
void AstroPanel::buildLocksAndFeeds()
{
    const auto captionFont = Lf::smallCaps (11.0f).withExtraKerningFactor (0.14f);

    locksLabel.setFont (captionFont);
    addAndMakeVisible (locksLabel);
    // Buttons are appended in destination order, which makes bit i of the lock mask stand for
    // destination i.
    for (int i = 0; i < AstroMapping::numDestinations; ++i)
    {
        const juce::String caption (AstroMapping::destName (i));
        auto button = makeToggleButton (caption, "lock " + juce::String (destFullNames[i]) + " (lit = the sky keeps its hands off)",
                                        "lock-" + caption);
        button->onClick = [this] { updateLockMask(); };
        addAndMakeVisible (*button);
        lockButtons.push_back (std::move (button));
    }
    lockAllButton.setComponentID ("lock-all");
    lockAllButton.onClick = [this] { lockAllClicked(); };
    addAndMakeVisible (lockAllButton);
    // The stored mask can be shown only now, as showMask reaches just the buttons already in the
    // vector.
    showMask (lockButtons, processor.skyLockMask.load());

    feedsLabel.setFont (captionFont);
    addAndMakeVisible (feedsLabel);
    for (int i = 0; i < AstroMapping::numFeedGroups; ++i)
    {
        const juce::String caption (AstroMapping::feedName (i));
        auto button = makeToggleButton (caption, feedDescriptions[i], "feed-" + caption.toLowerCase());
        // The group is captured for the status message only; the mask is read from the whole row
        // of buttons.
        button->onClick = [this, i] { feedClicked (i); };
        addAndMakeVisible (*button);
        feedButtons.push_back (std::move (button));
    }
    showMask (feedButtons, processor.skyFeedMask.load());
}

//==============================================================================================
void AstroPanel::sampleNow()
{
    auto& engine = processor.astroEngine;
    // The requests are set before wake(), so that the engine finds them when it wakes.
    engine.atPresent = true;
    engine.resampleRequested = true;
    engine.wake();

    // The engine's "sampling the sky..." is the answer to this press.
    releaseStatusLine();

    // The sampling asked for above doesn't wait for the device. If a position arrives later,
    // deviceLocationArrived() asks for another one there.
    if (isStandalone() && useDeviceLocationToggle.getToggleState())
        sampleDeviceLocation();
}

void AstroPanel::updateLockMask()
{
    // The whole mask is rebuilt from the buttons rather than one bit flipped, so what the row
    // shows is what gets stored.
    processor.setSkyLockMask (maskOf (lockButtons));
}

void AstroPanel::lockAllClicked()
{
    // Only a fully locked row is released. With three of the ten locked, the first press locks all
    // ten and the next one clears them.
    const bool allLocked = processor.skyLockMask.load() == AstroMapping::allDestinationsMask;
    showMask (lockButtons, allLocked ? 0 : AstroMapping::allDestinationsMask);
    // showMask ran no handlers, so the new mask is stored here, once for the whole row.
    updateLockMask();
}

void AstroPanel::feedClicked (int group)
{
    processor.setSkyFeedMask (maskOf (feedButtons));

    // The button has already flipped, so this is the state after the click. A group outside the
    // row counts as off.
    const bool on = group >= 0 && group < (int) feedButtons.size() && feedButtons[(size_t) group]->getToggleState();
    const bool known = group >= 0 && group < AstroMapping::numFeedGroups;
    showMessage (juce::String (AstroMapping::feedName (group)) + (on ? " feed ON:  " : " feed OFF:  ")
                 + (known ? feedDescriptions[group] : ""));
}

void AstroPanel::mirrorMasks()
{
    // Without notification: a mask changed elsewhere shows here and runs no click handler.
    showMask (lockButtons, processor.skyLockMask.load());
    showMask (feedButtons, processor.skyFeedMask.load());
}

// Called before a moment chosen by hand is given to the engine. Without the parameter it does
// nothing.
void AstroPanel::switchLiveOff()
{
    if (auto* live = processor.apvts.getParameter ("astro_live"))
        DateSeek::leaveLive (*live);
}

//==============================================================================================
void AstroPanel::buildDeviceLocation()
{
    auto& toggle = useDeviceLocationToggle;
    toggle.setComponentID ("use-device-location");
    toggle.setTooltip ("Sample Now uses a fresh position from this device. Turn off to sample the selected place.");
    toggle.setToggleState (true, juce::dontSendNotification);
    // The toggle starts lit on each build, and the state property is overwritten to match,
    // whatever it held before.
    processor.apvts.state.setProperty ("usePhoneLocation", true, nullptr);
    toggle.onClick = [this] { deviceToggleClicked(); };
    addChildComponent (toggle);
    // Outside the standalone app the toggle stays lit but hidden, so sampleNow() tests
    // isStandalone() as well as the toggle.
    toggle.setVisible (isStandalone());
}

void AstroPanel::deviceToggleClicked()
{
    const bool on = useDeviceLocationToggle.getToggleState();
    processor.apvts.state.setProperty ("usePhoneLocation", on, nullptr);
    if (! on)
    {
        // Switching off during a request withdraws it and frees the button at once, without
        // waiting for deviceLocationArrived().
        deviceLocation.cancel();
        restoreSampleButton();
    }
}

// Ends the locating state. It may be called when no request is running, as the place entry and the
// map do.
void AstroPanel::restoreSampleButton()
{
    sampleButton.setEnabled (true);
    sampleButton.setButtonText (sampleNowText);   // repaints only when the text changed
}

void AstroPanel::sampleDeviceLocation()
{
    sampleButton.setEnabled (false);
    sampleButton.setButtonText (locatingText);

    // Drops an earlier request first, so that its answer can't be taken for this one's.
    deviceLocation.cancel();
    // The answer may come after the panel is gone; the SafePointer is then null and the result is
    // dropped.
    deviceLocation.request ([panel = juce::Component::SafePointer<AstroPanel> (this)] (DeviceLocation::Result result)
    {
        if (panel != nullptr)
            panel->deviceLocationArrived (result);
    });
}

void AstroPanel::deviceLocationArrived (const DeviceLocation::Result& result)
{
    // Comes before the test for failure, so the button is usable again on both ways out.
    restoreSampleButton();

    // A non-empty message means there is no position: the place and the sky stay as they were.
    if (result.message.isNotEmpty())
    {
        showMessage ("location: " + result.message);
        return;
    }

    auto& engine = processor.astroEngine;
    const auto name = PlaceLookup::nameAt (result.latitude, result.longitude);
    engine.setLocation (result.latitude, result.longitude, name, false);
    placeEditor.setText (name, juce::dontSendNotification);
    releaseStatusLine();
    refreshSky();

    // The engine names the place again on its own thread (its answer lands in the place editor),
    // then samples the present sky here.
    engine.reverseGeocodeRequested = true;
    engine.wake();
    engine.atPresent = true;
    engine.resampleRequested = true;
    engine.wake();
}
