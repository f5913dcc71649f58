// The parameter section: its items and their bindings, the ring switch and the poll that dims
// controls without effect. The layouts are in SectionLayout.cpp, the painting in
// SectionPainting.cpp.

#include "ui/theme/SectionComponent.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/OnScreen.h"
#include "ui/theme/ShownNumber.h"

#include <cmath>

namespace
{
using Tree = juce::AudioProcessorValueTreeState;
using Lf = MorvanelLookAndFeel;

// About twelve polls a second.
constexpr int pollIntervalMs = 83;
constexpr float dimmedAlpha = 0.38f;

// A knob's travel: from 7:30 round to 4:30, stopping at both ends.
constexpr float rotaryStart = 1.25f * juce::MathConstants<float>::pi;
// Angles run clockwise from 12 o'clock. The end is 135 degrees plus a full turn, so it stays above
// the start at 225 and the travel of 270 degrees passes over the top.
constexpr float rotaryEnd = 2.75f * juce::MathConstants<float>::pi;

// Shared by addKnob and setRadial: setRadial compares a knob's box with this size to decide
// whether to rebuild it.
constexpr int knobBoxWidth = 58, knobBoxHeight = 16;

juce::Font captionFont (bool onRing)
{
    return onRing ? Lf::smallCaps (12.5f).withExtraKerningFactor (0.12f)
                  : Lf::smallCaps (11.5f).withExtraKerningFactor (0.06f);
}

juce::Colour captionColour (bool onRing)
{
    return onRing ? Lf::palette().ink : Lf::palette().inkSoft;
}
} // namespace

SectionComponent::SectionComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& sectionTitle)
    : state (stateToUse), title (sectionTitle)
{
}

SectionComponent::~SectionComponent()
{
    // The timer is a base class and so outlives the items. It is stopped here, while the items its
    // callback walks through still exist.
    stopTimer();
}

//==============================================================================================
SectionComponent::Item& SectionComponent::addItem (std::unique_ptr<juce::Component> control, const juce::String& label,
                                                   float weight)
{
    auto caption = std::make_unique<juce::Label> (juce::String(), label.toLowerCase());
    caption->setJustificationType (juce::Justification::centred);
    caption->setFont (captionFont (false));
    caption->setColour (juce::Label::textColourId, captionColour (false));

    addAndMakeVisible (*control);
    addAndMakeVisible (*caption); // above the control

    Item item;
    item.control = std::move (control);
    item.label = std::move (caption);
    item.weight = weight;
    items.push_back (std::move (item));
    // This reference holds only until the next addItem, since push_back may move the items. The
    // controls live on the heap, so the references that addKnob and the others return stay valid.
    return items.back();
}

void SectionComponent::styleKnob (juce::Slider& knob, int boxWidth, int boxHeight)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
}

PhoneSlider& SectionComponent::addKnob (const juce::String& paramId, const juce::String& label,
                                        std::function<float()> liveValue, float weight,
                                        std::function<bool()> enabledWhen)
{
    auto knob = std::make_unique<PhoneSlider>();
    styleKnob (*knob, knobBoxWidth, knobBoxHeight);
    knob->setComponentID (paramId);

    // The attachment brings the parameter's range, skew, text parsing and default (double click).
    if (state.getParameter (paramId) != nullptr)
        sliderAttachments.push_back (std::make_unique<Tree::SliderAttachment> (state, paramId, *knob));
    // Has to follow the attachment, which installs its own formatter. updateText then rewrites the
    // value already shown in the old form.
    knob->textFromValueFunction = knobText;
    knob->updateText();

    // Taken before the move below empties the pointer; the knob itself stays where it is.
    auto& slider = *knob;
    auto& item = addItem (std::move (knob), label, weight);
    item.knob = &slider;
    item.liveValue = std::move (liveValue);
    item.enabledWhen = std::move (enabledWhen);

    // One timer serves the whole section, so a second knob with a live value or enable function
    // finds it running.
    if ((item.liveValue || item.enabledWhen) && ! isTimerRunning())
        startTimer (pollIntervalMs);
    return slider;
}

PhoneComboBox& SectionComponent::addCombo (const juce::String& paramId, const juce::String& label, float weight)
{
    auto box = std::make_unique<PhoneComboBox> (juce::String());
    // The cast gives null for an unknown ID as well as for another kind of parameter. IDs start at
    // 1 because the framework's combo box uses 0 for "nothing selected".
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (paramId)))
        for (int i = 0; i < choice->choices.size(); ++i)
            box->addItem (choice->choices[i], i + 1);

    // Attached after the list is filled, because the attachment selects the entry for the current
    // value at once and needs it to exist.
    if (state.getParameter (paramId) != nullptr)
        comboAttachments.push_back (std::make_unique<Tree::ComboBoxAttachment> (state, paramId, *box));

    auto& combo = *box;
    addItem (std::move (box), label, weight).arcWeight = 1.3f;
    return combo;
}

juce::ToggleButton& SectionComponent::addToggle (const juce::String& paramId, const juce::String& label)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setComponentID (paramId);
    if (state.getParameter (paramId) != nullptr)
        buttonAttachments.push_back (std::make_unique<Tree::ButtonAttachment> (state, paramId, *toggle));

    auto& button = *toggle;
    addItem (std::move (toggle), label, 0.6f);
    return button;
}

