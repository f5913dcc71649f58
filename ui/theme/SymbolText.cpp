#include "ui/theme/SymbolText.h"

#include "VelquorinFonts.h"

#include <algorithm>

namespace
{
juce::Typeface::Ptr symbolFace()
{
    static const juce::Typeface::Ptr face = [] {
        auto loaded = juce::Typeface::createSystemTypefaceFor (VelquorinFonts::DejaVuSans_ttf,
                                                               static_cast<size_t> (VelquorinFonts::DejaVuSans_ttfSize));
        return loaded != nullptr && loaded->getName().isNotEmpty() ? loaded : nullptr;
    }();
    return face;
}

// Lays the text out on one line from x = 0 at baseline 0, switching to the symbol face for each
// run of symbols. Returns the advance of the whole line.
float arrange (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font)
{
    const auto symbols = SymbolText::symbolFont (font.getHeight());
    float x = 0.0f;
    auto run = text.getCharPointer();

    while (! run.isEmpty())
    {
        const bool symbolRun = SymbolText::isSymbol (*run);
        auto end = run;
        while (! end.isEmpty() && SymbolText::isSymbol (*end) == symbolRun)
            ++end;

        const auto before = glyphs.getNumGlyphs();
        glyphs.addLineOfText (symbolRun ? symbols : font, juce::String (run, end), x, 0.0f);
        if (glyphs.getNumGlyphs() > before)
            x = glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getRight();
        run = end;
    }
    return x;
}

// The longest start of the text that fits maxWidth with "…" after it (the ellipsis alone when
// none does). The length tried doubles until one does not fit and is then halved between the
// last that did and that one, so the cost follows what fits, not the whole text: a name of
// 100,000 characters measured one character shorter at a time froze the window.
juce::String shortenedToFit (const juce::String& text, const juce::Font& font, float maxWidth)
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const int length = text.length();
    const auto fits = [&] (int n) { return SymbolText::width (text.substring (0, n) + ellipsis, font) <= maxWidth; };

    int good = 0, bad = 1;
    while (bad < length && fits (bad))
    {
        good = bad;
        bad = std::min (2 * bad, length);
    }
    bad = std::min (bad, length);   // the whole text does not fit (the caller measured it)
    while (bad - good > 1)
    {
        const int middle = good + (bad - good) / 2;
        (fits (middle) ? good : bad) = middle;
    }
    return text.substring (0, good) + ellipsis;
}
} // namespace

bool SymbolText::isSymbol (juce::juce_wchar c) noexcept
{
    return (c >= 0x2600 && c <= 0x26ff) // miscellaneous symbols: bodies, zodiac, aspects
           || c == 0x211e               // ℞ (retrograde)
           || c == 0x2325               // ⌥
           || c == 0x2032 || c == 0x2033 // ′ ″ (minutes and seconds of arc)
           || c == 0x00b7;              // ·
}

bool SymbolText::containsSymbol (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSymbol (*p))
            return true;
    return false;
}

juce::Font SymbolText::symbolFont (float height)
{
    if (auto face = symbolFace())
        return juce::Font (face).withHeight (height);
    return juce::Font (height, juce::Font::plain);
}

float SymbolText::width (const juce::String& text, const juce::Font& font)
{
    if (! containsSymbol (text))
        return font.getStringWidthFloat (text);

    juce::GlyphArrangement glyphs;
    return arrange (glyphs, text, font);
}

void SymbolText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       const juce::Font& font, juce::Justification justification, bool useEllipsis)
{
    if (! containsSymbol (text))
    {
        g.setFont (font);
        g.drawText (text, area, justification, useEllipsis);
        return;
    }

    auto shown = text;
    if (useEllipsis && width (shown, font) > area.getWidth())
        shown = shortenedToFit (text, font, area.getWidth());

    juce::GlyphArrangement glyphs;
    arrange (glyphs, shown, font);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), justification);
    glyphs.draw (g);
}
