#pragma once

#include "ui/theme/PageStandIn.h"

#include <functional>

class MorvanelProcessor;

// The step-sequencer page, waiting to be built. onSentToLoop is called with the 0-based loop
// layer after TO LOOP armed a render of the pattern into it. [message thread]
class SeqPanel : public PageStandIn
{
public:
    explicit SeqPanel (MorvanelProcessor&) : PageStandIn ("sequencer") {}

    std::function<void (int layer)> onSentToLoop;
};
