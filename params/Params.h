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

// Sets the parameter `id` of the tree to `value` given in the parameter's own units: its range
// converts (and clamps) it, and the host hears of it at once, without a change gesture. Returns
// false, changing nothing, when the tree holds no parameter of that ID. [message thread]
bool setPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

// The same, but the change stays out of the tree's undo history: for a setting that its writer
// puts back itself (the guided tour's demonstrations), so that no undo step is left behind.
// Changes made before it still reach the history as they would have. [message thread]
bool setPlainValueUnrecorded (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);
} // namespace Params
