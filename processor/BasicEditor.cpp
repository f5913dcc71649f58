/*
 * Stacks the framework's generic parameter view above a 90-pixel on-screen keyboard, both fed by
 * the same processor.
 */
#include "processor/BasicEditor.h"

#include "processor/PluginProcessor.h"

BasicEditor::BasicEditor (MorvanelProcessor& p)
    : juce::AudioProcessorEditor (p),
      parameters (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    addAndMakeVisible (parameters);
    addAndMakeVisible (keyboard);
    keyboard.setKeyWidth (22.0f);
    keyboard.setAvailableRange (24, 108);
    setResizable (true, true);
    setResizeLimits (600, 400, 2400, 1800);
    // Setting the size triggers resized(), so it follows the adding of both children and the
    // setting of the limits.
    setSize (900, 640);
}

void BasicEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void BasicEditor::resized()
{
    auto area = getLocalBounds();
    keyboard.setBounds (area.removeFromBottom (90));
    parameters.setBounds (area);
}
