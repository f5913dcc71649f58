// The sky panel's controls: SAMPLE NOW (offline it ends in a modelled sample), LOCKS with "all",
// FEEDS with their messages, the masks mirrored from elsewhere, the status line's hold, the
// device position behind SAMPLE NOW, and what the panel hands the chart wheel.

#include "tests/ui/world/SkyPanelRig.h"

#include "sky/PlaceLookup.h"
#include "sky/SkyTime.h"
#include "ui/world/SkyReadouts.h"

namespace
{
void click (juce::Button& button)
{
    button.triggerClick();
    pumpPostedMessages();
}

AstroState skyWith (float kp, float solarWind)
{
    AstroState s;
    s.skyTimeUtcMs = SkyTime::utcMsFromCivil (2024, 8, 15, 12, 0);
    s.kp = kp;
    s.solarWindSpeed = solarWind;
    return s;
}

juce::String driveLine (AstroPanel& panel)
{
    return juce::StringArray::fromLines (panel.readoutLabel.getText())[4];
}
} // namespace

TEST_F (SkyPanelTest, SampleNowWithoutNetworkEndsInAModelledSample)
{
    auto& sample = part<juce::TextButton> ("sample-now");
    // Live off, so that no live pass follows the sample and takes over the status line.
    setLive (false);
    engine().setSkyTime (SkyTime::utcMsFromCivil (2000, 1, 1, 0, 0));
    ASSERT_FALSE (engine().atPresent.load());

    click (sample);
    EXPECT_TRUE (engine().atPresent.load());
    EXPECT_FALSE (live());                              // SAMPLE NOW leaves Live alone
    EXPECT_EQ (sample.getButtonText(), "SAMPLE NOW");   // no device position outside the standalone app

    // Every service is off: the engine tries twice, 3 s apart, then models the sky.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        panel->advance();
        return engine().skyStatus.load() == AstroEngine::offline && status().contains ("modeled");
    }, 30000)) << status();
    EXPECT_TRUE (status().startsWith ("offline | no network (firewall?) - modeled sample ")) << status();
    EXPECT_TRUE (panel->readoutLabel.getText().contains ("[modeled wx]"));
}

TEST_F (SkyPanelTest, LocksAndTheAllButton)
{
    auto& all = part<juce::TextButton> ("lock-all");
    ASSERT_EQ (panel->lockButtons.size(), 10u);
    EXPECT_EQ (panel->lockButtons[8]->getButtonText(), "rev");
    EXPECT_EQ (panel->lockButtons[9]->getTooltip(), "lock drum kit (punch, wobble, crush, tuning) (lit = the sky keeps its hands off)");

    click (part<juce::TextButton> ("lock-res"));
    click (part<juce::TextButton> ("lock-rev"));
    EXPECT_EQ (processor->skyLockMask.load(), 2 + 256);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("skyLockMask"), 258);

    panel->showMessage ("before");
    click (all);   // some unlit: all ten light
    EXPECT_EQ (processor->skyLockMask.load(), 1023);
    for (auto& button : panel->lockButtons)
        EXPECT_TRUE (button->getToggleState());
    click (all);   // all lit: all go out
    EXPECT_EQ (processor->skyLockMask.load(), 0);

    // Nine lit still lights the tenth.
    processor->setSkyLockMask (1023 - 16);
    panel->advance();
    click (all);
    EXPECT_EQ (processor->skyLockMask.load(), 1023);
    EXPECT_EQ (status(), "before");   // "all" writes no message
}

TEST_F (SkyPanelTest, FeedsSayWhatTheyCarry)
{
    auto& wx = part<juce::TextButton> ("feed-wx");
    EXPECT_TRUE (wx.getToggleState());

    click (wx);
    EXPECT_EQ (processor->skyFeedMask.load(), 31 - 4);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("skyFeedMask"), 27);
    EXPECT_EQ (status(), "WX feed OFF:  clouds, rain, storm energy -> rain sound, static, reverb wash");

    // The message holds while the panel refreshes.
    panel->advance();
    EXPECT_EQ (status(), "WX feed OFF:  clouds, rain, storm energy -> rain sound, static, reverb wash");

    click (wx);
    EXPECT_EQ (processor->skyFeedMask.load(), 31);
    EXPECT_EQ (status(), "WX feed ON:  clouds, rain, storm energy -> rain sound, static, reverb wash");

    // With SUN off the drive line no longer hears the solar wind or Kp.
    processor->setSkyFeedMask (31 - 1);
    engine().applySnapshot (skyWith (9.0f, 800.0f));
    panel->refreshSky();
    const auto quiet = driveLine (*panel);
    engine().applySnapshot (skyWith (0.0f, 300.0f));
    panel->refreshSky();
    EXPECT_EQ (driveLine (*panel), quiet);
    processor->setSkyFeedMask (31);
    panel->refreshSky();
    EXPECT_NE (driveLine (*panel), quiet);
}

