#pragma once

#include "ui/theme/PageStandIn.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The rain panel of the WORLD page, waiting to be built. The editor hides its close button.
// [message thread]
class RainPanel : public PageStandIn
{
public:
    explicit RainPanel (juce::AudioProcessorValueTreeState&) : PageStandIn ("rain")
    {
        addAndMakeVisible (closeButton);
    }

    juce::TextButton closeButton { "x" };
};
