#pragma once

#include "ui/theme/OnScreen.h"
#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// A framed block of controls bound to parameters: knobs, combo boxes, toggles and vertical
// sliders attached to the parameter tree, plus plain text buttons, each with a lower-case caption.
//
// Layouts (chosen by resized, in this order of precedence):
// - the ring (setRadial on): the items sit along an arc of a circle, each taking a share of the
//   arc by its arcWeight; the section's bounds then cover the whole canvas and only its children
//   take clicks;
// - stacked rows (setStacked on): one item per row, each row's height by weight;
// - the staggered double row: knobs alternate between an upper and a lower row when that gives
//   them more room than one row would (three knobs or more, no vertical slider);
// - the single row: one column per item, each column's width by weight.
// All arithmetic of the row layouts is on integers, with a minimum against the remaining size so
// that nothing leaves the content area however the float weight sums drift.
//
// A knob may carry a live value (where the sound really is, modulation included), drawn as a teal
// arc from the knob's own position to it, and an enable function; a knob whose enable function
// says false is dimmed to alpha 0.38 with its caption, never disabled. The section polls both
// every 83 ms through advance(), but only once a knob asked for it. The arc shows the live value
// the last poll took, and a poll repaints only the dial whose arc moved by a visible amount, so a
// still section costs nothing and a moving value costs one dial.
//
// Order of use: construct; add the items (call order is layout order: left to right, top to
// bottom, clockwise on the ring); optionally setStacked and setRadialWeight; set the bounds;
// switch the ring on and off at any time. Items are never removed. A knob's value box is made by
// the look-and-feel it sees: set the theme on an ancestor after filling the section, or send a
// look-and-feel change once it is filled.
//
// Everything here runs on the message thread.
class SectionComponent : public juce::Component,
                         public OnScreen::DrawingTimer
{
public:
    // One control with its caption. Movable, not copyable.
    struct Item
    {
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::Label> label;
        float weight = 1.0f;          // share of the row's width, or of the height when stacked
        juce::Slider* knob = nullptr; // the control again when it is a knob (addKnob), else null
        float arcWeight = 1.0f;       // share of the ring's arc; a knob's size on the ring
        std::function<float()> liveValue; // optional, in the parameter's own units
        std::function<bool()> enabledWhen; // optional: whether the control has an audible effect
        int lastEnabled = -1;         // last answer of enabledWhen: -1 not yet asked, 0 or 1
        float arcLive = -1.0f;        // the live value's place on the travel (0..1) as the last
                                      // accepted poll took it, which the arc shows; -1 none
        float arcOwn = -1.0f;         // the knob's own place on the travel at that poll
    };

    // The parameter tree outlives the section. [message thread]
    SectionComponent (juce::AudioProcessorValueTreeState& state, const juce::String& title);
    ~SectionComponent() override;

    //==========================================================================================
    // Adding items. Knobs, toggles and vertical sliders take the parameter ID as component ID;
    // an ID the tree does not hold leaves the control unbound. Each returns the new control.
    // [message thread, allocates]

    // A rotary knob with an editable value box below (58 x 16), values shown by knobText. The
    // live value and the enable function may be empty; either one starts the section's poll.
    PhoneSlider& addKnob (const juce::String& paramId, const juce::String& label,
                          std::function<float()> liveValue = {}, float weight = 1.0f,
                          std::function<bool()> enabledWhen = {});

    // A combo box listing the choices of a choice parameter (item IDs from 1); any other
    // parameter gives an empty list. Its ring share is 1.3.
    PhoneComboBox& addCombo (const juce::String& paramId, const juce::String& label, float weight = 1.7f);

    // A toggle without text, weight 0.6.
    juce::ToggleButton& addToggle (const juce::String& paramId, const juce::String& label);

    // A vertical fader with an editable value box below (44 x 13, two decimals), weight 0.9.
    PhoneSlider& addVSlider (const juce::String& paramId, const juce::String& label);

    // A text button bound to nothing; componentId (when not empty) is its component ID, which
    // the look-and-feel may key a style on ("strike"). Its caption is empty.
    juce::TextButton& addButton (const juce::String& text, std::function<void()> onClick,
                                 const juce::String& componentId = {}, float weight = 1.0f);

    // The common step: takes the control, makes its caption (lower-cased, small capitals 11.5,
    // soft ink) and appends the item.
    Item& addItem (std::unique_ptr<juce::Component> control, const juce::String& label, float weight);

    //==========================================================================================
    // Layout. [message thread]

    // Switches the ring on (the items along the arc from startDeg over spanDeg degrees, clockwise
    // from 12 o'clock, about centre in this section's coordinates, their anchor points on radius;
    // inner puts the title rule inside the ring) or off (the row layouts again). On the ring the
    // knobs lose their value boxes and show their value in a pop-up while dragged or hovered.
    void setRadial (bool on, juce::Point<float> centre, float radius, float startDeg, float spanDeg, bool inner);

    // One item per row when on.
    void setStacked (bool on);

    // Sets the ring share of the items whose control carries one of the component IDs.
    void setRadialWeight (const juce::StringArray& componentIds, float arcWeight);

    bool isRadial() const noexcept { return radial; }
    bool isStacked() const noexcept { return stacked; }
    const juce::String& getSectionTitle() const noexcept { return title; }
    const std::vector<Item>& getItems() const noexcept { return items; }

    //==========================================================================================
    // One poll: asks every enable function and dims or restores the controls whose answer changed
    // (the first poll applies every answer), then takes every live value and, where an arc or the
    // knob under it moved by a quarter of a pixel or more, repaints that dial alone. While the
    // section cannot be seen the answers and values are still taken, but nothing is repainted:
    // the window's next paint shows them. The timer calls it every 83 ms; tests call it
    // directly. [message thread]
    void advance();

    // The area a knob's live arc may cover: its dial with the arc's stroke and dot around it, in
    // this section's coordinates. [message thread]
    static juce::Rectangle<int> liveArcArea (juce::Slider& knob);

    // Makes a slider one of the window's knobs: rotary, turned by horizontal and vertical drags,
    // over the knob travel from 7:30 round to 4:30, with an editable value box of the size given
    // below it. Bind it afterwards, then give it knobText (an attachment sets the parameter's own
    // value text). [message thread]
    static void styleKnob (juce::Slider&, int boxWidth, int boxHeight);

    // The value text of a knob: 1.50k from 1000 up (either sign), whole numbers from 100, else
    // two decimals; the magnitude before rounding picks the form (99.999 shows 100.00, 999.6
    // shows 1000). A value that is not finite shows "—". [any thread; allocates]
    static juce::String knobText (double value);

    // One glyph of the title laid along the ring: its character, the point it is centred on and
    // its rotation in degrees (clockwise).
    struct RingGlyph
    {
        juce::juce_wchar character;
        juce::Point<float> position;
        float rotationDeg;
    };

    // Where paint sets the title on the ring: along the arc of the title rule, centred on the
    // middle of the section's span, read left to right and upright on the lower half of the
    // circle too. Empty when the ring is off or the rule's radius is 0 or less. [message thread]
    std::vector<RingGlyph> ringTitleGlyphs() const;

    // The component's overrides. [message thread]
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

private:
    enum class Kind { knob, combo, toggle, textButton, other };
    static Kind kindOf (const Item&);

    void layOutRing();
    void layOutStacked (int top, int width, int height);
    void layOutStaggered (int top, int width, int height, int J);
    void layOutSingleRow (int top, int width, int height);
    float ringTitleRadius() const noexcept;
    void paintRingTitle (juce::Graphics&);
    void paintLiveArc (juce::Graphics&, const Item&);
    void styleLabels();
    void applyEnabledAnswers();
    bool takeLiveValue (Item&);

    bool radial = false;
    bool stacked = false;
    juce::Point<float> centre;
    float radius = 0.0f;
    float startDeg = 0.0f;
    float spanDeg = 0.0f;
    bool inner = false;
    juce::AudioProcessorValueTreeState& state;
    juce::String title;
    std::vector<Item> items;
    // Declared after the items, so they are destroyed before the controls they are bound to.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};
