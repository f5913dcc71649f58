#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The instrument's 149 host parameters. Their order is the host's parameter order and their IDs
// are the keys of automation and of the saved state: neither may change.
namespace Params
{
inline constexpr int numParameters = 149;

// Every parameter, flat (no groups), version hint 1, in host order.
// [message thread, may allocate]
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Params
