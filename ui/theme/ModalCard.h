#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the modal pickers (the choice sheet, the note picker) share: how one is laid over a whole
// window and made modal, and its veil and card. The pickers live on the window's root component,
// outside the editor that carries the theme, so their own labels and buttons draw with the
// framework's default look; only the veil, the card and its frame come from the palette.
//
// [message thread]
namespace ModalCard
{
// Adds the picker as a visible child of the root component of the window that holds
// anyComponentOfWindow, covering all of it, brings it to the front with the keyboard focus and
// makes it modal. The modal manager deletes it once it leaves its modal state.
void present (juce::Component& picker, juce::Component& anyComponentOfWindow);

// The end of a pick: leaves the modal state (the modal manager deletes the picker after the
// current event), then calls a copy of report with value, when it holds a function. A picker that
// already left its modal state (a second click before it was taken away) reports nothing more.
void dismissAndReport (juce::Component& picker, const std::function<void (int)>& report, int value);

// The picker takes its parent's whole area again (for parentSizeChanged).
void fillParent (juce::Component& picker);

// The few colours a picker sets on its framework-drawn parts, from the palette: the default look
// would draw labels in white (lost on the day paper), a toggled-on button barely darker than the
// others (the chosen entry would not show) and a dark text field on which a soft hint vanishes.
void inkLabel (juce::Label&);           // text in ink
void inkSelectable (juce::Button&);     // toggled on: the accent
void inkField (juce::TextEditor&);      // paper ground, ink text, rule outline, accent focus and caret

// The veil over the whole picker (black at alpha 0x73) and the card: paper in a double rule.
void paintVeilAndCard (juce::Graphics&, const juce::Component& picker, juce::Rectangle<int> card);
} // namespace ModalCard
