// The tour's card: its labels and buttons, their layout, and the drawing of the paper, the
// frame, the bars and the done tick.

#include "ui/tour/Tour.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"

#include <algorithm>

namespace
{
using Lf = MorvanelLookAndFeel;

// These insets, the button row height and the gap of 8 above it are used by both resized() and
// barArea(), which must agree for the bars to land in the space kept for them.
constexpr int inset = 14, insetTop = 12;
constexpr int barRowHeight = 17, barBlockPadding = 6;
constexpr int buttonRowHeight = 24;
// spanAndValueColumns already contains valueColumn, so the "low … high" text gets 118 - 52 = 66
// pixels.
constexpr int labelColumn = 74, valueColumn = 52, spanAndValueColumns = 118;

// Takes up to `amount` from the top or bottom of an area, never more than is left.
juce::Rectangle<int> sliceTop (juce::Rectangle<int>& area, int amount)
{
    // The area is cut in place, so the order of the calls is the layout. std::clamp needs an upper
    // bound of at least 0, which is why the callers never start from a negative size.
    return area.removeFromTop (std::clamp (amount, 0, area.getHeight()));
}

juce::Rectangle<int> sliceBottom (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromBottom (std::clamp (amount, 0, area.getHeight()));
}

juce::Rectangle<int> sliceLeft (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromLeft (std::clamp (amount, 0, area.getWidth()));
}

juce::Rectangle<int> sliceRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (std::clamp (amount, 0, area.getWidth()));
}

int barBlockHeight (size_t bars)
{
    // Three bars take 3 * 17 + 6 = 57 pixels; no bars take none, and the body text gets that
    // height.
    return bars > 0 ? (int) bars * barRowHeight + barBlockPadding : 0;
}
} // namespace

