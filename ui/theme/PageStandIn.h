#pragma once

#include "ui/theme/MorvanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The face of a page that is not built yet: a thin frame with the page's name in it, so that the
// editor's layout and page switch can be seen and tested before the page itself exists. Each
// waiting page is a class of its own name that derives from this and carries the members the
// editor reaches. [message thread]
class PageStandIn : public juce::Component
{
public:
    explicit PageStandIn (const juce::String& pageName) : name (pageName) {}

    void paint (juce::Graphics& g) override
    {
        const auto area = face.isEmpty() ? getLocalBounds() : face;
        const auto& ink = MorvanelLookAndFeel::palette();
        g.setColour (ink.rule);
        g.drawRect (area.toFloat().reduced (1.0f), 0.6f);
        g.setColour (ink.inkSoft);
        g.setFont (MorvanelLookAndFeel::displayItalic (15.0f));
        g.drawText (name, area.reduced (8), juce::Justification::centred, true);
    }

protected:
    // Where the face is drawn, in this component's coordinates; empty: the whole component.
    juce::Rectangle<int> face;

private:
    juce::String name;
};