TEST_F (SkyPanelTest, MasksChangedElsewhereShowWithoutRunningHandlers)
{
    int clicks = 0;
    for (auto& button : panel->lockButtons)
        button->onClick = [&clicks] { ++clicks; };
    for (auto& button : panel->feedButtons)
        button->onClick = [&clicks] { ++clicks; };

    processor->skyLockMask = 1 + 4;
    processor->skyFeedMask = 16;
    panel->advance();

    EXPECT_TRUE (panel->lockButtons[0]->getToggleState());
    EXPECT_FALSE (panel->lockButtons[1]->getToggleState());
    EXPECT_TRUE (panel->lockButtons[2]->getToggleState());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel->feedButtons[(size_t) i]->getToggleState(), i == 4) << i;
    EXPECT_EQ (clicks, 0);
}

TEST_F (SkyPanelTest, StatusMessagesHoldThenTheEngineStatusReturns)
{
    panel->statusHoldMs = 300;
    engine().setSkyTime (SkyTime::utcMsFromCivil (2024, 3, 10, 12, 0));
    panel->refreshSky();
    EXPECT_EQ (status(), "sky of 10 Mar 2024 12:00 UTC");

    panel->showMessage ("saved: somewhere");
    panel->refreshSky();
    EXPECT_EQ (status(), "saved: somewhere");
    juce::Thread::sleep (350);
    panel->refreshSky();
    EXPECT_EQ (status(), "sky of 10 Mar 2024 12:00 UTC");

    // Another part of the window writes straight into the label: held the same way.
    panel->statusLabel.setText ("aux texture: rain.wav (raise the AUX fader to hear it)", juce::dontSendNotification);
    panel->refreshSky();
    EXPECT_EQ (status(), "aux texture: rain.wav (raise the AUX fader to hear it)");
    juce::Thread::sleep (350);
    panel->refreshSky();
    EXPECT_EQ (status(), "sky of 10 Mar 2024 12:00 UTC");
}

TEST_F (SkyPanelTest, LiveAndInfluenceFollowTheirParameters)
{
    auto& liveToggle = part<juce::ToggleButton> ("live-toggle");
    auto& slider = part<PhoneSlider> ("influence-slider");
    EXPECT_TRUE (liveToggle.getToggleState());
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);

    setLive (false);
    processor->apvts.getParameter ("astro_influence")->setValueNotifyingHost (0.75f);   // 1.5 of 0..2
    pumpPostedMessages();
    EXPECT_FALSE (liveToggle.getToggleState());
    EXPECT_NEAR (slider.getValue(), 1.5, 1e-6);
    EXPECT_FALSE (engine().liveFollow.load());

    slider.setValue (0.0);
    pumpPostedMessages();
    EXPECT_EQ (processor->apvts.getRawParameterValue ("astro_influence")->load(), 0.0f);
    panel->refreshSky();
    EXPECT_TRUE (driveLine (*panel).endsWith ("reso +0.0   det +0c   drift x1.0")) << driveLine (*panel);
}

TEST_F (SkyPanelTest, WheelReceivesTheSkyTheLevelAndTheSunPhoto)
{
    processor->outputPeak[0] = 0.25f;
    processor->outputPeak[1] = 0.5f;
    ASSERT_TRUE (panel->wheel.levelSource != nullptr);
    EXPECT_EQ (panel->wheel.levelSource(), 0.5f);
    processor->outputPeak[0] = processor->outputPeak[1] = 0.0f;
    EXPECT_EQ (panel->wheel.levelSource(), 0.0f);

    engine().setSkyTime (SkyTime::utcMsFromCivil (2024, 8, 15, 12, 0));
    panel->refreshSky();
    EXPECT_EQ (panel->wheel.state.skyTimeUtcMs, SkyTime::utcMsFromCivil (2024, 8, 15, 12, 0));
    EXPECT_EQ (panel->wheel.state.aspects.size(), engine().getDisplayState().aspects.size());

    // The chart is dirtied only when something it draws moved.
    panel->wheel.chartDirty = false;
    panel->refreshSky();
    EXPECT_FALSE (panel->wheel.chartDirty);
    engine().setSkyTime (SkyTime::utcMsFromCivil (2024, 8, 15, 13, 0));
    panel->refreshSky();
    EXPECT_TRUE (panel->wheel.chartDirty);

    auto s = engine().getDisplayState();
    const auto hash = AstroPanel::chartHashOf (s, panel->wheel.partials, panel->wheel.ring);
    s.kp = 8.0f;   // a sky value the chart does not draw
    EXPECT_EQ (AstroPanel::chartHashOf (s, panel->wheel.partials, panel->wheel.ring), hash);
    s.aspects.push_back ({ 0, 1, 4, 0.5f });
    EXPECT_NE (AstroPanel::chartHashOf (s, panel->wheel.partials, panel->wheel.ring), hash);

    // The sun photo is shared, and dropped when the engine drops it.
    juce::Image photo (juce::Image::RGB, 8, 8, true);
    {
        const juce::ScopedLock sl (engine().displayLock);
        engine().sunImage = photo;
    }
    panel->refreshSky();
    EXPECT_TRUE (panel->wheel.sunPhoto == photo);
    {
        const juce::ScopedLock sl (engine().displayLock);
        engine().sunImage = {};
    }
    panel->refreshSky();
    EXPECT_FALSE (panel->wheel.sunPhoto.isValid());
}

