#include "params/ParamPointers.h"

void ParamPointers::bind (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& spec : Param::table())
    {
        auto* value = state.getRawParameterValue (spec.id);
        jassert (value != nullptr);
        values[(size_t) spec.index] = value;
    }
}
