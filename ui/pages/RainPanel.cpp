/*
 * Lays out the rain panel and keeps two toggles and one choice parameter in step in both
 * directions. A click folds both toggle states into a mode and writes it as a gesture; the timer
 * unfolds the parameter's value back into the toggles silently, so the two paths do not set each
 * other off. The knobs go through attachments and need no polling.
 */
#include "ui/pages/RainPanel.h"

#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>

namespace
{
using Lf = MorvanelLookAndFeel;

// Index i ties together the parameter, the caption, the knob, its label and its attachment, so
// both arrays must change in the same order.
constexpr const char* knobParameters[RainPanel::numKnobs] { "rain_color", "rain_track", "rain_drive" };
constexpr const char* knobCaptions[RainPanel::numKnobs] { "Color", "Rain>Color", "Rain>Level" };
} // namespace

RainPanel::RainPanel (juce::AudioProcessorValueTreeState& treeToUse)
    : tree (treeToUse), modeParameter (treeToUse.getParameter ("rain_mode"))
{
    for (auto* toggle : { &resonantToggle, &noiseToggle })
    {
        // The toggle has already flipped when onClick runs, so writeMode reads the new pair.
        toggle->onClick = [this] { writeMode(); };
        addAndMakeVisible (*toggle);
    }

    for (auto* label : { &resonantLabel, &noiseLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        label->setFont (Lf::smallCaps (12.5f).withExtraKerningFactor (0.08f));
        label->setColour (juce::Label::textColourId, Lf::palette().inkSoft);
        addAndMakeVisible (*label);
    }

    // Its paint covers it with paper, so nothing behind it is painted for its repaints.
    setOpaque (true);
    // Sets the toggles now, rather than leaving both off until the first poll 166 ms later.
    advance();
    startTimer (pollIntervalMs);

    for (int i = 0; i < numKnobs; ++i)
        bindKnob (knobs[i], knobParameters[i], attachments[i]);

    for (int i = 0; i < numKnobs; ++i)
    {
        PageParts::styleCaption (labels[i], knobCaptions[i]);
        addAndMakeVisible (labels[i]);
    }

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
}

RainPanel::~RainPanel()
{
    stopTimer();
}

int RainPanel::modeFor (bool resonant, bool noise) noexcept
{
    // The pair has to be tested first: either single test would also match it and lose one layer.
    if (resonant && noise)
        return 2;
    if (resonant)
        return 0;
    return noise ? 1 : 3;
}

void RainPanel::writeMode()
{
    if (modeParameter == nullptr)
        return;
    const int mode = modeFor (resonantToggle.getToggleState(), noiseToggle.getToggleState());
    // Parameters are set in the 0..1 range: with four choices, mode 2 becomes 2/3, which advance
    // scales back and rounds to 2.
    PageParts::setInGesture (modeParameter, modeParameter->convertTo0to1 ((float) mode));
}

void RainPanel::advance()
{
    const int mode = modeParameter != nullptr
                         ? juce::roundToInt (modeParameter->convertFrom0to1 (modeParameter->getValue()))
                         : 1;
    resonantToggle.setToggleState (resonantIn (mode), juce::dontSendNotification);
    noiseToggle.setToggleState (noiseIn (mode), juce::dontSendNotification);
}

void RainPanel::bindKnob (PhoneSlider& knob, const char* parameterId,
                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot)
{
    PageParts::bindKnob (*this, tree, knob, parameterId, slot, false);
}

void RainPanel::lookAndFeelChanged()
{
    // The captions hold colours of their own from the constructor, so a new palette reaches them
    // only if they are set again.
    PageParts::inkCaptions (labels, numKnobs);
    resonantLabel.setColour (juce::Label::textColourId, Lf::palette().inkSoft);
    noiseLabel.setColour (juce::Label::textColourId, Lf::palette().inkSoft);
    repaint();
}

void RainPanel::paint (juce::Graphics& g)
{
    g.fillAll (Lf::palette().paper);
    Lf::drawTitledFrame (g, getWidth(), getHeight(), "rain");
}

void RainPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 26, 5, 20, 18);

    const int L = std::max (0, w - 24), C = std::max (0, h - 24);
    const int T = std::min (C, 24);
    const int q = L / 4;

    // The toggles: a block of 82 px centred below the title band (it may start above the band's
    // end when the panel is short, rather than being cut off).
    const int e = T + (C - T - 82) / 2;
    const int Q = std::max (q, 8);
    const int labelW = std::max (0, Q - 72);
    resonantLabel.setBounds (16, e + 12, labelW, 38);
    resonantToggle.setBounds (Q - 52, e + 16, 56, 30);
    noiseLabel.setBounds (16, e + 56, labelW, 38);
    noiseToggle.setBounds (Q - 52, e + 60, 56, 30);

    // The knobs in columns 1 to 3; the last two columns take what is left, at most q.
    const int R = C - T - 18;
    // With h = 224, C is 200, R is 158 and K is 116, so the knobs start at y = 57 and their
    // captions at 177.
    const int K = std::min (R, 116);
    const int y = T + (R - K) / 2 + 12;
    // With w = 424, q is 100: the knobs start at x = 116, 216 and 316, each 92 px wide.
    int x = 16 + q, remaining = L - q;
    for (int k = 0; k < numKnobs; ++k)
    {
        const int column = std::clamp (remaining, 0, q);
        remaining -= column;
        const int knobW = std::max (0, column - 8);
        knobs[k].setBounds (x, y, knobW, std::max (0, K));
        labels[k].setBounds (x, y + std::max (0, K) + 4, knobW, 14);
        x += column;
    }
}