//==============================================================================================
TEST_F (SkyPanelTest, DevicePositionMovesTheSkyThenSamplesIt)
{
    // Outside the standalone app there is no switch and SAMPLE NOW never asks for a position.
    EXPECT_FALSE (panel->useDeviceLocationToggle.isVisible());
    click (part<juce::TextButton> ("sample-now"));
    EXPECT_EQ (location.locationRequests, 0);

    build (true);
    auto& sample = part<juce::TextButton> ("sample-now");
    auto& toggle = part<juce::ToggleButton> ("use-device-location");
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE ((bool) processor->apvts.state.getProperty ("usePhoneLocation"));

    click (sample);
    EXPECT_EQ (location.locationRequests, 1);
    EXPECT_FALSE (sample.isEnabled());
    EXPECT_EQ (sample.getButtonText(), "LOCATING...");

    location.answer (48.8566, 2.3522);
    EXPECT_TRUE (sample.isEnabled());
    EXPECT_EQ (sample.getButtonText(), "SAMPLE NOW");
    const auto s = engine().getDisplayState();
    EXPECT_NEAR (s.latitude, 48.8566, 1e-9);
    EXPECT_NEAR (s.longitude, 2.3522, 1e-9);
    EXPECT_EQ (s.locationName, PlaceLookup::nameAt (48.8566, 2.3522));
    EXPECT_TRUE (engine().atPresent.load());

    // A failure is one sentence; the place stays.
    click (sample);
    location.fail (DeviceLocation::errorServiceUnavailable, "the location service is not running.");
    EXPECT_EQ (status(), "location: the location service is not running.");
    EXPECT_TRUE (sample.isEnabled());
    EXPECT_NEAR (engine().getDisplayState().latitude, 48.8566, 1e-9);
}

TEST_F (SkyPanelTest, OtherWaysOfSettingThePlaceDropAPendingPosition)
{
    build (true);
    auto& sample = part<juce::TextButton> ("sample-now");
    auto& toggle = part<juce::ToggleButton> ("use-device-location");
    engine().setSkyTime (SkyTime::utcMsFromCivil (2024, 3, 10, 12, 0));

    // Typing a place while locating: SAMPLE NOW is usable at once and a late fix is ignored.
    click (sample);
    ASSERT_FALSE (sample.isEnabled());
    typeAndReturn (part<juce::TextEditor> ("place-editor"), "51.5, -0.12");
    EXPECT_TRUE (sample.isEnabled());
    EXPECT_EQ (sample.getButtonText(), "SAMPLE NOW");
    location.answer (10.0, 10.0);
    EXPECT_DOUBLE_EQ (engine().getDisplayState().latitude, 51.5);

    // A pick on the map does the same.
    click (sample);
    panel->locationEdited();
    EXPECT_TRUE (sample.isEnabled());
    EXPECT_EQ (status(), "location set from map");

    // Switched off mid-request: the request ends, and SAMPLE NOW samples the chosen place only.
    click (sample);
    click (toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE ((bool) processor->apvts.state.getProperty ("usePhoneLocation"));
    EXPECT_TRUE (sample.isEnabled());
    const int requests = location.locationRequests;
    click (sample);
    EXPECT_EQ (location.locationRequests, requests);
    EXPECT_EQ (sample.getButtonText(), "SAMPLE NOW");

    // A rebuilt panel starts with the switch on, whatever the state held.
    panel.reset();
    panel = std::make_unique<AstroPanel> (*processor, location.factory());
    EXPECT_TRUE (panel->useDeviceLocationToggle.getToggleState());
    EXPECT_TRUE ((bool) processor->apvts.state.getProperty ("usePhoneLocation"));
}