Tour::Card::Card (Tour& owner) : tour (owner)
{
    setOpaque (true);   // paper over the whole card
    stepLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    bodyLabel.setJustificationType (juce::Justification::topLeft);
    // The text wraps at the card's width: left to itself, the framework squeezes a text of up to
    // 1/0.7 of the width onto one line of narrowed letters instead.
    bodyLabel.setMinimumHorizontalScale (1.0f);
    promptLabel.setJustificationType (juce::Justification::centredLeft);
    for (auto* label : { &stepLabel, &titleLabel, &bodyLabel, &promptLabel })
    {
        // Without the label's default border, text starts flush with the bars' labels at the
        // inset.
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    // The keys keep playing through the editor while the listener clicks the card.
    for (auto* button : { &backButton, &nextButton, &closeButton })
    {
        button->setWantsKeyboardFocus (false);
        // Both calls matter: the first refuses the focus, the second keeps a click from starting a
        // focus change at all.
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
    setComponentID ("tour-card");
    backButton.setComponentID ("tour-back");
    nextButton.setComponentID ("tour-next");
    closeButton.setComponentID ("tour-close");

    // On the first step this asks for index -1, which goTo() ignores; goTo() also disables the
    // button there.
    backButton.onClick = [this] { tour.goTo (tour.currentStep - 1); };
    nextButton.onClick = [this]
    {
        // The same test by which goTo() chooses the FINISH caption. With sixteen steps, step 14
        // moves on to 15, and at 15 the test 16 < 16 fails and the tour stops.
        if (tour.currentStep + 1 < (int) tour.steps.size())
            tour.goTo (tour.currentStep + 1);
        else
            tour.stop();
    };
    closeButton.onClick = [this] { tour.stop(); };

    restyle();
}

// The labels hold copies of the colours, so a palette change reaches them only when this runs
// again, from Tour::lookAndFeelChanged(). paint() reads the palette afresh.
void Tour::Card::restyle()
{
    const auto& ink = Lf::palette();
    stepLabel.setFont (Lf::smallCaps (11.5f).withExtraKerningFactor (0.14f));
    stepLabel.setColour (juce::Label::textColourId, ink.accent);
    titleLabel.setFont (Lf::display (17.0f));
    titleLabel.setColour (juce::Label::textColourId, ink.ink);
    bodyLabel.setFont (Lf::body (13.5f));
    bodyLabel.setColour (juce::Label::textColourId, ink.ink);
    promptLabel.setFont (Lf::displayItalic (13.5f));
    promptLabel.setColour (juce::Label::textColourId, ink.accent);
    repaint();
}

// Fixed rows are cut from both ends and the body gets the remainder. The result depends on
// ranges.size(), so goTo() calls this after setting the bars. advance() only repaints, so a step
// has to keep the same number of bars while it is shown.
void Tour::Card::resized()
{
    juce::Rectangle<int> area (inset, insetTop, std::max (0, getWidth() - 2 * inset),
                               std::max (0, getHeight() - 2 * insetTop));

    stepLabel.setBounds (sliceTop (area, 14));
    sliceTop (area, 2);
    titleLabel.setBounds (sliceTop (area, 24));

    auto buttons = sliceBottom (area, buttonRowHeight);
    closeButton.setBounds (sliceLeft (buttons, 26));
    sliceLeft (buttons, 6);
    backButton.setBounds (sliceLeft (buttons, 64));
    nextButton.setBounds (sliceRight (buttons, 78));

    sliceBottom (area, 8);
    // Left empty on purpose: paint() draws the bars here, at the place barArea() works out again.
    sliceBottom (area, barBlockHeight (ranges.size()));
    promptLabel.setBounds (sliceBottom (area, 20));
    sliceBottom (area, 4);

    // A card 300 high leaves the body 180 pixels without bars and 123 with three.
    bodyLabel.setBounds (area);
}

juce::Rectangle<int> Tour::Card::barArea() const
{
    if (ranges.empty())
        return {};
    // Repeats the bottom part of resized(). At height 300, available is 276 - 32 = 244; three bars
    // give a block of 57 starting at 12 + 244 - 57 = 199, and rows of 51 in total. The padding of
    // 6 stays below the last row.
    const int available = std::max (0, std::max (0, getHeight() - 2 * insetTop) - (buttonRowHeight + 8));
    const int block = std::min (barBlockHeight (ranges.size()), available);
    return { inset, insetTop + available - block, std::max (0, getWidth() - 2 * inset),
             std::max (0, block - barBlockPadding) };
}

void Tour::Card::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    // An opaque component must cover its whole area, since nothing behind it is painted.
    g.fillAll (ink.paper);
    Lf::drawDoubleRuleFrame (g, juce::Rectangle<float> (2.0f, 2.0f, std::max (0.0f, (float) getWidth() - 4.0f),
                                                        std::max (0.0f, (float) getHeight() - 4.0f)),
                             0.0f);

    auto bars = barArea();
    for (const auto& range : ranges)
        paintBar (g, range, sliceTop (bars, barRowHeight));

    // The tick is only a sign, drawn in the gap left of NEXT; the button works whether or not the
    // step is done. goTo() clears the flag and advance() sets it.
    if (done)
    {
        const auto next = nextButton.getBounds().toFloat();
        const float cy = next.getCentreY();
        juce::Path tick;
        tick.startNewSubPath (next.getX() - 22.0f, cy);
        tick.lineTo (next.getX() - 16.0f, cy + 6.0f);
        tick.lineTo (next.getX() - 7.0f, cy - 6.0f);
        g.setColour (ink.accent);
        g.strokePath (tick, juce::PathStrokeType (1.6f));
    }
}

// One row: the label, the bar with its marker, the span "low … high" and the value with its unit.
void Tour::Card::paintBar (juce::Graphics& g, const Range& range, juce::Rectangle<int> row) const
{
    const auto& ink = Lf::palette();
    auto columns = row;
    const auto labelArea = sliceLeft (columns, labelColumn);
    // Measured before the value column is cut, so a narrow row shrinks the span text and the bar
    // without negative widths.
    const int rest = columns.getWidth();
    const auto valueArea = sliceRight (columns, valueColumn);
    const auto spanArea = sliceRight (columns, std::min (spanAndValueColumns, rest) - valueArea.getWidth());

    g.setColour (ink.inkSoft);
    g.setFont (Lf::smallCaps (11.0f).withExtraKerningFactor (0.06f));
    g.drawText (range.label, labelArea, juce::Justification::centredLeft, true);

    g.setColour (ink.ink);
    g.setFont (Lf::body (12.0f));
    g.drawText (ShownNumber::fixed (range.value, 1) + range.unit, valueArea, juce::Justification::centredRight, true);

    g.setColour (ink.inkSoft);
    g.setFont (Lf::body (10.5f));
    g.drawText (ShownNumber::fixed (range.low, 1) + juce::String::fromUTF8 (" \xe2\x80\xa6 ")
                    + ShownNumber::fixed (range.high, 1),
                spanArea, juce::Justification::centredLeft, true);

    const float x1 = (float) (row.getX() + labelArea.getWidth() + 8);
    // The bar keeps 8 pixels free on each side. A row 300 wide leaves rest = 226, so the bar is
    // 226 - 118 - 16 = 92 long.
    const float length = (float) std::max (0, rest - std::min (spanAndValueColumns, rest) - 16);
    // For rows at least 12 high this is the middle: 6 + 2.5 = 8.5 in a row of 17.
    const float y = (float) row.getY() + 6.0f + (float) std::max (0, row.getHeight() - 12) * 0.5f;

    g.setColour (ink.ink);
    g.drawLine (x1, y, x1 + length, y, 0.7f);
    g.setColour (ink.rule);
    g.drawLine (x1, y + 2.5f, x1 + length, y + 2.5f, 0.5f);

    // A value outside the span pins the marker to its end; NaN to the left end.
    const float fraction = ShownNumber::clamp ((range.value - range.low) / std::max (range.high - range.low, 0.001f),
                                               0.0f, 1.0f);
    // A value of 4 in a span 0 to 10 gives 0.4, so 36.8 pixels along a bar of 92. At influence 0
    // the filter's low, high and value are all 0; the minimum divisor of 0.001 then avoids 0 / 0
    // and the marker rests at the left.
    const float markX = x1 + length * fraction;
    g.setColour (ink.accent);
    if (fraction > 0.0f)
        g.drawLine (x1, y, markX, y, 2.0f);

    juce::Path diamond;
    diamond.startNewSubPath (markX, y - 4.5f);
    diamond.lineTo (markX + 4.5f, y);
    diamond.lineTo (markX, y + 4.5f);
    diamond.lineTo (markX - 4.5f, y);
    diamond.closeSubPath();
    // The paper fill comes after the lines and before the outline, so the bar does not show
    // through the marker.
    g.setColour (ink.paper);
    g.fillPath (diamond);
    g.setColour (ink.ink);
    g.strokePath (diamond, juce::PathStrokeType (0.9f));
}
