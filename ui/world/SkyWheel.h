#pragma once

#include "sky/AstroState.h"
#include "sky/SkySpectrum.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SymbolText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

// The chart wheel as the sky panel sees it: the sky, spectrum, wave cycle and sun photo that the
// panel hands over, the change hash it keeps, and the five callbacks it installs. This plain
// version draws the body ring only (two rules and the nine glyphs at their longitudes); it takes
// no gestures and does not animate. [message thread]
class SkyWheel : public juce::Component
{
public:
    SkyWheel() { setComponentID ("sky-wheel"); }

    void paint (juce::Graphics& g) override
    {
        const auto& ink = MorvanelLookAndFeel::palette();
        const auto side = static_cast<float> (std::min (getWidth(), getHeight()));
        if (side < 8.0f)
            return;

        const auto centre = getLocalBounds().toFloat().getCentre();
        const float outer = side / 2.0f - 2.0f, inner = outer * 0.72f;
        g.setColour (ink.ink);
        g.drawEllipse (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (centre), 0.9f);
        g.setColour (ink.rule);
        g.drawEllipse (juce::Rectangle<float> (2.0f * inner, 2.0f * inner).withCentre (centre), 0.6f);

        // Longitude 0 on the left, counted anticlockwise, as a chart is read.
        const float glyphRadius = (outer + inner) / 2.0f, glyphSize = std::max (8.0f, (outer - inner) * 0.7f);
        g.setColour (ink.ink);
        for (int body = 0; body < AstroState::numBodies; ++body)
        {
            const auto angle = juce::degreesToRadians (180.0 - state.eclLongDeg[body]);
            if (! std::isfinite (angle))
                continue;
            const auto at = centre + juce::Point<float> (static_cast<float> (std::cos (angle)),
                                                         -static_cast<float> (std::sin (angle))) * glyphRadius;
            SymbolText::draw (g, juce::String::fromUTF8 (AstroState::bodySymbol (body)),
                              juce::Rectangle<float> (glyphSize * 1.6f, glyphSize * 1.6f).withCentre (at),
                              SymbolText::symbolFont (glyphSize), juce::Justification::centred);
        }
    }

    std::function<float()> levelSource;
    std::function<void (double)> onScrub;
    std::function<void()> onCaptionClick;
    std::function<void (int, double, bool)> onBodyDrag;
    std::function<void (int)> onBodyRestore;

    AstroState state;
    std::array<SkySpectrum::Partial, 9> partials {};
    float ring[512] {};
    juce::Image sunPhoto;
    bool chartDirty = true;
    std::uint64_t chartHash = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkyWheel)
};
