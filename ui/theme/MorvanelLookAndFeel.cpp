#include "ui/theme/MorvanelLookAndFeel.h"

#include "ui/theme/SymbolText.h"

#include "VelquorinFonts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>
#include <map>

namespace
{
// The process-wide night flag. Message thread only: written by the theme switch, read by every
// paint routine through palette().
bool nightMode = false;

// The five theme faces, loaded together on the first font request and released at exit. A
// handle stays null when the framework cannot make a typeface of the embedded file.
struct Faces
{
    enum Slot { displayRoman, displayItalic, displaySmallCaps, bodyRoman, bodyItalic, count };

    Faces()
    {
        handles[displayRoman] = load (VelquorinFonts::IMFellEnglishnormal_ttf,
                                      VelquorinFonts::IMFellEnglishnormal_ttfSize);
        handles[displayItalic] = load (VelquorinFonts::IMFellEnglishitalic_ttf,
                                       VelquorinFonts::IMFellEnglishitalic_ttfSize);
        handles[displaySmallCaps] = load (VelquorinFonts::IMFellEnglishSCnormal_ttf,
                                          VelquorinFonts::IMFellEnglishSCnormal_ttfSize);
        handles[bodyRoman] = load (VelquorinFonts::EBGaramondnormal_ttf,
                                   VelquorinFonts::EBGaramondnormal_ttfSize);
        handles[bodyItalic] = load (VelquorinFonts::EBGaramonditalic_ttf,
                                    VelquorinFonts::EBGaramonditalic_ttfSize);
    }

    static juce::Typeface::Ptr load (const char* data, int size)
    {
        auto face = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        // FreeType answers even for data it cannot read, with a face that has no name.
        return face != nullptr && face->getName().isNotEmpty() ? face : nullptr;
    }

    std::array<juce::Typeface::Ptr, count> handles;
};

const Faces& faces()
{
    static const Faces record;
    return record;
}

juce::Font make (const juce::Typeface::Ptr& face, float height)
{
    if (face == nullptr)
        return juce::Font (height, juce::Font::plain);
    return juce::Font (face).withHeight (height);
}

juce::Colour rgb (juce::uint32 argb) { return juce::Colour (argb); }

// Grain: a 64-bit linear congruential generator (the multiplier and increment of the classic
// 48-bit generator, here modulo 2^64); each draw advances the state and reads its bits 16..47.
juce::Image makeGrainTile (int seed)
{
    constexpr int size = 128;
    juce::Image tile (juce::Image::ARGB, size, size, true);
    auto state = static_cast<std::uint64_t> (static_cast<std::int64_t> (seed));
    const juce::Colour grain (59, 42, 20);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            state = state * 25214903917ull + 11ull;
            const auto bits = static_cast<std::uint32_t> (state >> 16);
            const float v = std::min (static_cast<float> (bits) * 0x1p-32f, 0.9999999f);
            const float alpha = v < 0.55f ? 0.0f : (v - 0.55f) * 0.16f;
            const auto alphaByte = static_cast<juce::uint8> (std::lround (alpha * 255.0f));
            tile.setPixelAt (x, y, grain.withAlpha (alphaByte));
        }
    }
    return tile;
}
} // namespace

MorvanelLookAndFeel::MorvanelLookAndFeel()
{
    applyInks();
}

const MorvanelLookAndFeel::Palette& MorvanelLookAndFeel::day()
{
    static const Palette table { rgb (0xffeddccb), rgb (0xffe2c8b3), rgb (0xffd0af96), rgb (0xff2a1c1c),
                                 rgb (0xff5c4444), rgb (0xff967b78), rgb (0xffa83b2a), rgb (0xffc9a058),
                                 rgb (0xff3d6d64), rgb (0xff7c9c90) };
    return table;
}

const MorvanelLookAndFeel::Palette& MorvanelLookAndFeel::night()
{
    static const Palette table { rgb (0xff0e1220), rgb (0xff171c2e), rgb (0xff0a0d18), rgb (0xffe6dcc4),
                                 rgb (0xffcfaa67), rgb (0xff4e5670), rgb (0xffd97a58), rgb (0xffcfaa67),
                                 rgb (0xff7fb0a4), rgb (0xff7fb0a4) };
    return table;
}

const MorvanelLookAndFeel::Palette& MorvanelLookAndFeel::palette()
{
    return nightMode ? night() : day();
}

