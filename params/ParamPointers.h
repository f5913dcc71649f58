#pragma once

#include "params/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The raw value of every parameter, resolved once from the parameter tree through the parameter
// table and never looked up by ID again: the handles the audio thread reads. Indexed like the
// table (params[Param::filtCutoff]).
class ParamPointers
{
public:
    using Value = std::atomic<float>*;

    // Resolves every handle; each ID of the table exists in a layout built from it, so none
    // stays null. [message thread]
    void bind (juce::AudioProcessorValueTreeState& state);

    // [any thread, after bind]
    Value operator[] (Param::Index index) const noexcept { return values[(size_t) index]; }

    // The value now (relaxed: each parameter is read once per block, on its own). [any thread]
    float read (Param::Index index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }

    static constexpr int count = Param::count;

private:
    std::array<Value, (size_t) Param::count> values {};
};
