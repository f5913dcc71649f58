#pragma once

#include "ui/theme/PageStandIn.h"

class MorvanelProcessor;

// The orbit page, waiting to be built. [message thread]
class OrbitPanel : public PageStandIn
{
public:
    explicit OrbitPanel (MorvanelProcessor&) : PageStandIn ("orbit") { setComponentID ("orbit-panel"); }
};
