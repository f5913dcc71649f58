#pragma once

#include "ui/pages/PageParts.h"
#include "ui/theme/OnScreen.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The rain sound of the world sounds: which of its two layers play and three knobs for its colour
// and for how strongly the rain at the chosen place drives colour and level.
//
// The two layer switches are one choice parameter, "rain_mode": 0 Resonant, 1 Noise, 2 Both,
// 3 Off. A click on either toggle writes the mode from both; the poll sets both toggles from the
// mode (presets, undo and automation move it), without writing it back. The poll runs for the
// panel's whole life, also while it is hidden. Its "x" button hides the panel.
//
// [message thread]
class RainPanel : public juce::Component,
                  public OnScreen::DrawingTimer
{
public:
    static constexpr int numKnobs = 3;
    static constexpr int pollIntervalMs = 166;

    // The tree outlives the panel.
    explicit RainPanel (juce::AudioProcessorValueTreeState& tree);
    ~RainPanel() override;

    // The mode that a pair of toggles stands for, and the toggles that show a mode (an index
    // outside 0..3 shows both off, like Off).
    static int modeFor (bool resonant, bool noise) noexcept;
    static bool resonantIn (int mode) noexcept { return mode == 0 || mode == 2; }
    static bool noiseIn (int mode) noexcept { return mode == 1 || mode == 2; }

    // Writes "rain_mode" from the two toggles as one change gesture; nothing without the
    // parameter. The toggles' click action.
    void writeMode();

    // One poll: the toggles follow "rain_mode" (1, the noise layer alone, without the
    // parameter), without notifications. The timer calls it; tests call it directly.
    void advance();

    // A knob as every knob of this panel is made (no component ID).
    void bindKnob (PhoneSlider& knob, const char* parameterId,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::ToggleButton resonantToggle, noiseToggle;
    juce::Label resonantLabel { {}, "Resonant" }, noiseLabel { {}, "Noise" };
    PhoneSlider knobs[numKnobs];
    juce::Label labels[numKnobs];
    juce::TextButton closeButton { "x" };
    // Declared after the knobs: released before them.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachments[numKnobs];

private:
    void timerCallback() override { advance(); }

    juce::AudioProcessorValueTreeState& tree;
    juce::RangedAudioParameter* modeParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RainPanel)
};
