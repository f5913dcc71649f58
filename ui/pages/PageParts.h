#pragma once

#include "ui/theme/PhoneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the kit, rain and modulation-matrix pages build alike: knobs bound to parameters, their
// captions, choice lists, the accent group headings between two rules, and parameter writes made
// as one change gesture. [message thread]
namespace PageParts
{
using Tree = juce::AudioProcessorValueTreeState;

// One knob of a page: its parameter, its caption as built (shown in lower case) and its tooltip
// (null for none).
struct Knob
{
    const char* parameter;
    const char* caption;
    const char* tooltip;
};

// Makes the slider a knob (rotary, both drags, editable value box 52 x 14 below it, the window's
// knob travel and value text), binds it to the parameter through a slider attachment held in
// `slot` (replacing any earlier one), and adds it to the parent, visible. With setComponentId the
// knob's component ID is the parameter ID. An ID the tree does not hold leaves the knob unbound.
void bindKnob (juce::Component& parent, Tree& tree, PhoneSlider& knob, const juce::String& paramId,
               std::unique_ptr<Tree::SliderAttachment>& slot, bool setComponentId);

// A caption under a knob: the text in lower case, centred, small capitals 11.5 tracked 0.06, in
// the palette's soft ink.
void styleCaption (juce::Label& label, const juce::String& caption);

// The soft ink of the current palette on each caption again (after a theme switch).
void inkCaptions (juce::Label* labels, int count);

// One item per choice of a choice parameter, in choice order, with item IDs from 1 (so that an
// attachment maps item ID - 1 to the choice index). Any other ID leaves the box as it is.
void addChoices (juce::ComboBox& box, Tree& tree, const juce::String& paramId);

// A heading over a group of controls: the text in lower case, small capitals 11.5 tracked 0.1, in
// accent, centred in the top 12 px of the area; when the area is wider than the text plus 40, a
// 0.5 px rule on either side at area y + 7, 6 px in from the area's edges and 8 px clear of the
// text.
void drawGroupHeading (juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> area);

// Sets a parameter to a normalised value inside one change gesture, telling the host. Null does
// nothing.
void setInGesture (juce::RangedAudioParameter* parameter, float normalisedValue);
} // namespace PageParts
