/*
 * Builds and lays out a page of eight routing rows with a group of LFO controls and a group of MPE
 * knobs under them. The constructor attaches the widgets to their parameters in the tree.
 * resized() shares out the height from the top down, places the widgets and stores headerArea,
 * lfoArea and mpeArea; paint() takes the headings and rules from those rectangles and from the
 * widgets' bounds, so it relies on the last layout.
 */
#include "ui/pages/MatrixPanel.h"

#include "params/ParamIDs.h"
#include "ui/pages/PageParts.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"

#include <algorithm>

namespace
{
using Lf = MorvanelLookAndFeel;

// The order is fixed by resized(), which places entries 0 and 1 in the LFO group and everything
// from 2 on in the MPE group.
constexpr PageParts::Knob knobRows[MatrixPanel::numKnobs] {
    { "lfo1_rate", "LFO 1 Hz", "LFO 1: sine (block-rate; musical up to ~10 Hz)" },
    { "lfo2_rate", "LFO 2 Hz", "LFO 2: sample-and-hold (stepped random)" },
    { "mpe_press_amp", "Press>Amp", "MPE: per-note pressure leans into loudness" },
    { "mpe_press_cut", "Press>Cut", "MPE: per-note pressure opens the filter (octaves)" },
    { "mpe_timb_cut", "Timb>Cut", "MPE: per-note timbre (slide/CC74) tilts the filter, centred" },
};

// Indexed like syncBoxes and syncAttachments: entry s belongs to LFO s + 1.
constexpr const char* syncParameters[2] { "lfo1_sync", "lfo2_sync" };

// A combo box that lists a choice parameter's choices and is attached to it, held in `slot`.
void bindCombo (MatrixPanel& panel, MatrixPanel::Tree& tree, PhoneComboBox& box, const juce::String& id,
                std::unique_ptr<MatrixPanel::Tree::ComboBoxAttachment>& slot)
{
    // The choices go in before the attachment is made, because the attachment selects the current
    // choice at once and needs the items to be there.
    PageParts::addChoices (box, tree, id);
    // An attachment already in the slot is released first, so that two never drive the same box.
    slot.reset();
    // Without the parameter the box is still added to the page, but stays unattached.
    if (tree.getParameter (id) != nullptr)
        slot = std::make_unique<MatrixPanel::Tree::ComboBoxAttachment> (tree, id, box);
    panel.addAndMakeVisible (box);
}

// The dashes of the row rules: 1 px on, 2.5 px off.
constexpr float ruleDashes[2] { 1.0f, 2.5f };
} // namespace

MatrixPanel::MatrixPanel (Tree& tree)
{
    setOpaque (true);   // paper over the whole page: the plate beneath it is not painted
    for (int n = 0; n < numRows; ++n)
    {
        auto& row = rows[n];
        bindCombo (*this, tree, row.source, ParamIDs::mtxID (n, "src"), row.sourceAttachment);

        row.depth.setSliderStyle (juce::Slider::LinearHorizontal);
        row.depth.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 16);
        const auto depthId = ParamIDs::mtxID (n, "depth");
        if (tree.getParameter (depthId) != nullptr)
            row.depthAttachment = std::make_unique<Tree::SliderAttachment> (tree, depthId, row.depth);
        // Set after the attachment, which installs the parameter's own text function on the slider
        // and would overwrite this one. The text already on show was made by the old function,
        // hence updateText().
        row.depth.textFromValueFunction = [] (double value) { return ShownNumber::fixed (value, 2); };
        row.depth.updateText();
        addAndMakeVisible (row.depth);

        bindCombo (*this, tree, row.destination, ParamIDs::mtxID (n, "dest"), row.destinationAttachment);
    }

    for (int k = 0; k < numKnobs; ++k)
        PageParts::bindKnob (*this, tree, knobs[k], knobRows[k].parameter, knobAttachments[k], false);

    const auto bindSyncCombo = [this, &tree] (PhoneComboBox& box, const juce::String& id,
                                              std::unique_ptr<Tree::ComboBoxAttachment>& slot)
    {
        bindCombo (*this, tree, box, id, slot);
        box.setTooltip (syncTooltip);
    };
    for (int s = 0; s < 2; ++s)
        bindSyncCombo (syncBoxes[s], syncParameters[s], syncAttachments[s]);

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setTooltip (knobRows[k].tooltip);

    for (int k = 0; k < numKnobs; ++k)
    {
        PageParts::styleCaption (captions[k], knobRows[k].caption);
        addAndMakeVisible (captions[k]);
    }
}

MatrixPanel::~MatrixPanel() = default;

// The index is not checked and must be 0 to numKnobs - 1.
const char* MatrixPanel::knobParameter (int index) noexcept { return knobRows[index].parameter; }
const char* MatrixPanel::knobCaption (int index) noexcept { return knobRows[index].caption; }
const char* MatrixPanel::knobTooltip (int index) noexcept { return knobRows[index].tooltip; }

void MatrixPanel::drawGroupHeading (juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> area)
{
    PageParts::drawGroupHeading (g, heading, area);
}

void MatrixPanel::lookAndFeelChanged()
{
    PageParts::inkCaptions (captions, numKnobs);
    repaint();
}

