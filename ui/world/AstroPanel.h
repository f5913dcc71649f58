#pragma once

#include "ui/theme/PageStandIn.h"

class MorvanelProcessor;

// The sky page, waiting to be built: the members the editor reaches. The editor writes its
// one-line messages into statusLabel, tells the page whether the orrery view is active and where
// the wheel and the controls go, and calls locationEdited after the place was set from outside.
// [message thread]
class AstroPanel : public PageStandIn
{
public:
    explicit AstroPanel (MorvanelProcessor&) : PageStandIn ("sky")
    {
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setFont (MorvanelLookAndFeel::bodyItalic (13.0f));
        addAndMakeVisible (statusLabel);
    }

    void locationEdited() {}

    void resized() override
    {
        face = orreryLayout ? orreryWheelArea : juce::Rectangle<int>();
        const auto column = orreryLayout ? orreryControlsArea : getLocalBounds().reduced (8);
        statusLabel.setBounds (column.withTop (column.getBottom() - 22));
    }

    juce::Label statusLabel;
    bool orreryLayout = false;
    juce::Rectangle<int> orreryWheelArea, orreryControlsArea;
};
