#pragma once

#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The modulation matrix: eight rows, each routing a source (an LFO, the pulse, a sky value or the
// mod wheel) through a signed depth to a sound destination, then the two LFOs' rates and syncs
// and the three MPE expression amounts. Every control is bound to its parameter through an
// attachment, so automation, presets and undo reach the page through the tree; the page keeps
// nothing of its own beyond its widgets and three layout rectangles.
//
// [message thread]
class MatrixPanel : public juce::Component
{
public:
    using Tree = juce::AudioProcessorValueTreeState;

    static constexpr int numRows = 8;
    static constexpr int numKnobs = 5;   // LFO 1 rate, LFO 2 rate, Press>Amp, Press>Cut, Timb>Cut

    struct Row
    {
        PhoneComboBox source, destination;
        PhoneSlider depth;
        // Declared after the widgets: released before them.
        std::unique_ptr<Tree::ComboBoxAttachment> sourceAttachment;
        std::unique_ptr<Tree::ComboBoxAttachment> destinationAttachment;
        std::unique_ptr<Tree::SliderAttachment> depthAttachment;
    };

    // The tree outlives the panel.
    explicit MatrixPanel (Tree& tree);
    ~MatrixPanel() override;

    // The knobs' parameter IDs, captions as built ("LFO 1 Hz") and tooltips, in knob order.
    static const char* knobParameter (int index) noexcept;
    static const char* knobCaption (int index) noexcept;
    static const char* knobTooltip (int index) noexcept;
    static constexpr const char* syncTooltip = "Sync this LFO to the host clock (Free = the rate knob)";

    // An accent heading over a group, with side rules when the area has room.
    static void drawGroupHeading (juce::Graphics&, const juce::String& heading, juce::Rectangle<int> area);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    Row rows[numRows];
    PhoneSlider knobs[numKnobs];
    PhoneComboBox syncBoxes[2];
    std::unique_ptr<Tree::ComboBoxAttachment> syncAttachments[2];
    juce::Label captions[numKnobs];
    std::unique_ptr<Tree::SliderAttachment> knobAttachments[numKnobs];

    juce::Rectangle<int> lfoArea, mpeArea, headerArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPanel)
};
