/*
 * Builds, lays out and paints a page of eleven parameter knobs from one table, knobRows, whose
 * order is the index shared by knobs, captions, tooltips and attachments. The constructor walks
 * the table to bind and label the widgets; resized() then places them, and paint() draws the
 * background, frame and headings. Both work out the same columns and bands separately from the
 * panel's size, so a change of geometry in one must be made in the other.
 */
#include "ui/pages/DrumPanel.h"

#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>

namespace
{
using Lf = MorvanelLookAndFeel;

// Kick, snare and hat in the upper row (six columns), the bus below (five columns).
constexpr PageParts::Knob knobRows[DrumPanel::numKnobs] {
    { "drum_kick_pitch", "Pitch", "Kick fundamental frequency" },
    { "drum_kick_punch", "Punch", "Kick pitch-drop depth and speed - low = soft thud, high = punchy 808 knock" },
    { "drum_kick_click", "Click", "Kick attack click level" },
    { "drum_snare_body", "Body", "Snare shell pitch" },
    { "drum_snare_snap", "Snap", "Snare balance: body tone vs. wire noise" },
    { "drum_hat_tone", "Tone", "Hi-hat brightness (noise highpass)" },
    { "drum_drive", "Drive", "Bus saturation - tape warmth into grit" },
    { "drum_crush", "Crush", "Lo-fi: sample-rate and bit reduction on the drum bus" },
    { "drum_wobble", "Wobble", "Per-hit random detune and level, like a worn tape machine" },
    { "drum_width", "Width", "How far apart the pieces sit across the stereo field" },
    { "drum_send", "FX", "How much of the kit goes through the delay and the reverb" },
};

// The counts must add up to numKnobs (6 + 5 = 11), because the lower row starts at table index
// upperColumns.
constexpr int upperColumns = 6, lowerColumns = 5;
constexpr int knobRowMax = 132, headingHeight = 12;
} // namespace

DrumPanel::DrumPanel (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    setOpaque (true);   // paper over the whole page: the plate beneath it is not painted
    for (int i = 0; i < numKnobs; ++i)
        bindKnob (knobs[i], knobRows[i].parameter, attachments[i]);

    for (int i = 0; i < numKnobs; ++i)
    {
        PageParts::styleCaption (labels[i], knobRows[i].caption);
        addAndMakeVisible (labels[i]);
    }

    for (int i = 0; i < numKnobs; ++i)
        knobs[i].setTooltip (knobRows[i].tooltip);

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
}

DrumPanel::~DrumPanel() = default;

// The index is used unchecked and must be 0 to numKnobs - 1; the returned text is a literal and
// lives as long as the program.
const char* DrumPanel::knobParameter (int index) noexcept { return knobRows[index].parameter; }
const char* DrumPanel::knobCaption (int index) noexcept { return knobRows[index].caption; }
const char* DrumPanel::knobTooltip (int index) noexcept { return knobRows[index].tooltip; }

void DrumPanel::bindKnob (PhoneSlider& knob, const char* parameterId,
                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot)
{
    PageParts::bindKnob (*this, tree, knob, parameterId, slot, true);
}

void DrumPanel::drawGroupHeading (juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> area)
{
    PageParts::drawGroupHeading (g, heading, area);
}

void DrumPanel::lookAndFeelChanged()
{
    PageParts::inkCaptions (labels, numKnobs);
    repaint();
}

void DrumPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (Lf::palette().paper);
    Lf::drawTitledFrame (g, w, h, "drums");

    g.setColour (Lf::palette().inkSoft);
    g.setFont (Lf::displayItalic (11.5f));
    // The text ends at w - 30, 4 px short of the close button, which reaches down into the same
    // pixel rows.
    g.drawText ("kit designer", 14, 17, std::max (0, w - 44), 13, juce::Justification::centredLeft, true);

    // The upper row's column width, as in resized(): the headings span 3, 2 and 1 columns to match
    // the table's order. At w = 624 it is 100, so kick starts at 12, snare at 312 and hat at 512.
    const int H = (w - 24) / 6;
    drawGroupHeading (g, "kick", { 12, 36, std::max (0, 3 * H), headingHeight });
    drawGroupHeading (g, "snare", { 12 + 3 * H, 36, std::max (0, 2 * H), headingHeight });
    drawGroupHeading (g, "hat", { 12 + 5 * H, 36, std::max (0, H), headingHeight });
    drawGroupHeading (g, "bus character", { 12, 36 + (h - 36) / 2, std::max (0, w - 24), headingHeight });
}

void DrumPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 26, 5, 20, 18);

    const int L = std::max (0, w - 24);
    int top = 12, left = std::max (0, h - 24);   // the content area's top and what is left below it

    // Cuts a band off the top of what is left, and no more than that, so on a short panel the
    // later bands shrink to nothing instead of going negative.
    const auto take = [&] (int wanted)
    {
        const int got = std::clamp (wanted, 0, left);
        const int start = top;
        top += got;
        left -= got;
        return juce::Range<int> (start, start + got);
    };

    // One row of knobs in a band: the heading's 12 px, then the knobs centred in the rest.
    const auto layOutRow = [&] (juce::Range<int> band, int firstKnob, int columns)
    {
        // At h = 400 the upper band is 182 px: 170 remain under the heading, the knobs take 132
        // and are centred 19 px further down, at 36 + 12 + 19 = 67.
        const int rest = std::max (0, band.getLength() - headingHeight);
        const int rowH = std::min (knobRowMax, rest);
        const int y = band.getStart() + std::min (headingHeight, band.getLength()) + (rest - rowH) / 2;
        const int column = L / columns;
        int remaining = L;
        for (int c = 0; c < columns; ++c)
        {
            const int cw = std::min (column, remaining);
            remaining -= cw;
            const int knobW = std::max (0, cw - 8);
            const int x = 16 + c * column;
            knobs[firstKnob + c].setBounds (x, y, knobW, rowH);
            labels[firstKnob + c].setBounds (x, y + rowH + 1, knobW, 14);
        }
    };

    take (24);                                     // the title band
    // At h = 400 the bands run from 36 to 218 and from 218 to 388; paint() puts the bus heading at
    // 36 + 364 / 2 = 218, the top of the second.
    layOutRow (take ((h - 36) / 2), 0, upperColumns);
    layOutRow (take (left), upperColumns, lowerColumns);
}
