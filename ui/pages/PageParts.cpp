/*
 * Builds and styles the controls that several pages have in common, and writes parameters on their
 * behalf. bindKnob ties a slider to the parameter tree, and the attachment it creates lives in the
 * caller's slot, which must not outlast the slider or the tree. Caption colours are copied into
 * the labels when set, so inkCaptions has to run again after the palette changes.
 */
#include "ui/pages/PageParts.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SectionComponent.h"

namespace PageParts
{
using Lf = MorvanelLookAndFeel;

void bindKnob (juce::Component& parent, Tree& tree, PhoneSlider& knob, const juce::String& paramId,
               std::unique_ptr<Tree::SliderAttachment>& slot, bool setComponentId)
{
    SectionComponent::styleKnob (knob, 52, 14);
    if (setComponentId)
        knob.setComponentID (paramId);

    // The old attachment must go before a new one is made, or both would drive the same slider for
    // a moment.
    slot.reset();
    if (tree.getParameter (paramId) != nullptr)
        slot = std::make_unique<Tree::SliderAttachment> (tree, paramId, knob);
    // The attachment gave the parameter's own value text (seven decimals); the window's knobs
    // all read alike.
    knob.textFromValueFunction = SectionComponent::knobText;
    // Replacing the function does not redraw the value box by itself.
    knob.updateText();

    parent.addAndMakeVisible (knob);
}

void styleCaption (juce::Label& label, const juce::String& caption)
{
    label.setText (caption.toLowerCase(), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (Lf::smallCaps (11.5f).withExtraKerningFactor (0.06f));
    label.setColour (juce::Label::textColourId, Lf::palette().inkSoft);
}

void inkCaptions (juce::Label* labels, int count)
{
    for (int i = 0; i < count; ++i)
        labels[i].setColour (juce::Label::textColourId, Lf::palette().inkSoft);
}

void addChoices (juce::ComboBox& box, Tree& tree, const juce::String& paramId)
{
    // The cast gives null for an unknown ID as well as for another parameter type.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (paramId)))
        for (int i = 0; i < choice->choices.size(); ++i)
            box.addItem (choice->choices[i], i + 1);
}

void drawGroupHeading (juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> area)
{
    const auto font = Lf::smallCaps (11.5f).withExtraKerningFactor (0.1f);
    const auto text = heading.toLowerCase();
    const float tw = font.getStringWidthFloat (text);

    g.setColour (Lf::palette().accent);
    g.setFont (font);
    g.drawText (text, area.getX(), area.getY(), area.getWidth(), 12, juce::Justification::centred, false);

    // Just above this width each rule is about 6 px long: half of 40, less 6 at the edge and 8
    // beside the text.
    if ((float) area.getWidth() <= tw + 40.0f)
        return;

    const float m = (float) (area.getX() + area.getWidth() / 2);
    const float y = (float) area.getY() + 7.0f;
    const float clear = tw / 2.0f + 8.0f;
    g.setColour (Lf::palette().rule);
    g.drawLine ((float) area.getX() + 6.0f, y, m - clear, y, 0.5f);
    g.drawLine (m + clear, y, (float) area.getRight() - 6.0f, y, 0.5f);
}

void setInGesture (juce::RangedAudioParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;
    // Hosts group the changes between begin and end, so the two calls must stay paired.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}
} // namespace PageParts
