#pragma once

#include "ui/pages/PageParts.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The kit designer: eleven knobs that shape the drum kit's character, grouped kick, snare, hat in
// an upper row and the drum bus below, each bound to one "drum_" parameter. The panel keeps no
// state beyond its widgets: the attachments keep knobs and parameters in step both ways. Its "x"
// button hides it (the editor hides that button where the panel is a page of its own).
//
// [message thread]
class DrumPanel : public juce::Component
{
public:
    static constexpr int numKnobs = 11;

    // The tree outlives the panel.
    explicit DrumPanel (juce::AudioProcessorValueTreeState& tree);
    ~DrumPanel() override;

    // The knob's parameter ID, caption as built ("Pitch") and tooltip, in knob order.
    static const char* knobParameter (int index) noexcept;
    static const char* knobCaption (int index) noexcept;
    static const char* knobTooltip (int index) noexcept;

    // A knob as every knob of this panel is made, its component ID the parameter ID.
    void bindKnob (PhoneSlider& knob, const char* parameterId,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot);

    // An accent heading over a group of knobs, with side rules when the area has room.
    static void drawGroupHeading (juce::Graphics&, const juce::String& heading, juce::Rectangle<int> area);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    PhoneSlider knobs[numKnobs];
    juce::Label labels[numKnobs];
    juce::TextButton closeButton { "x" };
    // Declared last: released before the knobs they observe.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachments[numKnobs];

private:
    juce::AudioProcessorValueTreeState& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPanel)
};
