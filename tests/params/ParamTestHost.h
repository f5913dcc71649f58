#pragma once

#include "params/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A bare processor that owns a parameter tree built from Params::createParameterLayout, so that
// tests see the parameters exactly as a host does: in host order, with their ranges and defaults.
// A test may give it another layout (a tree that lacks a parameter).
class ParamTestHost : public juce::AudioProcessor
{
public:
    ParamTestHost() : ParamTestHost (Params::createParameterLayout()) {}
    explicit ParamTestHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : apvts (*this, nullptr, "Morvanel", std::move (layout))
    {
    }

    const juce::String getName() const override { return "ParamTestHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};
