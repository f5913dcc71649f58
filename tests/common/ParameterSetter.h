#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

// Sets a parameter of the processor from a value in its own units, as a host or a page would
// (the parameter's range converts and clamps it). Fails the test for an unknown ID.
inline void setParameter (MorvanelProcessor& processor, const juce::String& id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
