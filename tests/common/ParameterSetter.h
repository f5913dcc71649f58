#pragma once

#include "params/Params.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

// Sets a parameter of the processor from a value in its own units, as a host or a page would
// (the parameter's range converts and clamps it). Fails the test for an unknown ID.
inline void setParameter (MorvanelProcessor& processor, const juce::String& id, float value)
{
    ASSERT_TRUE (Params::setPlainValue (processor.apvts, id, value)) << "no parameter " << id;
}
