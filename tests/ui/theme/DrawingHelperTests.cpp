// The frame, hatch, paper-grain, ring and image-copy helpers drawn into images.

#include "tests/ui/ImageProbe.h"
#include "ui/theme/ImageCopy.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
using Lf = MorvanelLookAndFeel;

// How much of the pixel span [from, from + 1) the band [centre - half, centre + half] covers.
float overlap (float from, float centre, float half)
{
    return std::max (0.0f, std::min (from + 1.0f, centre + half) - std::max (from, centre - half));
}
} // namespace

TEST (DrawHatch, LinesLieSpacingApartThroughTheCentreAndStopAtTheArea)
{
    // A 10 x 10 area at the origin, spacing 3: the diagonal d = 14.142 and the lines sit at
    // 5 + t for t = -d, -d + 3, ...; those at 2.86, 5.86 and 8.86 fall inside, -0.14 just grazes
    // the left edge. At 90 degrees the same lines run across the rows.
    const float d = std::hypot (10.0f, 10.0f), thickness = 0.5f;
    std::vector<float> centres;
    for (float t = -d; t <= d; t += 3.0f)
        centres.push_back (5.0f + t);

    for (const float angle : { 0.0f, 90.0f })
    {
        SCOPED_TRACE (angle);
        const auto image = ImageProbe::paint (16, 16, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::black);
            Lf::drawHatch (g, { 0, 0, 10, 10 }, 3.0f, angle, thickness);
        });

        for (int i = 0; i < 16; ++i)
        {
            float expected = 0.0f;
            if (i < 10)
                for (const float c : centres)
                    expected += overlap (static_cast<float> (i), c, thickness / 2.0f);
            const auto band = angle == 0.0f ? juce::Rectangle<int> (i, 0, 1, 10) : juce::Rectangle<int> (0, i, 10, 1);
            EXPECT_NEAR (ImageProbe::coverage (image, band), expected, 0.03f) << "column/row " << i;
        }
        // Nothing outside the area.
        EXPECT_EQ (ImageProbe::coverage (image, { 0, 10, 16, 6 }), 0.0f);
        EXPECT_EQ (ImageProbe::coverage (image, { 10, 0, 6, 16 }), 0.0f);
    }
}

TEST (DrawHatch, LeavesTheGraphicsAsItFoundItAndIgnoresNonPositiveSpacing)
{
    const auto image = ImageProbe::paint (40, 40, [] (juce::Graphics& g) {
        g.reduceClipRegion (2, 2, 30, 30);
        g.setColour (juce::Colours::black);
        const auto clip = g.getClipBounds();

        for (const float spacing : { 0.0f, -3.0f, std::nanf ("") })
            Lf::drawHatch (g, { 0, 0, 40, 40 }, spacing, 35.0f, 1.0f);
        Lf::drawHatch (g, { 10, 10, 10, 10 }, 3.0f, 35.0f, 0.5f);

        EXPECT_EQ (g.getClipBounds(), clip);
        g.fillRect (25, 25, 4, 4); // the colour and the clip are still the caller's
    });

    EXPECT_EQ (ImageProbe::coverage (image, { 0, 0, 10, 40 }), 0.0f);
    EXPECT_GT (ImageProbe::coverage (image, { 10, 10, 10, 10 }), 0.05f);
    EXPECT_EQ (image.getPixelAt (26, 26), juce::Colours::black);
}

TEST (DoubleRuleFrame, InkOutsideAndRuleInsetByThree)
{
    Lf::setNight (false);
    const auto& p = Lf::day();
    const auto image = ImageProbe::paint (40, 40, [] (juce::Graphics& g) {
        g.fillAll (juce::Colours::white);
        Lf::drawDoubleRuleFrame (g, { 5, 5, 30, 30 }, 4.0f);
    });

    // The outer rule fills 0.9 of its pixel column, the inner 0.6, over white.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (5, 20), p.ink.interpolatedWith (juce::Colours::white, 0.1f), 3));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (8, 20), p.rule.interpolatedWith (juce::Colours::white, 0.4f), 3));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (20, 34), p.ink.interpolatedWith (juce::Colours::white, 0.1f), 3));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (20, 31), p.rule.interpolatedWith (juce::Colours::white, 0.4f), 3));
    for (const auto& blank : { juce::Point<int> (6, 20), juce::Point<int> (7, 20), juce::Point<int> (20, 20) })
        EXPECT_EQ (image.getPixelAt (blank.x, blank.y), juce::Colours::white);
}