void MorvanelLookAndFeel::setNight (bool night) { nightMode = night; }

bool MorvanelLookAndFeel::isNight() { return nightMode; }

juce::Colour MorvanelLookAndFeel::withAlphaClamped (juce::Colour colour, float alpha)
{
    const float a = std::isnan (alpha) ? 0.0f : juce::jlimit (0.0f, 1.0f, alpha);
    return colour.withAlpha (static_cast<juce::uint8> (std::lround (a * 255.0f)));
}

juce::Font MorvanelLookAndFeel::display (float height)
{
    return make (faces().handles[Faces::displayRoman], height);
}

juce::Font MorvanelLookAndFeel::displayItalic (float height)
{
    return make (faces().handles[Faces::displayItalic], height);
}

juce::Font MorvanelLookAndFeel::smallCaps (float height)
{
    return make (faces().handles[Faces::displaySmallCaps], height).withExtraKerningFactor (0.1f);
}

juce::Font MorvanelLookAndFeel::body (float height)
{
    return make (faces().handles[Faces::bodyRoman], height);
}

juce::Font MorvanelLookAndFeel::bodyItalic (float height)
{
    return make (faces().handles[Faces::bodyItalic], height);
}

void MorvanelLookAndFeel::drawDoubleRuleFrame (juce::Graphics& g, juce::Rectangle<float> area, float)
{
    // Both rules lie within 4 px of the area's edge: a repaint further in has nothing of them.
    if (area.reduced (4.0f).contains (g.getClipBounds().toFloat()))
        return;

    const auto& p = palette();
    g.setColour (p.ink);
    g.drawRect (area, 0.9f);
    g.setColour (p.rule);
    g.drawRect (juce::Rectangle<float> (area.getX() + 3.0f, area.getY() + 3.0f,
                                        std::max (0.0f, area.getWidth() - 6.0f),
                                        std::max (0.0f, area.getHeight() - 6.0f)),
                0.6f);
}

void MorvanelLookAndFeel::drawTitledFrame (juce::Graphics& g, int width, int height, const juce::String& title)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    drawDoubleRuleFrame (g, { 2.0f, 8.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 10.0f) }, 0.0f);

    // The title breaks the top rules: a paper band behind it.
    const auto font = smallCaps (13.0f).withExtraKerningFactor (0.14f);
    const auto text = title.toLowerCase();
    const float tw = SymbolText::width (text, font);
    const juce::Rectangle<float> band (14.0f, 0.0f, std::ceil (tw) + 14.0f, 17.0f);
    g.setColour (palette().paper);
    g.fillRect (band);
    g.setColour (palette().ink);
    SymbolText::draw (g, text, band, font, juce::Justification::centred, true);
}

void MorvanelLookAndFeel::drawHatch (juce::Graphics& g, juce::Rectangle<float> area, float spacing,
                                     float angleDeg, float thickness)
{
    if (! (spacing > 0.0f) || ! std::isfinite (spacing))
        return;

    const float d = std::hypot (area.getWidth(), area.getHeight());
    // Lines are counted, not stepped by adding floats, so a tiny spacing cannot stall the loop;
    // more than a million lines would be a solid fill anyway.
    const double lines = std::floor (2.0 * static_cast<double> (d) / static_cast<double> (spacing));
    if (! (lines >= 0.0) || lines > 1.0e6)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());

    const auto c = area.getCentre();
    const auto turn = juce::AffineTransform::rotation (angleDeg * 0.01745329f, c.x, c.y);

    // The lines are filled as one path a batch at a time rather than drawn one by one: each fill
    // builds an edge table and intersects it with the clip, which for hundreds of lines over a
    // clipped shape (a disc, a ring) cost more than the pixels. Lines farther from the centre than
    // the area's half diagonal cannot touch it and are left out.
    constexpr int linesPerBatch = 256;
    const float reach = d / 2.0f + std::abs (thickness);
    juce::Path batch;
    int inBatch = 0;
    for (int i = 0; i <= static_cast<int> (lines); ++i)
    {
        const float t = -d + static_cast<float> (i) * spacing;
        if (std::abs (t) > reach)
            continue;
        const juce::Point<float> from (c.x + t, c.y - d), to (c.x + t, c.y + d);
        batch.addLineSegment ({ from.transformedBy (turn), to.transformedBy (turn) }, thickness);
        if (++inBatch == linesPerBatch)
        {
            g.fillPath (batch);
            batch.clear();
            inBatch = 0;
        }
    }
    if (inBatch > 0)
        g.fillPath (batch);
}

