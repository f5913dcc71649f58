// The four layouts of a parameter section. Everything is whole pixels: divisions of
// non-negative values round down, negative sizes count as zero (Component::setBounds clamps
// them), and the weighted layouts take the minimum with what is left so that nothing leaves the
// content area however the float weight sums drift.

#include "ui/theme/SectionComponent.h"

#include "ui/theme/SymbolText.h"

#include <algorithm>
#include <cmath>

namespace
{
// A weighted share of what remains: remaining × weight / weightSum truncated, kept within
// 0 ... remaining. A weight sum that drifted to zero or below leaves the rest to this item.
int weightedShare (int remaining, float weight, float weightSum)
{
    const float share = weightSum > 0.0f ? static_cast<float> (remaining) * weight / weightSum
                                         : static_cast<float> (remaining);
    if (! (share > 0.0f))
        return 0;
    return share >= static_cast<float> (remaining) ? remaining : static_cast<int> (share);
}

// The left edge of a staggered cell: never left of the content's edge (10), never past m.
int clampX (int v, int m)
{
    return v < 10 ? 10 : std::min (v, m);
}
} // namespace

SectionComponent::Kind SectionComponent::kindOf (const Item& item)
{
    if (item.knob != nullptr)
        return Kind::knob;
    auto* control = item.control.get();
    if (dynamic_cast<juce::ComboBox*> (control) != nullptr)
        return Kind::combo;
    if (dynamic_cast<juce::ToggleButton*> (control) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<juce::Button*> (control) != nullptr)
        return Kind::textButton;
    return Kind::other;
}

void SectionComponent::resized()
{
    if (items.empty())
        return;

    if (radial)
    {
        layOutRing();
        return;
    }

    // The content: the section less 10 at the sides, 8 above and below, and a 14-high title band.
    const int w = getWidth(), h = getHeight();
    const int t = std::min (std::max (h - 16, 0), 14);
    const int top = 8 + t;
    const int W = std::max (w - 20, 0);
    const int H = std::max (h - 16, 0) - t;

    if (stacked)
    {
        layOutStacked (top, W, H);
        return;
    }

    const int n = static_cast<int> (items.size());
    int knobs = 0, faders = 0;
    for (const auto& item : items)
    {
        if (item.knob != nullptr)
            ++knobs;
        else if (dynamic_cast<juce::Slider*> (item.control.get()) != nullptr)
            ++faders;
    }

    // J: the knob size of the double row. Stagger only when it beats what one row would give.
    int J = std::min ((H - 72) / 2, 132);
    if (n >= 2)
        J = std::min (J, (2 * W - 6 * n + 6) / (n + 1));
    const bool stagger = n >= 2 && knobs >= 3 && faders == 0 && J >= 40
                         && J >= std::min (H - 32, W / std::max (n, 1) - 4) + 8;

    if (stagger)
        layOutStaggered (top, W, H, J);
    else
        layOutSingleRow (top, W, H);
}

void SectionComponent::layOutRing()
{
    float S = 0.0f;
    for (const auto& item : items)
        S += item.arcWeight;
    S = std::max (S, 0.001f);

    float F = 0.0f;
    for (auto& item : items)
    {
        // The item's anchor: the middle of its share of the arc, to the nearest pixel.
        const float theta = juce::degreesToRadians (startDeg + spanDeg * (F + item.arcWeight / 2.0f) / S);
        const int x = static_cast<int> (std::lrint (centre.x + radius * std::sin (theta)));
        const int y = static_cast<int> (std::lrint (centre.y - radius * std::cos (theta)));
        F += item.arcWeight;

        auto& control = *item.control;
        auto& label = *item.label;
        switch (kindOf (item))
        {
            case Kind::combo:
                control.setBounds (x - 42, y - 24, 84, 24);
                label.setBounds (x - 42, y + 4, 84, 14);
                break;
            case Kind::toggle:
            case Kind::textButton:
                control.setBounds (x - 30, y - 24, 60, 24);
                label.setBounds (x - 30, y + 4, 60, 14);
                break;
            case Kind::knob:
            {
                const int s = static_cast<int> (std::lround (item.arcWeight * 25.0f));
                control.setBounds (x - s, y - s, 2 * s, 2 * s);
                const float tw = SymbolText::width (label.getText(), label.getFont());
                const int L = std::max (static_cast<int> (std::ceil (tw / 2.0f)), 10) + 2;
                label.setBounds (x - L, y + s, 2 * L, 14);
                break;
            }
            case Kind::other:
                control.setBounds (x - 22, y - 70, 44, 126);
                label.setBounds (x - 30, y + 58, 60, 14);
                break;
        }
    }
}

