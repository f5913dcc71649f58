#pragma once

#include "ui/theme/PageStandIn.h"

class MorvanelProcessor;

// The looper page, waiting to be built: the editor selects a layer after the sequencer page sent
// a pattern to it, starts and stops the looper's playback from the space bar and PLAY on this
// page, and reads whether the page shows the last take. [message thread]
class LoopPanel : public PageStandIn
{
public:
    explicit LoopPanel (MorvanelProcessor&) : PageStandIn ("looper") {}

    void selectLayer (int) {}
    void togglePlayback() {}

    bool takeView = false;
};
