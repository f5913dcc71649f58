// The embedded faces load and draw, and the symbol helper draws every body glyph and symbol the
// theme faces lack in DejaVu Sans instead of an empty-glyph box.

#include "sky/AstroState.h"
#include "tests/ui/ImageProbe.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SymbolText.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Lf = MorvanelLookAndFeel;

// U+0378 is unassigned in Unicode, so every face draws its .notdef glyph for it.
const juce::String notdef = juce::String::charToString (0x0378);

juce::Image drawText (const juce::String& text, const juce::Font& font)
{
    return ImageProbe::paint (120, 80, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (0, 0, 120, 80), juce::Justification::centred, false);
    });
}

juce::Image drawWithHelper (const juce::String& text, const juce::Font& font)
{
    return ImageProbe::paint (120, 80, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::black);
        SymbolText::draw (g, text, { 0, 0, 120, 80 }, font, juce::Justification::centred);
    });
}

float inked (const juce::Image& image) { return ImageProbe::coverage (image, image.getBounds()); }

struct Face
{
    const char* function;
    std::function<juce::Font (float)> make;
    const char* family;
    const char* style;
};

const Face faces[] {
    { "display", Lf::display, "IM FELL English", "Regular" },
    { "displayItalic", Lf::displayItalic, "IM FELL English", "Italic" },
    { "smallCaps", Lf::smallCaps, "IM FELL English SC", "Regular" },
    { "body", Lf::body, "EB Garamond", "Regular" },
    { "bodyItalic", Lf::bodyItalic, "EB Garamond", "Italic" },
};

// The body glyphs of the sky model and the other symbols the window draws.
std::vector<juce::String> symbols()
{
    std::vector<juce::String> list;
    for (int body = 0; body < 9; ++body)
        list.push_back (juce::String::fromUTF8 (AstroState::bodySymbol (body)));
    for (const juce::juce_wchar c : { 0x211e, 0x2325, 0x2032, 0x00b7 })
        list.push_back (juce::String::charToString (c));
    return list;
}
} // namespace

TEST (Typefaces, EachFaceLoadsFromTheEmbeddedFileAndDrawsGlyphs)
{
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.function);
        const auto font = face.make (40.0f);
        // A face that failed to load would give the framework's default font here.
        EXPECT_EQ (font.getTypefaceName(), face.family);
        EXPECT_EQ (font.getTypefaceStyle(), face.style);
        EXPECT_FLOAT_EQ (font.getHeight(), 40.0f);

        const auto glyphs = drawText ("Rg", font);
        EXPECT_GT (inked (glyphs), 0.02f);
        EXPECT_GT (ImageProbe::differingPixels (glyphs, drawText (notdef + notdef, font)), 100);
    }

    EXPECT_EQ (SymbolText::symbolFont (30.0f).getTypefaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ (SymbolText::symbolFont (30.0f).getHeight(), 30.0f);
}

TEST (Typefaces, SmallCapitalsCarryTrackingThatCallersReplace)
{
    const auto font = Lf::smallCaps (12.5f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ (font.withExtraKerningFactor (0.12f).getExtraKerningFactor(), 0.12f);
    for (const auto& face : faces)
    {
        if (std::string (face.function) != "smallCaps")
        {
            EXPECT_FLOAT_EQ (face.make (12.5f).getExtraKerningFactor(), 0.0f) << face.function;
        }
    }
}

TEST (SymbolText, EveryBodyGlyphAndSymbolDrawsInTheSymbolFace)
{
    const auto body = Lf::body (40.0f);
    const auto missing = drawText (notdef, SymbolText::symbolFont (40.0f));

    for (const auto& symbol : symbols())
    {
        SCOPED_TRACE (symbol.toUTF8().getAddress());
        ASSERT_TRUE (SymbolText::containsSymbol (symbol));
        const auto drawn = drawWithHelper (symbol, body);
        EXPECT_GT (inked (drawn), 0.001f); // the prime and the middle dot are small
        // Exactly the symbol face's glyph, and not its empty-glyph box.
        EXPECT_EQ (ImageProbe::differingPixels (drawn, drawText (symbol, SymbolText::symbolFont (40.0f)), 0), 0);
        EXPECT_GT (ImageProbe::differingPixels (drawn, missing), 30);
    }
}

TEST (SymbolText, TheThemeFacesLackTheBodyGlyphs)
{
    // Why the helper exists: in the theme faces a body glyph is the empty-glyph box.
    for (const auto& face : faces)
        for (int body = 0; body < 9; ++body)
        {
            const auto font = face.make (40.0f);
            EXPECT_EQ (ImageProbe::differingPixels (drawText (juce::String::fromUTF8 (AstroState::bodySymbol (body)), font),
                                                    drawText (notdef, font), 0),
                       0)
                << face.function << " " << body;
        }
}

TEST (SymbolText, MixedTextMeasuresEachRunInItsOwnFace)
{
    const auto body = Lf::body (20.0f);
    const auto sun = juce::String::fromUTF8 (AstroState::bodySymbol (0));
    const auto symbolWidth = SymbolText::symbolFont (20.0f).getStringWidthFloat (sun);

    EXPECT_NEAR (SymbolText::width (sun + " Sun", body), symbolWidth + body.getStringWidthFloat (" Sun"), 0.05f);
    EXPECT_NEAR (SymbolText::width ("Sun " + sun, body), body.getStringWidthFloat ("Sun ") + symbolWidth, 0.05f);
    EXPECT_FLOAT_EQ (SymbolText::width ("Sun", body), body.getStringWidthFloat ("Sun"));
    EXPECT_FALSE (SymbolText::containsSymbol ("Sun 12\xc2\xb0"));

    // Plain text is drawn exactly as the framework draws it.
    EXPECT_EQ (ImageProbe::differingPixels (drawWithHelper ("Sun", body), drawText ("Sun", body), 0), 0);
}

TEST (SymbolText, AnEllipsisKeepsMixedTextInsideItsArea)
{
    // A name of 20,000 characters (a crafted place in a saved sky) was shortened one character at
    // a time, measuring each time: seconds per frame. The time is reported; the bound only
    // catches a return of that walk.
    const auto planets = juce::String::fromUTF8 ("\xe2\x98\x89 Sun \xe2\x99\x84 Saturn \xe2\x99\x83 Jupiter");
    const auto font = Lf::body (16.0f);
    for (const auto& text : { planets, planets + juce::String::repeatedString (" Jupiter", 2500) })
    {
        SCOPED_TRACE (text.length());
        ASSERT_GT (SymbolText::width (text, font), 60.0f);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto image = ImageProbe::paint (100, 20, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::black);
            SymbolText::draw (g, text, { 0, 0, 60, 20 }, font, juce::Justification::centredLeft, true);
        });
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (took, 5000.0);
        RecordProperty ("draw_ms_" + std::to_string (text.length()), juce::String (took, 1).toStdString());

        const auto [first, last] = ImageProbe::inkedColumns (image, image.getBounds());
        EXPECT_GE (first, 0);
        EXPECT_LT (last, 61);
        EXPECT_GT (last, 40); // most of the room is used
    }
}
