#pragma once

#include "params/Params.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

// Sets a parameter of the processor from a value in its own units. An unknown ID ends the
// benchmark program: a misspelt ID would otherwise measure another patch than the one named.
inline void setParameter (MorvanelProcessor& processor, const char* id, float value)
{
    if (! Params::setPlainValue (processor.apvts, id, value))
    {
        std::fprintf (stderr, "no parameter %s\n", id);
        std::abort();
    }
}
