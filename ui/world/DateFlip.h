#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The sky's moment as four flip cards: day, month, year and time (UTC). A click on one of the
// first three asks for a pick list (onPick with the card), a click on the time card too (card 3);
// a click between the cards or outside them, or with no pick handler, is a plain click (onClick).
// It draws the cards only, no background. [message thread]
class DateFlip : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    DateFlip();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The card at x: 0 day, 1 month, 2 year, 3 time; -1 in a gap between cards or outside them.
    int cardAt (float x) const;

    // The card's rectangle in this component (y 1, the card height).
    juce::Rectangle<float> cardBounds (int card) const;

    std::function<void()> onClick;
    std::function<void (int)> onPick;
    std::int64_t shownTimeMs = 0;   // UTC ms since 1970-01-01

    // The month captions of the cards, "jan" .. "dec".
    static const char* const months[12];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DateFlip)
};

// "YYYY-MM-DD HH:MM" of a UTC moment, the year without leading zeros ("5-03-10 06:30").
// [any thread, may allocate]
juce::String formatUtc (std::int64_t utcMs);

// One flip card: shadow, face, inner and outer rule, the text centred, the flip line and its two
// hinges, in the current palette. [message thread]
void drawCard (juce::Graphics&, juce::Rectangle<float> card, const juce::String& text, const juce::Font& font);
