#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The modal pitch picker: a veil over the whole window with a card of one octave of twelve note
// buttons, octave stepping, "Rest" and "Done". Notes are named with sharps and middle C (note 60)
// in octave 4, so the octave shown as "Octave 4" holds C4 to B4 (notes 60 to 71).
//
// It allows the notes lowest ... lowest + span (and only real MIDI notes, 0 ... 127) and opens on
// the octave of current, highlighting that note. A note button reports its note number minus
// lowest, "Rest" reports -1; each closes the picker first. "Done" and a click on the veil close it
// without a report. An empty onPick is never called.
//
// Its component ID is "phone-note-picker"; its parts carry the IDs "note-title", "note-octave",
// "note-down", "note-up", "note-rest", "note-done" and "note-0" to "note-11" (C to B).
//
// Everything here runs on the message thread.
class PhoneNotePicker : public juce::Component
{
public:
    // [message thread]
    PhoneNotePicker (int lowest, int span, std::function<void (int)> onPick, int current);

    // Makes a picker and lays it over the window that holds anyComponentOfWindow, modal; it
    // deletes itself when dismissed. [message thread]
    static void show (juce::Component& anyComponentOfWindow, int lowest, int span, std::function<void (int)> onPick,
                      int current);

    // Brings the shown octave into the allowed ones and every label and button up to date.
    // [message thread]
    void refresh();

    // The octave shown (the grid holds notes octave × 12 ... octave × 12 + 11) and the card.
    int shownOctave() const noexcept { return octave; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }

    // The component's overrides. [message thread]
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentSizeChanged() override;

private:
    void finish (int value);

    const int lowest;
    const int span;
    const int current;
    int octave;
    std::function<void (int)> onPick;
    juce::Rectangle<int> cardBounds;
    juce::Label titleLabel, octaveLabel;
    juce::TextButton octaveDownButton { "<" }, octaveUpButton { ">" }, restButton { "Rest" }, doneButton { "Done" };
    std::array<juce::TextButton, 12> noteButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneNotePicker)
};
