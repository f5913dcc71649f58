// Day and night: one process-wide flag picks the palette every paint routine reads; the switch
// stores the choice in the processor's state (never through the undo manager) and refreshes what
// keeps colours or texts of its own: the DAY/NIGHT button, the octave label, the text of text
// editors and the value texts of sliders.

#include "ui/editor/PluginEditor.h"

namespace
{
using Lf = MorvanelLookAndFeel;

// Each component before its children, children in child order.
void visitTree (juce::Component& component, const std::function<void (juce::Component&)>& visit)
{
    visit (component);
    for (auto* child : component.getChildren())
        visitTree (*child, visit);
}

// True when the text shows a number with four or more decimals ("0.350000").
bool hasLongDecimals (const juce::String& text)
{
    const int dot = text.lastIndexOfChar ('.');
    return dot >= 0 && text.length() - dot - 1 >= 4;
}
} // namespace

void MorvanelEditor::applyTheme (bool night)
{
    Lf::setNight (night);
    lookAndFeel.applyInks();
    processorRef.apvts.state.setProperty ("nightTheme", night, nullptr);

    // The button names the ink it switches to.
    themeButton.setButtonText (night ? "DAY" : "NIGHT");

    const auto& ink = Lf::palette();
    octaveLabel.setColour (juce::Label::textColourId, ink.ink);
    octaveLabel.setColour (juce::Label::backgroundColourId, ink.paper);
    octaveLabel.setColour (juce::Label::outlineColourId, ink.ink);

    sendLookAndFeelChange();

    visitTree (*this, [&ink] (juce::Component& component)
    {
        // Text already in a text field keeps the colour it was typed in, and a field that was
        // given its own text colour when it was built (or recoloured) types on in that colour:
        // both take the new ink, in every field the window holds.
        if (auto* text = dynamic_cast<juce::TextEditor*> (&component))
            text->applyColourToAllText (ink.ink, true);

        if (auto* slider = dynamic_cast<juce::Slider*> (&component))
        {
            slider->updateText();
            if (hasLongDecimals (slider->getTextFromValue (slider->getValue())))
            {
                // The knobs' own compact form: 20.00k, 185, 0.35, -6.00.
                slider->textFromValueFunction = [] (double value) { return SectionComponent::knobText (value); };
                slider->updateText();
            }
        }
    });

    repaint();
}
