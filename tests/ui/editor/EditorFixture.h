#pragma once

// An editor on a fresh processor in a temporary home, every network service off, the night flag
// reset after each test. A test may write state properties before it builds the editor.

#include "tests/common/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

class EditorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor.reset (dynamic_cast<MorvanelProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        MorvanelLookAndFeel::setNight (false);
        TempHomeTest::TearDown();
    }

    MorvanelEditor& build()
    {
        editor = std::make_unique<MorvanelEditor> (*processor);
        return *editor;
    }

    juce::ValueTree state() { return processor->apvts.state; }

    // Sets a parameter from a value in its own units.
    void setParam (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float param (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

    std::unique_ptr<MorvanelProcessor> processor;
    std::unique_ptr<MorvanelEditor> editor;
};