void SectionComponent::layOutStacked (int top, int W, int H)
{
    int Hr = H;
    float Sw = 0.0f;
    for (const auto& item : items)
        Sw += item.weight;

    int y = top;
    for (auto& item : items)
    {
        const int rowH = weightedShare (Hr, item.weight, Sw);
        const int cw = std::max (W - 8, 0);
        const int a = std::max (rowH - 6, 0);
        const int lh = std::min (a, 14);
        const int ch = a - lh;

        item.label->setBounds (14, y + 3 + ch, cw, lh);
        switch (kindOf (item))
        {
            case Kind::knob:
            {
                const int s = std::max (std::min (ch - 16, cw), 24);
                item.control->setBounds (14 + (cw - s) / 2, y + 3 + (ch - s - 16) / 2, s, s + 16);
                break;
            }
            case Kind::combo:
            case Kind::toggle:
            case Kind::textButton:
            {
                const int bw = std::min (cw, 220), bh = std::min (ch, 34);
                item.control->setBounds (14 + (cw - bw) / 2, y + 3 + (ch - bh) / 2, bw, bh);
                break;
            }
            case Kind::other:
                item.control->setBounds (14, y + 3, cw, ch);
                break;
        }

        y += rowH;
        Hr -= rowH;
        Sw -= item.weight;
    }
}

void SectionComponent::layOutStaggered (int top, int W, int H, int J)
{
    // Items alternate between an upper row (even places) and a lower one (odd places), their
    // cells a pitch apart, so knobs J wide overlap their neighbours' columns.
    const int n = static_cast<int> (items.size());
    const int pitch = std::max ((W - J) / (n - 1), 1);
    const int lw = std::min (2 * pitch, 142) - 6;
    const int labelW = std::min (W, lw);

    const int yA = top + std::max ((H - 2 * J - 72) / 2, 0);
    const int yB = yA + J + 39;

    const int comboH = juce::jlimit (28, 42, J / 3);
    const int toggleH = juce::jlimit (26, 38, J / 3);
    const int otherH = std::max (J, 104) / 4;
    const int toggleW0 = std::min (lw, static_cast<int> (std::lround (toggleH * 2.3)));

    for (int k = 0; k < n; ++k)
    {
        auto& item = items[static_cast<size_t> (k)];
        const int y = k % 2 == 0 ? yA : yB;
        const int P = 10 + k * pitch;
        const int lx = clampX (P + J / 2 - lw / 2, std::max (W + 10 - lw, 10));

        switch (kindOf (item))
        {
            case Kind::knob:
                item.control->setBounds (clampX (P, std::max (W + 10 - J, 10)), y, std::min (J, W), J + 16);
                break;
            case Kind::combo:
                item.control->setBounds (lx, y + (J + 16 - comboH) / 2, labelW, comboH);
                break;
            case Kind::toggle:
                item.control->setBounds (clampX (P + J / 2 - toggleW0 / 2, std::max (W + 10 - toggleW0, 10)),
                                         y + (J + 16 - toggleH) / 2, std::min (W, toggleW0), toggleH);
                break;
            case Kind::textButton:
            case Kind::other:
                item.control->setBounds (lx, y + (J + 16 - otherH) / 2, labelW, otherH);
                break;
        }
        item.label->setBounds (lx, y + J + 19, labelW, 14);
    }
}

void SectionComponent::layOutSingleRow (int top, int W, int H)
{
    int Wr = W;
    float Sw = 0.0f;
    for (const auto& item : items)
        Sw += item.weight;

    int x = 10;
    for (auto& item : items)
    {
        const int colW = weightedShare (Wr, item.weight, Sw);
        const int cw = std::max (colW - 4, 0);
        const int ch = std::max (H - 4, 0);
        auto& control = *item.control;
        auto& label = *item.label;

        // A block of control and caption, centred in the cell's height.
        const auto placeBlock = [&] (int bh, juce::Rectangle<int> controlBounds)
        {
            const int by = top + 2 + (ch - bh) / 2;
            control.setBounds (controlBounds.withY (by).withHeight (bh - 14));
            label.setBounds (x + 2, by + bh - 14, cw, 14);
        };

        switch (kindOf (item))
        {
            case Kind::combo:
                placeBlock (std::min (ch, 42), { x + 2, 0, cw, 0 });
                break;
            case Kind::toggle:
            {
                const int tw = std::min (cw, 28);
                placeBlock (std::min (ch, 42), { x + 2 + (cw - tw) / 2, 0, tw, 0 });
                break;
            }
            case Kind::textButton:
                placeBlock (std::min (ch, 44), { x + 2, 0, cw, 0 });
                break;
            case Kind::knob:
                placeBlock (std::min (std::min (ch - 32, cw) + 34, ch), { x + 2, 0, cw, 0 });
                break;
            case Kind::other:
            {
                const int lh = std::min (ch, 14);
                control.setBounds (x + 2, top + 2, cw, ch - lh);
                label.setBounds (x + 2, top + 2 + ch - lh, cw, lh);
                break;
            }
        }

        x += colW;
        Wr -= colW;
        Sw -= item.weight;
    }
}
