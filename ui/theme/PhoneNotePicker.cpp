/*
 * Drives a modal card whose twelve note buttons are reused for each octave. The member octave
 * gives them their meaning: the step buttons change it and call refresh, which clamps it and then
 * renames, enables and highlights the same twelve buttons. A click combines the octave with the
 * button's index and leaves through finish, which dismisses the card and reports; Done and a click
 * beside the card leave without a report. resized computes cardBounds, which paint and mouseUp
 * then read, so drawing and hit test agree.
 */
#include "ui/theme/PhoneNotePicker.h"

#include "ui/theme/ModalCard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

PhoneNotePicker::PhoneNotePicker (int lowestNote, int noteSpan, std::function<void (int)> pickFunction,
                                  int currentNote)
    : lowest (lowestNote), span (noteSpan), current (currentNote), octave (currentNote / 12),
      onPick (std::move (pickFunction))
{
    titleLabel.setText ("Note", juce::dontSendNotification);
    for (auto* label : { &titleLabel, &octaveLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        ModalCard::inkLabel (*label);
        addAndMakeVisible (label);
    }

    octaveDownButton.onClick = [this]
    {
        --octave;
        refresh();
    };
    octaveUpButton.onClick = [this]
    {
        ++octave;
        refresh();
    };
    doneButton.onClick = [this] { exitModalState (0); };
    restButton.onClick = [this] { finish (-1); };
    for (auto* button : { &octaveDownButton, &octaveUpButton, &restButton, &doneButton })
        addAndMakeVisible (button);

    for (int i = 0; i < 12; ++i)
    {
        auto& button = noteButtons[static_cast<size_t> (i)];
        button.setComponentID ("note-" + juce::String (i));
        // octave is read at the click, not captured, so the handler follows the octave stepping.
        // With lowest 36 and octave 5, button 4 is note 64 and reports 28.
        button.onClick = [this, i] { finish (octave * 12 + i - lowest); };
        ModalCard::inkSelectable (button); // the current note
        addAndMakeVisible (button);
    }

    titleLabel.setComponentID ("note-title");
    octaveLabel.setComponentID ("note-octave");
    octaveDownButton.setComponentID ("note-down");
    octaveUpButton.setComponentID ("note-up");
    restButton.setComponentID ("note-rest");
    doneButton.setComponentID ("note-done");

    setComponentID ("phone-note-picker");
    refresh();
}

void PhoneNotePicker::show (juce::Component& anyComponentOfWindow, int lowest, int span,
                            std::function<void (int)> onPick, int current)
{
    ModalCard::present (*new PhoneNotePicker (lowest, span, std::move (onPick), current), anyComponentOfWindow);
}

//==============================================================================================
void PhoneNotePicker::refresh()
{
    // The octaves that hold an allowed note (integer division, as the octave of `current`).
    const int firstOctave = lowest / 12, lastOctave = (lowest + span) / 12;
    // Clamping here lets the constructor and the step buttons set octave without checks. With
    // lowest 36 and span 48 the octaves run from 3 to 7, and octave 7 has only note 84 enabled.
    octave = std::max (firstOctave, std::min (octave, lastOctave));

    // The internal octave counts from note 0, so note 60 lies in octave 5 and is shown as "Octave
    // 4".
    octaveLabel.setText ("Octave " + juce::String (octave - 1), juce::dontSendNotification);
    octaveDownButton.setEnabled (firstOctave < octave);
    octaveUpButton.setEnabled (octave < lastOctave);

    for (int i = 0; i < 12; ++i)
    {
        auto& button = noteButtons[static_cast<size_t> (i)];
        const int n = octave * 12 + i;
        // Empty above 127 (and below 0): there is no such MIDI note.
        const auto name = juce::MidiMessage::getMidiNoteName (n, true, true, 4);
        if (button.getButtonText() != name)
            button.setButtonText (name);
        button.setEnabled (lowest <= n && n <= lowest + span && name.isNotEmpty());
        // No notification, because a toggle change that sent a click would run onClick and close
        // the picker.
        button.setToggleState (n == current, juce::dontSendNotification);
    }
}

// Takes an offset from lowest or -1 for Rest. The two cannot collide, since an enabled note button
// gives 0 to span.
void PhoneNotePicker::finish (int value)
{
    ModalCard::dismissAndReport (*this, onPick, value);
}

//==============================================================================================
void PhoneNotePicker::resized()
{
    const int w = getWidth(), h = getHeight();
    // Eight pixels stay free on each side. A 360 x 640 window gives a card of 344 x 252 at (8,
    // 194).
    const int aw = std::max (w - 16, 0), ah = std::max (h - 16, 0);
    const int cw = std::min (aw, 400), ch = std::min (ah, 252);
    cardBounds = { (aw - cw) / 2 + 8, (ah - ch) / 2 + 8, cw, ch };
    const int X = cardBounds.getX() + 8, Y = cardBounds.getY() + 8;
    const int iw = std::max (cw - 16, 0);
    // The inner height not yet given to a row. At the full card height it is 236: two rows of 44
    // with a gap of 4 after each use 96, and the note rows end at 96 + 2 * 48 + 44 = 236.
    int left = std::max (ch - 16, 0);

    // Rest, the title and Done.
    const int rh = std::min (left, 44);
    left -= rh;
    // Done takes its width first, then Rest, and the title gets what remains, so a narrow card
    // keeps its way out longest.
    const int dw = std::min (iw, 64);
    const int rw = std::min (iw - dw, 64);
    doneButton.setBounds (X + iw - dw, Y, dw, rh);
    restButton.setBounds (X, Y, rw, rh);
    titleLabel.setBounds (X + rw, Y, iw - dw - rw, rh);

    // The octave: <, its name, >.
    const int g = std::min (left, 4);
    const int y2 = Y + rh + g;
    left -= g;
    const int rh2 = std::min (left, 44);
    left -= rh2;
    const int downW = std::min (iw, 48);
    const int gw = std::min (iw - downW, 48);
    octaveDownButton.setBounds (X, y2, downW, rh2);
    octaveUpButton.setBounds (X + iw - gw, y2, gw, rh2);
    octaveLabel.setBounds (X + downW, y2, iw - downW - gw, rh2);

    // Twelve notes, four to a row, rows 48 apart.
    const int g2 = std::min (left, 4);
    const int y3 = y2 + rh2 + g2;
    const int q = iw / 4;
    for (int i = 0; i < 12; ++i)
        noteButtons[static_cast<size_t> (i)].setBounds (X + (i % 4) * q, y3 + (i / 4) * 48, q - 3, 44);
}

void PhoneNotePicker::paint (juce::Graphics& g)
{
    ModalCard::paintVeilAndCard (g, *this, cardBounds);
}

void PhoneNotePicker::mouseUp (const juce::MouseEvent& event)
{
    if (! cardBounds.contains (event.getPosition()))
        exitModalState (0);
}

void PhoneNotePicker::parentSizeChanged()
{
    ModalCard::fillParent (*this);
}
