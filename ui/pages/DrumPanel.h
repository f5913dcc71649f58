#pragma once

#include "ui/theme/PageStandIn.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The kit designer of the DRUMS page, waiting to be built. The editor hides its close button.
// [message thread]
class DrumPanel : public PageStandIn
{
public:
    explicit DrumPanel (juce::AudioProcessorValueTreeState&) : PageStandIn ("kit")
    {
        addAndMakeVisible (closeButton);
    }

    juce::TextButton closeButton { "x" };
};