void MatrixPanel::resized()
{
    const int W = getWidth(), H = getHeight();

    // The title band, the rows block and the band of the two groups below it.
    const int m = std::max (W - 24, 0), i = std::max (H - 24, 0);
    const int t = std::min (i, 24);
    const int rest = i - t;
    // The two rules meet at 384, where 24 % is 92, so the groups do not jump in height as the page
    // grows. At H = 600, rest is 552 and the groups get 132, which leaves 420 for the rows.
    const int g = std::min (rest < 384 ? 92 : std::min (24 * rest / 100, 190), rest);
    const int b = rest - g;

    const int hd = std::min (b, 16);
    headerArea = { 12, 12 + t, m, hd };

    // The rows: at most 64 px each when the block is tall enough, else 30; boxes of 27 % of the
    // width (at most 260) on a page at least 647 wide, else 168.
    const int rh = b - hd;
    // The limits are chosen to meet as well: 240 / 8 = 30 for the row height, and 27 % of 623 (W =
    // 647) = 168 for the box width. At 800 x 600, rh is 404, so a row is 50 px, its padding 6 and
    // a box 209 wide.
    const int o = rh >= 240 ? std::min (rh / 8, 64) : 30;
    const int p = o / 8 >= 5 ? o / 8 : 4;
    const int u = W >= 647 ? std::min (27 * m / 100, 260) : 168;

    int top = 12 + t + hd, remaining = rh;
    for (auto& row : rows)
    {
        // A short block runs out before the last row: with 200 px, six rows get 30, the seventh 20
        // and the eighth 0. Its controls then have no height and paint() leaves out its rule.
        const int rH = std::max (0, std::min (remaining, o));
        const int ch = std::max (rH - 2 * p, 0);
        const int y = top + p;

        // The source box takes its width first, then the destination, and the slider gets what
        // lies between them less two 10 px gaps. At 800 px wide that is source 12 to 221, slider
        // 231 to 569, destination 579 to 788.
        const int sw = std::min (m, u);
        row.source.setBounds (12, y, sw, ch);
        const int g1 = std::min (m - sw, 10);
        const int a = m - sw - g1;
        const int dw = std::min (a, u);
        row.destination.setBounds (12 + m - dw, y, dw, ch);
        const int g2 = std::min (a - dw, 10);
        const int sh = std::min (ch, 34);
        row.depth.setBounds (12 + sw + g1, y + (ch - sh) / 2, std::max (0, a - dw - g2), sh);

        top += rH;
        remaining -= rH;
    }

    // The groups: LFOs in the left two fifths, MPE in the rest.
    const int gg = std::min (g, 16);
    // The 16 px above y0 are kept for the group headings, which paint() draws from 14 px above the
    // areas stored here.
    const int y0 = 12 + t + b + gg;
    const int gh = g - gg;
    const int B = 2 * m / 5;
    lfoArea = { 12, y0, B, gh };
    mpeArea = { 12 + B, y0, m - B, gh };

    const int lh = std::min (std::max (gh, 0), 13);
    const auto placeKnob = [&] (int k, int x, int column)
    {
        const int width = std::max (0, column - 4);
        knobs[k].setBounds (x + 2, y0, width, std::max (0, gh - lh));
        captions[k].setBounds (x + 2, y0 + gh - lh, width, lh);
    };
    const int quarter = B / 4;
    const auto placeSync = [&] (int s, int x, int column)
    {
        const int c = column < 5 ? 4 : column;
        syncBoxes[s].setBounds (x + 2 + (c - quarter) / 2, y0 + (gh - 22) / 2, std::max (0, quarter - 4), 22);
    };

    // Columns from the left, each limited to what is left of its group.
    int x = 12, left = B;
    // Hands out the next column and moves on; x and left are captured by reference, so setting
    // them again below restarts it for the MPE group.
    const auto column = [&] (int wanted)
    {
        const int got = std::clamp (wanted, 0, std::max (0, left));
        const int start = x;
        x += got;
        left -= got;
        return std::pair<int, int> (start, got);
    };

    const auto lfo1 = column (m / 10);
    placeKnob (0, lfo1.first, lfo1.second);
    const auto sync1 = column (quarter);
    placeSync (0, sync1.first, sync1.second);
    const auto lfo2 = column (quarter);
    placeKnob (1, lfo2.first, lfo2.second);
    const auto sync2 = column (quarter);
    placeSync (1, sync2.first, sync2.second);

    x = 12 + B;
    left = m - B;
    for (int k = 2; k < numKnobs; ++k)
    {
        const auto mpe = column ((m - B) / 3);
        placeKnob (k, mpe.first, mpe.second);
    }
}

void MatrixPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (Lf::palette().paper);
    Lf::drawTitledFrame (g, W, H, "mod matrix");

    // A dashed rule under every row that has room for its controls.
    g.setColour (Lf::palette().rule);
    for (const auto& row : rows)
    {
        if (! row.source.isVisible() || row.source.getHeight() <= 0)
            continue;
        // The rule lies 3.5 px under the controls, inside the row's own bottom padding, which is
        // at least 4 px in resized().
        const float r = (float) std::max (row.destination.getBottom(), row.depth.getBottom()) + 3.5f;
        const juce::Line<float> line (12.0f, r, (float) W - 12.0f, r);
        if (line.getLength() >= 0.1f)
            g.drawDashedLine (line, ruleDashes, 2, 0.5f, 0);
    }

    if (headerArea.getWidth() > 0 && headerArea.getHeight() > 0)
    {
        const auto& first = rows[0];
        // Takes x and width from a control of the first row and the height from headerArea, so
        // each heading stays over its column at any page width.
        const auto over = [this] (const juce::Component& c)
        {
            return juce::Rectangle<int> (c.getX(), headerArea.getY(), c.getWidth(), headerArea.getHeight());
        };
        drawGroupHeading (g, "sky signal", over (first.source));
        drawGroupHeading (g, "amount", over (first.depth));
        drawGroupHeading (g, "destination", over (first.destination));
    }

    if (lfoArea.getWidth() > 0 && lfoArea.getHeight() > 0)
    {
        drawGroupHeading (g, "lfos", lfoArea.withY (lfoArea.getY() - 14));
        drawGroupHeading (g, "mpe  -  per-note expression", mpeArea.withY (mpeArea.getY() - 14));
    }
}
