/*
 * Walks the parameter table and stores each raw value pointer under its row's index.
 */
#include "params/ParamPointers.h"

void ParamPointers::bind (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& row : Param::table())
    {
        auto* value = state.getRawParameterValue (row.id);
        jassert (value != nullptr);
        values[(size_t) row.index] = value;
    }
}