bool MorvanelLookAndFeel::clipReachesRing (const juce::Graphics& g, juce::Point<float> c, float radius, float slack)
{
    const auto clip = g.getClipBounds().toFloat();
    const float farX = std::max (std::abs (clip.getX() - c.x), std::abs (clip.getRight() - c.x));
    const float farY = std::max (std::abs (clip.getY() - c.y), std::abs (clip.getBottom() - c.y));
    const float nearX = std::max ({ clip.getX() - c.x, c.x - clip.getRight(), 0.0f });
    const float nearY = std::max ({ clip.getY() - c.y, c.y - clip.getBottom(), 0.0f });
    return std::hypot (farX, farY) >= radius - slack && std::hypot (nearX, nearY) <= radius + slack;
}

void MorvanelLookAndFeel::drawPaperGrain (juce::Graphics& g, juce::Rectangle<int> area, int seed)
{
    // One tile per seed for the life of the process (the editor only ever asks for seed 3).
    static std::map<int, juce::Image> tiles;
    auto found = tiles.find (seed);
    if (found == tiles.end())
        found = tiles.emplace (seed, makeGrainTile (seed)).first;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setTiledImageFill (found->second, area.getX(), area.getY(), 1.0f);
    g.fillRect (area);
}

void MorvanelLookAndFeel::applyInks()
{
    const auto& p = palette();
    const auto clear = juce::Colours::transparentBlack;

    const std::pair<int, juce::Colour> inks[] {
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::Label::textColourId, p.ink },
        { juce::Slider::textBoxTextColourId, p.ink },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::Slider::thumbColourId, p.accent },
        { juce::Slider::trackColourId, p.ink },
        { juce::ComboBox::backgroundColourId, p.paper },
        { juce::ComboBox::textColourId, p.ink },
        { juce::ComboBox::outlineColourId, p.ink },
        { juce::ComboBox::arrowColourId, p.ink },
        { juce::PopupMenu::backgroundColourId, p.paper },
        { juce::PopupMenu::textColourId, p.ink },
        { juce::PopupMenu::headerTextColourId, p.accent },
        { juce::PopupMenu::highlightedBackgroundColourId, p.card },
        { juce::PopupMenu::highlightedTextColourId, p.ink },
        { juce::TextButton::buttonColourId, p.paper },
        { juce::TextButton::buttonOnColourId, p.ink },
        { juce::TextButton::textColourOffId, p.ink },
        { juce::TextButton::textColourOnId, p.paper },
        { juce::ToggleButton::textColourId, p.ink },
        { juce::ToggleButton::tickColourId, p.accent },
        { juce::TextEditor::backgroundColourId, p.paper },
        { juce::TextEditor::textColourId, p.ink },
        { juce::TextEditor::outlineColourId, p.ink },
        { juce::TextEditor::focusedOutlineColourId, p.accent },
        { juce::TextEditor::highlightColourId, p.accent.withAlpha (static_cast<juce::uint8> (0x40)) },
        { juce::CaretComponent::caretColourId, p.accent },
        { juce::MidiKeyboardComponent::whiteNoteColourId, p.paper },
        { juce::MidiKeyboardComponent::blackNoteColourId, p.ink },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, p.ink },
        { juce::MidiKeyboardComponent::shadowColourId, clear },
        { juce::MidiKeyboardComponent::textLabelColourId, p.inkSoft },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, p.accent.withAlpha (static_cast<juce::uint8> (0x8c)) },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
          p.accent.withAlpha (static_cast<juce::uint8> (0x2e)) },
        { juce::TooltipWindow::backgroundColourId, p.paper },
        { juce::TooltipWindow::textColourId, p.ink },
        { juce::TooltipWindow::outlineColourId, p.ink },
        { juce::ScrollBar::thumbColourId, p.rule },
        { juce::AlertWindow::backgroundColourId, p.paper },
        { juce::AlertWindow::textColourId, p.ink },
        { juce::AlertWindow::outlineColourId, p.ink },
        // A ring knob's value bubble draws its text in the tooltip ink: the same paper under it.
        { juce::BubbleComponent::backgroundColourId, p.paper },
        { juce::BubbleComponent::outlineColourId, p.ink },
    };

    for (const auto& [id, colour] : inks)
        setColour (id, colour);
}
