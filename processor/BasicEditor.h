#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class MorvanelProcessor;

// A plain window for the processor until the instrument's own editor exists: every parameter
// in the framework's generic view, and an on-screen keyboard that plays through the processor's
// keyboard state.
class BasicEditor : public juce::AudioProcessorEditor
{
public:
    explicit BasicEditor (MorvanelProcessor& processor);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::GenericAudioProcessorEditor parameters;
    juce::MidiKeyboardComponent keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicEditor)
};