PhoneSlider& SectionComponent::addVSlider (const juce::String& paramId, const juce::String& label)
{
    auto fader = std::make_unique<PhoneSlider> (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    fader->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 13);
    fader->setComponentID (paramId);
    if (state.getParameter (paramId) != nullptr)
        sliderAttachments.push_back (std::make_unique<Tree::SliderAttachment> (state, paramId, *fader));
    fader->textFromValueFunction = [] (double value) { return ShownNumber::fixed (value, 2); };
    fader->updateText();

    auto& slider = *fader;
    // The item's knob pointer stays null, so setRadial leaves the fader's value box alone and the
    // poll looks for no live value.
    addItem (std::move (fader), label, 0.9f);
    return slider;
}

juce::TextButton& SectionComponent::addButton (const juce::String& text, std::function<void()> onClick,
                                               const juce::String& componentId, float weight)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->onClick = std::move (onClick);
    if (componentId.isNotEmpty())
        button->setComponentID (componentId);

    auto& textButton = *button;
    // The caption is empty but still made: the styling and dimming loops use each item's label
    // without a null check.
    addItem (std::move (button), {}, weight);
    return textButton;
}

//==============================================================================================
void SectionComponent::setRadial (bool on, juce::Point<float> ringCentre, float ringRadius, float arcStartDeg,
                                  float arcSpanDeg, bool innerRing)
{
    // The ring state is stored first, because styleLabels and resized below read it.
    radial = on;
    centre = ringCentre;
    radius = ringRadius;
    startDeg = arcStartDeg;
    spanDeg = arcSpanDeg;
    inner = innerRing;

    const auto boxPosition = on ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow;
    for (auto& item : items)
    {
        if (item.knob == nullptr)
            continue;
        auto& knob = *item.knob;
        // Setting the style rebuilds the value box, so only when something changes.
        if (knob.getTextBoxPosition() != boxPosition || ! knob.isTextBoxEditable()
            || knob.getTextBoxWidth() != knobBoxWidth || knob.getTextBoxHeight() != knobBoxHeight)
            knob.setTextBoxStyle (boxPosition, false, knobBoxWidth, knobBoxHeight);

        // The pop-up's parent is the topmost component at this moment, so the section should
        // already sit in its window when the ring is switched on.
        if (on)
            knob.setPopupDisplayEnabled (true, true, getTopLevelComponent(), 2000);
        else
            knob.setPopupDisplayEnabled (false, false, nullptr);
    }

    styleLabels();

    // On the ring every section's bounds cover the whole canvas: only the controls take clicks.
    setInterceptsMouseClicks (! on, true);
    setOpaque (false);
    // Called directly, since switching the layout need not change the bounds and then nothing else
    // would lay the items out again.
    resized();
    repaint();
}

void SectionComponent::setStacked (bool on)
{
    // While the ring is on the flag is only remembered, as the ring takes precedence over stacked
    // rows.
    if (on == stacked)
        return;
    stacked = on;
    resized();
}

// Matches by component ID, and one ID may match several items. addCombo sets no ID, so a combo box
// is reached only if the caller gave it one.
void SectionComponent::setRadialWeight (const juce::StringArray& componentIds, float arcWeight)
{
    for (auto& item : items)
        if (componentIds.contains (item.control->getComponentID()))
            item.arcWeight = arcWeight;

    // The row layouts use weight, not arcWeight, so off the ring the new share simply waits for
    // the next setRadial.
    if (radial)
        resized();
}

void SectionComponent::styleLabels()
{
    for (auto& item : items)
    {
        item.label->setFont (captionFont (radial));
        item.label->setColour (juce::Label::textColourId, captionColour (radial));
    }
}

// Each caption holds its own copy of the colour, so a new palette would not reach it by itself.
// Fonts depend only on the ring switch and stay as they are.
void SectionComponent::lookAndFeelChanged()
{
    // The palette may have changed: captions take their ink again.
    for (auto& item : items)
        item.label->setColour (juce::Label::textColourId, captionColour (radial));
    repaint();
}

//==============================================================================================
void SectionComponent::timerCallback()
{
    advance();
}

void SectionComponent::advance()
{
    applyEnabledAnswers();

    // Asked once a poll: whether anything this section draws can be seen at all.
    const bool seen = OnScreen::canBeSeen (*this);
    // The order of the tests matters: takeLiveValue runs before seen is looked at, so a hidden
    // section keeps its arcs current. With seen first, the next paint would show stale values.
    for (auto& item : items)
        if (item.knob != nullptr && item.liveValue && takeLiveValue (item) && seen)
            repaint (liveArcArea (*item.knob));
}

void SectionComponent::applyEnabledAnswers()
{
    for (auto& item : items)
    {
        if (! item.enabledWhen)
            continue;
        // Held as an int to compare with lastEnabled, whose initial -1 equals neither answer, so
        // the first poll sets the alpha whatever the answer is.
        const int enabled = item.enabledWhen() ? 1 : 0;
        if (enabled == item.lastEnabled)
            continue;
        // Dimmed, never disabled: the control keeps working and writing its parameter. Each
        // control and caption repaints itself when its alpha changes.
        item.lastEnabled = enabled;
        const float alpha = enabled != 0 ? 1.0f : dimmedAlpha;
        item.control->setAlpha (alpha);
        item.label->setAlpha (alpha);
    }
}

juce::String SectionComponent::knobText (double value)
{
    // Comes first because neither a NaN nor an infinity has a whole number for llround to return.
    if (! std::isfinite (value))
        return ShownNumber::dash();
    // Only the choice of form uses the magnitude; the signed value is what gets formatted. So
    // -2500 shows -2.50k, and -440.5 shows -441.
    const double magnitude = std::abs (value);
    if (magnitude >= 1000.0)
        return ShownNumber::fixed (value / 1000.0, 2) + "k";
    if (magnitude >= 100.0)
        return juce::String (static_cast<juce::int64> (std::llround (value))); // halves away from zero
    return ShownNumber::fixed (value, 2);
}
