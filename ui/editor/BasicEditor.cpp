/*
 * Stacks the parameters, a status line and a keyboard in a resizable editor, and polls the status
 * text on a timer.
 */
#include "ui/editor/BasicEditor.h"

#include "processor/PluginProcessor.h"
#include "processor/ProcessLog.h"

BasicEditor::BasicEditor (MorvanelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      parameters (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    addAndMakeVisible (parameters);
    addAndMakeVisible (keyboard);
    addAndMakeVisible (status);
    status.setComponentID ("status");
    keyboard.setKeyWidth (22.0f);
    keyboard.setAvailableRange (24, 108);
    setResizable (true, true);
    setResizeLimits (600, 400, 2400, 1800);
    setSize (900, 640);
    // Fills the status at once; the first timer tick comes only 400 ms later.
    timerCallback();
    startTimer (400);
}

BasicEditor::~BasicEditor()
{
    stopTimer();
}

juce::String BasicEditor::statusText() const
{
    // A start-up notice hides the texture status for as long as it is not empty.
    const auto notice = ProcessLog::startUpNotice();
    return notice.isNotEmpty() ? notice : processor.auxTextureStatus;
}

void BasicEditor::timerCallback()
{
    status.setText (statusText(), juce::dontSendNotification);
}

void BasicEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void BasicEditor::resized()
{
    auto area = getLocalBounds();
    // Strips come off the bottom in order: at 640 px high, 90 and 24 leave 526 for the parameters.
    keyboard.setBounds (area.removeFromBottom (90));
    status.setBounds (area.removeFromBottom (24).reduced (8, 0));
    parameters.setBounds (area);
}
