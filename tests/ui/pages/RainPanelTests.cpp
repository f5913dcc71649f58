// The rain page: the two layer toggles and "rain_mode" stay in step both ways, the knobs are
// bound, and the layout follows its arithmetic (also on a panel too short for it).

#include "tests/common/TestEnvironment.h"
#include "tests/params/ParamTestHost.h"
#include "tests/ui/pages/PageRig.h"

#include "ui/pages/RainPanel.h"

#include <gtest/gtest.h>

namespace
{
// Counts the writes and change gestures a parameter receives.
struct WriteCount final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    int writes = 0, gestures = 0;
};

class Rain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mode = tree.apvts.getParameter ("rain_mode");
        ASSERT_NE (mode, nullptr);
        panel.setBounds (0, 0, 718, 352);
    }

    int modeNow() const { return juce::roundToInt (mode->convertFrom0to1 (mode->getValue())); }
    void setMode (int m) { mode->setValueNotifyingHost (mode->convertTo0to1 ((float) m)); }
    std::pair<bool, bool> toggles() const
    {
        return { panel.resonantToggle.getToggleState(), panel.noiseToggle.getToggleState() };
    }

    // A click as the framework delivers it: the toggle flips, then its click action runs.
    void click (juce::Button& button)
    {
        button.triggerClick();
        ASSERT_TRUE (pumpPostedMessages());
    }

    ParamTestHost tree;
    juce::RangedAudioParameter* mode = nullptr;
    RainPanel panel { tree.apvts };
};
} // namespace

TEST_F (Rain, TogglesWriteTheModeAndFollowItWithoutWritingBack)
{
    // Built on the default mode, Noise: only the noise layer shows.
    EXPECT_EQ (toggles(), std::pair (false, true));

    WriteCount count;
    mode->addListener (&count);

    // Clicks: Resonant on beside Noise is Both; Noise off leaves Resonant; both off is Off.
    const struct { juce::Button* toggle; int mode; } clicks[] {
        { &panel.resonantToggle, 2 }, { &panel.noiseToggle, 0 }, { &panel.resonantToggle, 3 }, { &panel.noiseToggle, 1 },
    };
    int expectedWrites = 0;
    for (const auto& c : clicks)
    {
        click (*c.toggle);
        EXPECT_EQ (modeNow(), c.mode);
        EXPECT_EQ (count.gestures, ++expectedWrites);   // one gesture per click
    }

    // The mode moved elsewhere (presets, undo, automation): the toggles follow within a poll,
    // and nothing is written back.
    const std::pair<bool, bool> shown[] { { true, false }, { false, true }, { true, true }, { false, false } };
    for (int m : { 3, 0, 2, 1 })
    {
        setMode (m);
        const int writes = count.writes;
        panel.advance();
        EXPECT_EQ (toggles(), shown[m]) << "mode " << m;
        EXPECT_EQ (count.writes, writes);
    }

    // The poll itself runs every 166 ms, also while the panel is hidden.
    panel.setVisible (false);
    setMode (3);
    const int writes = count.writes;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toggles() == std::pair (false, false); }, 2000));
    EXPECT_EQ (count.writes, writes);
    mode->removeListener (&count);
}

TEST_F (Rain, KnobsCaptionsAndCloseButton)
{
    const char* ids[] { "rain_color", "rain_track", "rain_drive" };
    const char* captions[] { "color", "rain>color", "rain>level" };
    for (int k = 0; k < RainPanel::numKnobs; ++k)
    {
        auto* param = tree.apvts.getParameter (ids[k]);
        panel.knobs[k].setValue (0.9, juce::sendNotificationSync);
        EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), 0.9f, 1e-5f) << ids[k];
        param->setValueNotifyingHost (param->convertTo0to1 (0.2f));
        EXPECT_NEAR (panel.knobs[k].getValue(), 0.2, 1e-5);
        EXPECT_EQ (panel.labels[k].getText(), captions[k]);
        EXPECT_TRUE (panel.knobs[k].getTooltip().isEmpty());
        EXPECT_TRUE (panel.knobs[k].getComponentID().isEmpty());
    }
    EXPECT_EQ (panel.resonantLabel.getText(), "Resonant");
    EXPECT_EQ (panel.noiseLabel.getText(), "Noise");

    panel.setVisible (true);
    click (panel.closeButton);
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (Rain, LayoutOnThePageAndOnAShortPanel)
{
    // 718 x 352: content 694 x 328 under a 24 px title band, columns of 173.
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (692, 5, 20, 18));
    EXPECT_EQ (panel.resonantLabel.getBounds(), juce::Rectangle<int> (16, 147, 101, 38));
    EXPECT_EQ (panel.resonantToggle.getBounds(), juce::Rectangle<int> (121, 151, 56, 30));
    EXPECT_EQ (panel.noiseLabel.getBounds(), juce::Rectangle<int> (16, 191, 101, 38));
    EXPECT_EQ (panel.noiseToggle.getBounds(), juce::Rectangle<int> (121, 195, 56, 30));
    for (int k = 0; k < RainPanel::numKnobs; ++k)
    {
        EXPECT_EQ (panel.knobs[k].getBounds(), juce::Rectangle<int> (189 + 173 * k, 121, 165, 116)) << k;
        EXPECT_EQ (panel.labels[k].getBounds(), juce::Rectangle<int> (189 + 173 * k, 241, 165, 14)) << k;
    }

    // 100 px high: the 82 px toggle block starts above the end of the title band (e = 9).
    panel.setSize (300, 100);
    EXPECT_EQ (panel.resonantToggle.getY(), 9 + 16);
    EXPECT_EQ (panel.noiseToggle.getY(), 9 + 60);
    panel.setSize (10, 10);   // nothing left: zero sizes, no failure
    EXPECT_EQ (panel.knobs[2].getWidth(), 0);
}

namespace
{
// A tree without "rain_mode".
juce::AudioProcessorValueTreeState::ParameterLayout withoutRainMode()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "rain_color", 1 }, "Color",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}
} // namespace

TEST (RainWithoutItsMode, ShowsTheNoiseLayerAndWritesNothing)
{
    ParamTestHost tree (withoutRainMode());
    RainPanel panel (tree.apvts);
    EXPECT_FALSE (panel.resonantToggle.getToggleState());
    EXPECT_TRUE (panel.noiseToggle.getToggleState());

    panel.resonantToggle.setToggleState (true, juce::dontSendNotification);
    panel.writeMode();   // no parameter: nothing happens
    panel.advance();
    EXPECT_FALSE (panel.resonantToggle.getToggleState());
}
