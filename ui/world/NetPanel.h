#pragma once

#include "ui/theme/PageStandIn.h"

#include <array>

class MorvanelProcessor;

// The network page, waiting to be built: one row per remote service (a switch and its
// description), the close button, the credits button and the credits text. The page fills its
// rows itself; the editor shows and hides it. [message thread]
class NetPanel : public PageStandIn
{
public:
    explicit NetPanel (MorvanelProcessor&) : PageStandIn ("network") {}

    struct Row
    {
        juce::ToggleButton toggle;
        juce::Label description;
    };

    std::array<Row, 8> rows;
    juce::TextButton closeButton { "x" }, creditsButton { "credits" };
    juce::TextEditor creditsText;
};
