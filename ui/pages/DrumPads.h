#pragma once

#include "ui/theme/PageStandIn.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The seven on-screen drum pads, waiting to be built: they play through the processor's
// keyboard state. [message thread]
class DrumPads : public PageStandIn
{
public:
    explicit DrumPads (juce::MidiKeyboardState&) : PageStandIn ("drum pads") {}
};
