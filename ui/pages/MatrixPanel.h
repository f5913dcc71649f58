#pragma once

#include "ui/theme/PageStandIn.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The modulation-matrix page, waiting to be built. [message thread]
class MatrixPanel : public PageStandIn
{
public:
    explicit MatrixPanel (juce::AudioProcessorValueTreeState&) : PageStandIn ("matrix") {}
};
