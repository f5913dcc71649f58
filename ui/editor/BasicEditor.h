#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class MorvanelProcessor;

// A plain window for the processor until the instrument's own editor exists: every parameter
// in the framework's generic view, an on-screen keyboard that plays through the processor's
// keyboard state (its keys reach the audio thread as screen notes, and MIDI input lights them),
// and one status line (the start-up notice, else the aux texture's sentence).
class BasicEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit BasicEditor (MorvanelProcessor& processor);
    ~BasicEditor() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // What the status line shows now. [message thread]
    juce::String statusText() const;

private:
    void timerCallback() override;

    MorvanelProcessor& processor;
    juce::GenericAudioProcessorEditor parameters;
    juce::MidiKeyboardComponent keyboard;
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicEditor)
};
