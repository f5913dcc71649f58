#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text that mixes the theme faces with the symbols they lack. The theme faces have no body glyphs
// (☉ ☽ ☿ ♀ ♂ ♃ ♄ ♅ ♆) and IM FELL has neither ℞, ⌥, ′ nor ·; the framework has no per-glyph
// fallback and would draw the face's empty-glyph box instead. Every such character, and the rest
// of the miscellaneous-symbols block (zodiac signs, aspect marks), is drawn in DejaVu Sans at the
// same height, so a symbol looks the same wherever it appears. Everything else stays in the
// caller's font.
//
// [message thread]
namespace SymbolText
{
// True for the characters drawn in the symbol face.
bool isSymbol (juce::juce_wchar c) noexcept;

// True when the text holds at least one such character.
bool containsSymbol (const juce::String& text) noexcept;

// DejaVu Sans at a height (the framework's default font when it could not be loaded; the tests
// fail on that).
juce::Font symbolFont (float height);

// The width of the text as drawn by draw(): symbols in the symbol face, the rest in font.
float width (const juce::String& text, const juce::Font& font);

// Draws the text on one line in the area with the justification, in the current colour. Text
// without symbols is drawn exactly as Graphics::drawText draws it. With useEllipsis, text too
// wide for the area loses characters at its end and gains "…".
void draw (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
           juce::Justification justification, bool useEllipsis = false);
} // namespace SymbolText
