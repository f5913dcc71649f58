#pragma once

#include "ui/theme/PageStandIn.h"

#include <functional>

class MorvanelProcessor;

// The world-map strip, waiting to be built. onLocationPicked is called after every pick of a
// place on the map. [message thread]
class MapStrip : public PageStandIn
{
public:
    explicit MapStrip (MorvanelProcessor&) : PageStandIn ("map") {}

    std::function<void()> onLocationPicked;
};
