/*
 * Lays a picker over a window's root component, paints its veil and card, and ends it by leaving
 * the modal state before reporting the choice. There is no state of its own here: the modal state
 * of the picker alone decides whether a choice still counts.
 */
#include "ui/theme/ModalCard.h"

#include "ui/theme/MorvanelLookAndFeel.h"

void ModalCard::present (juce::Component& picker, juce::Component& anyComponentOfWindow)
{
    auto& root = *anyComponentOfWindow.getTopLevelComponent();
    picker.setVisible (true);
    root.addChildComponent (picker);
    picker.setBounds (0, 0, root.getWidth(), root.getHeight());
    picker.toFront (true);
    picker.enterModalState (true, nullptr, true);
}

void ModalCard::dismissAndReport (juce::Component& picker, const std::function<void (int)>& report, int value)
{
    // Passing false asks whether the picker is modal at all, not whether it is the frontmost one.
    // As the state is left before the report runs, a second call made from within the report stops
    // here.
    if (! picker.isCurrentlyModal (false))
        return;
    auto call = report; // the picker and its members may be gone once the call runs
    picker.exitModalState (0);
    if (call)
        call (value);
}

void ModalCard::fillParent (juce::Component& picker)
{
    // Without a parent the bounds stay as they are.
    if (auto* parent = picker.getParentComponent())
        picker.setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void ModalCard::paintVeilAndCard (juce::Graphics& g, const juce::Component& picker, juce::Rectangle<int> card)
{
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)));
    // The veil covers the card's area too, so the opaque paper has to follow it.
    g.fillRect (picker.getLocalBounds());
    g.setColour (MorvanelLookAndFeel::palette().paper);
    g.fillRect (card);
    MorvanelLookAndFeel::drawDoubleRuleFrame (g, card.toFloat(), 0.0f);
}

// The colour is copied into the label, so a later change of palette shows only after another call;
// the two functions below work the same way.
void ModalCard::inkLabel (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, MorvanelLookAndFeel::palette().ink);
}

void ModalCard::inkSelectable (juce::Button& button)
{
    button.setColour (juce::TextButton::buttonOnColourId, MorvanelLookAndFeel::palette().accent);
}

void ModalCard::inkField (juce::TextEditor& field)
{
    const auto& ink = MorvanelLookAndFeel::palette();
    field.setColour (juce::TextEditor::backgroundColourId, ink.paper);
    field.setColour (juce::TextEditor::textColourId, ink.ink);
    field.setColour (juce::TextEditor::outlineColourId, ink.rule);
    field.setColour (juce::TextEditor::focusedOutlineColourId, ink.accent);
    field.setColour (juce::CaretComponent::caretColourId, ink.accent);
}