TEST (PaperGrain, TheTileComesFromTheSeededGeneratorAndRepeatsEvery128Pixels)
{
    // Alpha bytes of the first draws for seed 3, worked out by hand from the generator
    // state' = state * 25214903917 + 11 (mod 2^64), v = bits 16..47 / 2^32,
    // alpha = (v - 0.55) * 0.16 above 0.55.
    const int firstRow[] { 0, 0, 0, 9, 4, 15, 8, 13, 0, 5, 0, 0 };

    const auto image = ImageProbe::paint (130, 2, [] (juce::Graphics& g) {
        Lf::drawPaperGrain (g, { 0, 0, 130, 2 }, 3);
    });

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto raw = [&] (int x, int y) { return *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y)); };

    for (int x = 0; x < 12; ++x)
    {
        // getPixelARGB is premultiplied, as the tile stores it.
        const auto expected = juce::Colour (59, 42, 20).withAlpha (static_cast<juce::uint8> (firstRow[x]));
        EXPECT_EQ (raw (x, 0).getNativeARGB(), expected.getPixelARGB().getNativeARGB()) << x;
    }
    EXPECT_EQ (raw (128, 0).getNativeARGB(), raw (0, 0).getNativeARGB());
    EXPECT_EQ (raw (129, 0).getNativeARGB(), raw (1, 0).getNativeARGB());

    // The grain is faint: no pixel is more than 7 % opaque, and roughly 45 % are marked.
    int marked = 0;
    for (int x = 0; x < 128; ++x)
    {
        EXPECT_LE (raw (x, 1).getAlpha(), 19);
        marked += raw (x, 1).getAlpha() > 0 ? 1 : 0;
    }
    EXPECT_GT (marked, 30);
    EXPECT_LT (marked, 90);
}

TEST (PaperGrain, StaysInsideItsArea)
{
    const auto image = ImageProbe::paint (300, 40, [] (juce::Graphics& g) {
        Lf::drawPaperGrain (g, { 10, 10, 200, 20 }, 3);
    });
    EXPECT_EQ (ImageProbe::coverage (image, { 0, 0, 300, 10 }), 0.0f);
    EXPECT_EQ (ImageProbe::coverage (image, { 210, 0, 90, 40 }), 0.0f);
    EXPECT_GT (ImageProbe::coverage (image, { 10, 10, 200, 20 }), 0.005f);
}

TEST (ImageCopy, DrawsUnderAClipWhatTheWholeImageDrawsThere)
{
    // A picture of noise drawn under two small boxes: copied whole, or only the part the clip
    // reaches. Placed one to one, scaled as a 1.23 display places a physical-pixel cache, and
    // moved off the canvas's grid; at full and half opacity.
    juce::Image picture (juce::Image::ARGB, 300, 200, true);
    juce::Random random (7);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u).withAlpha ((juce::uint8) random.nextInt (256)));

    struct Case
    {
        const char* name;
        juce::AffineTransform placement;
        float opacity;
    };
    const Case cases[] { { "one to one", {}, 1.0f },
                         { "physical scale", juce::AffineTransform::scale (1.0f / 1.23f), 1.0f },
                         { "moved and half opaque", juce::AffineTransform::translation (-40.0f, 17.0f), 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto draw = [&] (bool part)
        {
            return ImageProbe::paint (260, 180, [&] (juce::Graphics& g) {
                g.fillAll (juce::Colours::white);
                juce::RectangleList<int> boxes (juce::Rectangle<int> (30, 20, 40, 30));
                boxes.add (juce::Rectangle<int> (150, 90, 60, 70));
                g.reduceClipRegion (boxes);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                if (part)
                {
                    ImageCopy::draw (g, picture, c.placement, c.opacity);
                }
                else
                {
                    g.setOpacity (c.opacity);
                    g.drawImageTransformed (picture, c.placement);
                }
            });
        };
        EXPECT_EQ (ImageProbe::differingPixels (draw (false), draw (true), 2), 0);
    }
}

TEST (ClipReachesRing, OnlyAClipThatCrossesTheRing)
{
    // A ring of radius 100 about (200, 200), 10 px of slack.
    struct Case
    {
        juce::Rectangle<int> clip;
        bool reaches;
    };
    const Case cases[] { { { 180, 180, 40, 40 }, false },    // inside the hole
                         { { 100, 100, 200, 200 }, true },   // round the whole ring
                         { { 290, 190, 20, 20 }, true },     // on the rim
                         { { 106, 106, 20, 20 }, true },     // its far corner within the slack
                         { { 0, 0, 60, 60 }, false },        // outside
                         { { 380, 0, 20, 400 }, false } };   // beside it, though level with it
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        g.reduceClipRegion (c.clip);
        EXPECT_EQ (Lf::clipReachesRing (g, { 200.0f, 200.0f }, 100.0f, 10.0f), c.reaches) << c.clip.toString();
    }
}
