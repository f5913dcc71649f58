// The computer keyboard and the octave strip: seventeen letter keys play from the base octave
// through the on-screen keyboard, z and x move them by octaves, space starts and stops the
// transport, Ctrl-Z and Ctrl-Shift-Z undo and redo. The editor holds the keyboard focus; the
// on-screen keyboard presses the mapped keys in the processor's keyboard state, whose listener
// hands the notes to the audio thread without a lock.

#include "ui/editor/PluginEditor.h"

#include "ui/theme/OnScreen.h"

#include <algorithm>

namespace
{
using Lf = MorvanelLookAndFeel;

// Shift, Ctrl, Alt or the command key (Ctrl on Linux), as the keyboard is now.
bool anyModifierDown()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}
} // namespace

bool MorvanelEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain && tour != nullptr && tour->isRunning)
    {
        tour->stop();
        return true;
    }

    const bool space = key.getKeyCode() == juce::KeyPress::spaceKey;
    if (mods.isCommandDown())
    {
        if (space)
        {
            toggleSeqTransport();
            return true;
        }
        if (key.getKeyCode() == 'z' || key.getKeyCode() == 'Z')
        {
            if (mods.isShiftDown())
                processorRef.undoManager.redo();
            else
                processorRef.undoManager.undo();
            return true;
        }
    }
    else if (space)
    {
        toggleSeqTransport();
        return true;
    }

    // Lower case only: Shift-Z reaches the keyboard like any other key.
    const auto character = key.getTextCharacter();
    if (character == 'z' || character == 'x')
    {
        const int octave = juce::jlimit (lowestKeyOctave, highestKeyOctave, keyOctave + (character == 'z' ? -1 : 1));
        if (octave != keyOctave)
        {
            // The keyboard ends a key's note at the octave in force when the key comes up: a
            // note held across the move would never end. It ends now instead.
            if (! keysDown.isZero())
            {
                keyboard.focusLost (juce::Component::focusChangedDirectly);
                keysDown.clear();
            }
            keyOctave = octave;
            keyboard.setKeyPressBaseOctave (keyOctave);
        }
        updateOctaveIndicator();
        return true;
    }

    keyboard.keyPressed (key);
    return true;
}

bool MorvanelEditor::keyStateChanged (bool isKeyDown)
{
    keyboard.keyStateChanged (isKeyDown);
    refreshKeysDown();
    return true;
}

void MorvanelEditor::refreshKeysDown()
{
    const bool modifier = anyModifierDown();
    for (int i = 0; i < computerKeys.length(); ++i)
        keysDown.setBit (i, ! modifier && juce::KeyPress::isKeyCurrentlyDown (computerKeys[i]));
}

void MorvanelEditor::releaseStuckKeys()
{
    if (keysDown.isZero())
        return;

    // A modifier chord (Ctrl-Z while a note key is held) can swallow the note key's key-up.
    const bool modifier = anyModifierDown();
    for (int i = 0; i < computerKeys.length(); ++i)
    {
        if (keysDown[i] && (modifier || ! juce::KeyPress::isKeyCurrentlyDown (computerKeys[i])))
        {
            keyboard.keyStateChanged (false);
            refreshKeysDown();
            return;
        }
    }
}

void MorvanelEditor::takeFocusFromTheWindow()
{
    // The wrapper adds the editor before its window shows, so the grab of parentHierarchyChanged
    // can come too early, and an activated window focuses itself. The keys play only through
    // the editor: while the window is the active one and nothing inside it holds the focus, the
    // editor takes it. Never from another window or application.
    auto* peer = getPeer();
    if (peer == nullptr || ! peer->isFocused() || ! OnScreen::canBeSeen (*this))
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == getTopLevelComponent())
        grabKeyboardFocus();
}

//==============================================================================================
void MorvanelEditor::showPlayingSurface()
{
    const auto* engineMode = processorRef.apvts.getRawParameterValue ("engine_mode");
    const bool drums = engineMode != nullptr && engineMode->load() > 0.5f;
    if (keyboard.isVisible() == ! drums && drumPads.isVisible() == drums)
        return;

    keyboard.setVisible (! drums);
    octaveStrip.setVisible (! drums);
    octaveLabel.setVisible (! drums);
    drumPads.setVisible (drums);
    if (! drums)
        updateOctaveIndicator();
}

void MorvanelEditor::updateOctaveIndicator()
{
    const int base = 12 * keyOctave;
    const int end = std::min (base, 110) + 17;
    const auto r0 = keyboard.getRectangleForKey (base);
    const auto r1 = keyboard.getRectangleForKey (end);

    octaveStrip.setBounds (keyboard.getX() + (int) r0.getX(), keyboard.getY(),
                           std::max ((int) r1.getRight() - (int) r0.getX(), 40), 9);
    // Middle C is C4 everywhere in the window, as on the keyboard itself.
    octaveLabel.setText ("keys " + juce::MidiMessage::getMidiNoteName (base, true, true, 4)
                             + juce::String::fromUTF8 (" \xc2\xb7 Z/X"),
                         juce::dontSendNotification);
    // The label stays over the keyboard where the span starts below its lowest key (octave 1).
    constexpr int labelWidth = 96;
    const int labelX = std::clamp (keyboard.getX() + (int) r0.getX() + 4, keyboard.getX(),
                                   std::max (keyboard.getX(), keyboard.getRight() - labelWidth));
    octaveLabel.setBounds (labelX, keyboard.getY() + 10, labelWidth, 15);
    octaveStrip.toFront (false);
    octaveLabel.toFront (false);
}

void MorvanelEditor::OctaveStrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Path bracket;
    bracket.startNewSubPath (0.7f, h);
    bracket.lineTo (0.7f, 1.0f);
    bracket.lineTo (w - 0.7f, 1.0f);
    bracket.lineTo (w - 0.7f, h);
    g.setColour (Lf::palette().accent);
    g.strokePath (bracket, juce::PathStrokeType (1.4f));
}
