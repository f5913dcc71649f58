/*
 * Builds the feed rows, turns switch clicks into a bit mask, and lays out and paints the sheet
 * around them. The constructor takes the switch states from the live mask; each click then sends
 * all eight back through applyMask. Whether creditsText is visible is the only record of which
 * view is up: toggleCredits flips it, and paint reads it to choose the title, subtitle and privacy
 * text. resized places both views whichever is shown, so switching needs no new layout.
 */
#include "ui/world/NetPanel.h"

#include "VelquorinCredits.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

constexpr int privacyHeight = 58;
constexpr int maxRowHeight = 34;
} // namespace

juce::String NetPanel::creditsResource()
{
    return juce::String::fromUTF8 (VelquorinCredits::credits_txt, VelquorinCredits::credits_txtSize);
}

NetPanel::NetPanel (MorvanelProcessor& p) : processor (p)
{
    const int mask = netAllowedMask.load();
    const auto& ink = Lf::palette();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Row i, feedInfos[i] and bit i of the mask must stand for the same service; reordering
        // one alone would make a switch control another feed.
        const auto& info = feedInfos[i];
        auto& row = rows[i];
        const auto description = juce::String::fromUTF8 (info.description);

        // Retired rows' hosts are already bracketed, so they read "((retired))".
        row.toggle.setButtonText (juce::String::fromUTF8 (info.label) + "   (" + juce::String::fromUTF8 (info.host) + ")");
        row.toggle.setTooltip (description);
        row.toggle.setToggleState ((mask >> i) & 1, juce::dontSendNotification);
        row.toggle.setComponentID ("net-switch-" + juce::String (static_cast<int> (i)));
        row.toggle.onClick = [this] { applyMask(); };
        addAndMakeVisible (row.toggle);

        row.description.setText (description, juce::dontSendNotification);
        row.description.setFont (Lf::body (11.5f));
        row.description.setColour (juce::Label::textColourId, ink.inkSoft);
        addAndMakeVisible (row.description);
    }

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
    creditsButton.onClick = [this] { toggleCredits(); };
    addAndMakeVisible (creditsButton);

    creditsText.setMultiLine (true, true);
    creditsText.setReadOnly (true);
    creditsText.setScrollbarsShown (true);
    creditsText.setCaretVisible (false);
    // Font and text colour come before setText because a TextEditor gives them to text inserted
    // afterwards.
    creditsText.setFont (Lf::body (12.0f));
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        creditsText.setColour (id, juce::Colours::transparentBlack);
    creditsText.setColour (juce::TextEditor::textColourId, ink.ink);
    creditsText.setText (creditsResource(), false);
    creditsText.setComponentID ("net-credits");
    addChildComponent (creditsText);
}

NetPanel::~NetPanel() = default;

void NetPanel::applyMask()
{
    // Built from zero, not by changing one bit of the old mask, so bits above 7 end up clear. With
    // only switches 0 and 2 on, the mask is 1 + 4 = 5.
    int mask = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].toggle.getToggleState())
            mask |= 1 << i;

    // One store: a request already under way finishes, later ones see the new mask.
    netAllowedMask.store (mask);
    processor.apvts.state.setProperty ("netAllowMask", mask, nullptr);
}

void NetPanel::toggleCredits()
{
    // Read before the flip: it names the view being left, which is also the new visibility of the
    // rows.
    const bool creditsWereShown = creditsText.isVisible();
    creditsText.setVisible (! creditsWereShown);
    if (! creditsWereShown)
        creditsText.moveCaretToTop (false);

    for (auto& row : rows)
    {
        row.toggle.setVisible (creditsWereShown);
        row.description.setVisible (creditsWereShown);
    }

    const juce::String caption (creditsWereShown ? "credits" : "network");
    if (creditsButton.getButtonText() != caption)
        creditsButton.setButtonText (caption);
    repaint();
}

void NetPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 26, 5, 20, 18);
    creditsButton.setBounds (w - 96, 5, 66, 18);

    const int innerW = std::max (0, w - 24);
    int area = std::max (0, h - 24);
    const int top = std::min (area, 26);
    int y = top + 12;
    area -= top;

    creditsText.setBounds (12, y, innerW, area);

    // The bottom stays free for the privacy paragraph.
    const int rest = area - std::min (area, privacyHeight);
    // At height 300, 250 pixels remain below the heading and 192 above the paragraph, giving rows
    // of 24: 16 for the switch, 8 for the description. From 29 up the description has 13; in
    // shorter rows it shrinks first, and is gone at 16.
    const int rowH = std::min (rest / 8, maxRowHeight);
    const int switchH = std::max (rowH, 29) - 13;
    int remaining = rest;
    for (auto& row : rows)
    {
        const int o = std::min (remaining, rowH);
        remaining -= o;
        const int t = std::min (o, switchH);
        row.toggle.setBounds (12, y, innerW, t);
        row.description.setBounds (38, y + t, innerW, o - t);
        y += o;
    }
}

// Runs inside paint, so a control is touched only when its colour differs; after one change the
// stored colour matches and later paints leave it alone. The credits need applyColourToAllText
// because text already inserted keeps its own colour.
void NetPanel::followPalette()
{
    const auto& ink = Lf::palette();
    if (creditsText.findColour (juce::TextEditor::textColourId) != ink.ink)
        creditsText.applyColourToAllText (ink.ink, true);
    for (auto& row : rows)
        if (row.description.findColour (juce::Label::textColourId) != ink.inkSoft)
            row.description.setColour (juce::Label::textColourId, ink.inkSoft);
}

void NetPanel::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> sheet (5, 6, std::max (0, w - 10), std::max (0, h - 12));

    juce::DropShadow (ink.ink.withAlpha (static_cast<juce::uint8> (64)), 18, { 0, 4 }).drawForRectangle (g, sheet);
    g.setColour (ink.paper);
    g.fillRect (sheet);

    // Must come before this paint returns: JUCE draws the children afterwards, so they show the
    // new colours in the same pass.
    followPalette();
    Lf::drawDoubleRuleFrame (g, sheet.toFloat(), 0.0f);

    const bool credits = creditsText.isVisible();

    // The title sits in a gap of the frame.
    const juce::String title (credits ? "credits" : "network");
    const auto titleFont = Lf::smallCaps (13.0f).withExtraKerningFactor (0.14f);
    const float tabW = std::ceil (titleFont.getStringWidthFloat (title)) + 14.0f;
    // Spans y 0 to 12, centred on the sheet's top edge at 6. Its paper fill has to follow the
    // frame, or the rules would run through the title.
    const juce::Rectangle<float> tab (17.0f, 0.0f, tabW, 12.0f);
    g.setColour (ink.paper);
    g.fillRect (tab);
    g.setColour (ink.ink);
    g.setFont (titleFont);
    g.drawText (title, tab, juce::Justification::centred, false);

    g.setColour (ink.inkSoft);
    g.setFont (Lf::displayItalic (11.5f));
    g.drawText (credits ? "the data, type and code this instrument is made from"
                        : "everything this instrument can ever contact",
                juce::Rectangle<int> (17, 15, std::max (0, w - 120), 13), juce::Justification::centredLeft, true);

    if (! credits)
    {
        g.setFont (Lf::displayItalic (12.0f));
        g.drawFittedText (privacyText, juce::Rectangle<int> (14, h - privacyHeight, std::max (0, w - 28), 48),
                          juce::Justification::topLeft, 4);
    }
}
