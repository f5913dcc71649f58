// The drawing of the standard controls by MorvanelLookAndFeel: engraved dials, ruled tracks,
// double-ruled fields and plates, underlined tabs and values, pill switches. Every colour comes
// from the palette at the moment of drawing; nothing is cached.

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SymbolText.h"

#include <cmath>

namespace
{
using juce::Rectangle;
using Point = juce::Point<float>;

// Straight ends and mitred corners for every stroke of the theme.
juce::PathStrokeType stroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

// A palette colour with its alpha byte replaced.
juce::Colour alpha (juce::Colour colour, int byte)
{
    return colour.withAlpha (static_cast<juce::uint8> (byte));
}

// Only the size is clamped; x and y stay as given. A 3 px wide button whose inner frame asks for W
// - 4.4 gets a width of 0 instead of -1.4.
Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}

// The framework's rotary convention: angles clockwise from 12 o'clock.
Point onCircle (Point centre, float angle, float radius)
{
    // Screen y grows downwards, hence the minus before the cosine: angle 0 gives (0, -radius), the
    // top, and a quarter turn gives (radius, 0), the right.
    return centre + Point (radius * std::sin (angle), -radius * std::cos (angle));
}

Rectangle<float> circleBounds (Point centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// Narrows the clip of the current graphics state and does not restore it, so the caller must hold
// a ScopedSaveState or later drawing stays cut to the ellipse.
void clipToEllipse (juce::Graphics& g, Rectangle<float> bounds)
{
    juce::Path shape;
    shape.addEllipse (bounds);
    g.reduceClipRegion (shape);
}

// A card disc hatched in ink inside a slight inset: toggle knobs and dial discs.
void fillHatchedDisc (juce::Graphics& g, Rectangle<float> disc, float inset, int hatchAlpha, float spacing)
{
    const auto& ink = MorvanelLookAndFeel::palette();
    g.setColour (ink.card);
    g.fillEllipse (disc);
    // Opened after the card fill, so the fill covers the whole disc while the clip and the hatch
    // colour end with this function. Callers stroke the rim afterwards, unclipped.
    const juce::Graphics::ScopedSaveState saved (g);
    clipToEllipse (g, disc.reduced (inset));
    g.setColour (alpha (ink.ink, hatchAlpha));
    MorvanelLookAndFeel::drawHatch (g, disc, spacing, 35.0f, 0.5f);
}

// A diamond thumb: filled in paper, stroked in ink.
void drawDiamond (juce::Graphics& g, Point p, float s)
{
    // s is half the diagonal, so a thumb of 5.5 spans 11 px from tip to tip, plus its stroke. The
    // paper fill hides whatever track lies beneath.
    const auto& ink = MorvanelLookAndFeel::palette();
    juce::Path diamond;
    diamond.startNewSubPath (p.x, p.y - s);
    diamond.lineTo (p.x + s, p.y);
    diamond.lineTo (p.x, p.y + s);
    diamond.lineTo (p.x - s, p.y);
    diamond.closeSubPath();
    g.setColour (ink.paper);
    g.fillPath (diamond);
    g.setColour (ink.ink);
    g.strokePath (diamond, stroke (0.9f));
}

// Popup menus and tooltips share the double-ruled paper.
void drawPaperSheet (juce::Graphics& g, int width, int height)
{
    const auto& ink = MorvanelLookAndFeel::palette();
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.fillAll (ink.paper);
    g.setColour (ink.ink);
    g.drawRect (Rectangle<float> (0.5f, 0.5f, w - 1.0f, h - 1.0f), 0.9f);
    g.setColour (ink.rule);
    g.drawRect (nonNegative (3.0f, 3.0f, w - 6.0f, h - 6.0f), 0.6f);
}

// Component ids that choose a variant of the drawing. valueBoxKey is set in createSliderTextBox
// and looked for in drawLabel, which must agree; the other three are compared with the ids of
// buttons.
const juce::String tabKey ("tab"), strikeKey ("strike"), noticeKey ("notice"), valueBoxKey ("valuebox");
} // namespace

//==============================================================================================
void MorvanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool highlighted, bool down)
{
    const auto& ink = palette();
    const auto& id = button.getComponentID();
    const auto W = static_cast<float> (button.getWidth()), H = static_cast<float> (button.getHeight());

    if (id == tabKey)
    {
        // A page tab has no plate: only the chosen one is underlined.
        if (button.getToggleState())
        {
            // The line is never thicker than the button is high: at H = 1 it is 1 px thick and
            // starts at y = 0, rather than above the button.
            const float lineHeight = std::min (H, 1.6f);
            g.setColour (ink.accent);
            g.fillRect (nonNegative (2.0f, H - lineHeight, W - 4.0f, lineHeight));
        }
        return;
    }

    // A pressed button looks like a toggled one. drawButtonText makes the same test to switch to
    // paper-coloured text, so the two must change together, or ink text would land on an ink
    // plate.
    const bool on = down || button.getToggleState();
    g.setColour (on ? ink.ink : highlighted ? ink.card : ink.paper);
    g.fillRect (Rectangle<float> (0.0f, 0.0f, W, H));
    // The accent outline of a notice button gives way while the button is on, where the plate and
    // its outline are both ink.
    g.setColour (on ? ink.ink : id == noticeKey ? ink.accent : ink.ink);
    g.drawRect (Rectangle<float> (0.0f, 0.0f, W, H), 0.9f);
    g.setColour (on ? ink.card : ink.rule);
    g.drawRect (nonNegative (2.2f, 2.2f, W - 4.4f, H - 4.4f), 0.5f);
}

juce::Font MorvanelLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (button.getComponentID() == tabKey)
        return smallCaps (12.5f).withExtraKerningFactor (0.12f);
    // Half the height, within limits: 24 px gives 12, 18 px gives 10.5 instead of 9, and 30 px
    // gives 12.5 instead of 15.
    return smallCaps (juce::jlimit (10.5f, 12.5f, static_cast<float> (buttonHeight) / 2.0f))
        .withExtraKerningFactor (0.09f);
}

void MorvanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto& ink = palette();
    const auto& id = button.getComponentID();
    const bool on = button.getToggleState();
    const auto W = static_cast<float> (button.getWidth()), H = static_cast<float> (button.getHeight());

    // The order of the tests matters. A tab is settled first and ignores being pressed, since it
    // has no plate to contrast with; pressed or on comes before notice, because the plate is then
    // ink.
    auto colour = id == tabKey ? (on ? ink.ink : ink.rule)
                               : (down || on) ? ink.paper
                               : id == noticeKey ? ink.accent
                                                 : ink.ink;
    // alpha() replaces the alpha, so disabled text is 115/255 opaque, about 45 %, whichever colour
    // was chosen above.
    if (! button.isEnabled())
        colour = alpha (colour, 0x73);
    g.setColour (colour);

    const auto font = getTextButtonFont (button, button.getHeight());
    float x0 = 2.0f;
    float w = std::max (0.0f, W - 4.0f);

    if (id == strikeKey)
    {
        // A lightning bolt left of the text, in the text's colour.
        const float S = std::min (17.0f, 0.64f * H), b = 0.52f * S, cy = H / 2.0f;
        // The bolt is S high about the middle line and b wide from x = 9. At H = 30, S is capped
        // at 17 and b is 8.84, so it ends at x = 17.84.
        juce::Path bolt;
        bolt.startNewSubPath (9.0f + 0.78f * b, cy - 0.5f * S);
        bolt.lineTo (9.0f, cy + 0.08f * S);
        bolt.lineTo (9.0f + 0.52f * b, cy + 0.08f * S);
        bolt.lineTo (9.0f + 0.24f * b, cy + 0.5f * S);
        bolt.lineTo (9.0f + b, cy - 0.14f * S);
        bolt.lineTo (9.0f + 0.46f * b, cy - 0.14f * S);
        bolt.closeSubPath();
        g.fillPath (bolt);

        // The text gives up k pixels on its left and keeps its right margin. With H = 30 and W =
        // 100, k is 20: the text box starts at 22 with width 76 and ends at 98. The minimum with w
        // keeps the remaining width from going negative.
        const float k = std::min (w, std::floor (b + 12.0f));
        x0 = k + 2.0f;
        w -= k;
    }

    // Lower case shows as small capitals in this face; a single character stays as it is.
    auto text = button.getButtonText();
    if (text.length() >= 2)
        text = text.toLowerCase();
    SymbolText::draw (g, text, { x0, 0.0f, w, std::max (0.0f, H) }, font, juce::Justification::centred);
}

void MorvanelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto& ink = palette();
    const bool on = button.getToggleState();
    const auto text = button.getButtonText();
    const auto W = static_cast<float> (button.getWidth());
    const float innerW = std::max (0.0f, W - 2.0f);
    const float innerH = std::max (0.0f, static_cast<float> (button.getHeight()) - 2.0f);

    // s is the pill's height and t, below, its length. A 24 px high button has innerH 22, so s =
    // 20 and t = 41 where there is room. With a caption the pill takes at most half the inner
    // width; without one it may fill the width and is centred.
    const float s = juce::jlimit (13.0f, 36.0f, innerH - 2.0f);
    const float r = s / 2.0f;
    const float t = text.isEmpty() ? std::min (2.05f * s, innerW) : std::min (2.05f * s, innerW / 2.0f);
    const float px = text.isEmpty() ? 1.0f + innerW / 2.0f - t / 2.0f : 1.0f;
    const float cy = 1.0f + innerH / 2.0f;
    const Rectangle<float> pill (px, cy - s / 2.0f, t, s);

    g.setColour (highlighted ? ink.card : ink.paper);
    g.fillRoundedRectangle (pill, r);

    if (on)
    {
        // Accent up to the knob's centre.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path shape;
        shape.addRoundedRectangle (pill, r);
        g.reduceClipRegion (shape);
        g.setColour (alpha (ink.accent, 0xcc));
        // The fill stops at t - r, which is where the knob's centre goes when on, so the knob
        // drawn later covers the straight edge. The clip rounds the left end and is dropped before
        // the outlines are stroked.
        g.fillRect (nonNegative (pill.getX(), pill.getY(), t - r, s));
    }

    g.setColour (ink.ink);
    g.drawRoundedRectangle (pill, r, 0.9f);
    g.setColour (on ? alpha (ink.paper, 0xb2) : ink.rule);
    g.drawRoundedRectangle (pill.reduced (2.2f), std::max (0.5f, r - 2.2f), 0.5f);

    // The centre lies r from the pill's end, so the knob is concentric with the rounded end. At s
    // = 20 the knob's radius is 7.4, which leaves a gap of 2.6 all round.
    const Point knobCentre (on ? px + t - r : px + r, cy);
    const auto knob = circleBounds (knobCentre, std::max (3.0f, r - 2.6f));
    fillHatchedDisc (g, knob, 0.6f, 0x80, 2.6f);
    g.setColour (ink.ink);
    g.drawEllipse (knob, 1.0f);
    g.setColour (ink.rule);
    g.drawEllipse (knob.reduced (1.8f), 0.5f);

    if (text.isNotEmpty())
    {
        g.setColour (alpha (ink.ink, on ? 0xff : 0xcc));
        const auto font = smallCaps (juce::jlimit (11.0f, 14.5f, 0.54f * s)).withExtraKerningFactor (0.06f);
        const float left = std::floor (px + t + 7.0f);
        // The width is counted so that the caption ends about 1 px before the right edge. With px
        // = 1, t = 41 and W = 160, left is 49 and the width is 110, ending at 159.
        const float width = W - std::floor (px + t) - 8.0f;
        SymbolText::draw (g, text.toLowerCase(),
                          nonNegative (left, 0.0f, width, static_cast<float> (button.getHeight())), font,
                          juce::Justification::centredLeft, true);
    }
}

//==============================================================================================
void MorvanelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (palette().paper);
    g.fillRect (0, 0, width, height);
}

void MorvanelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An underlined field: a firm line below, a hairline above, no sides.
    const auto& ink = palette();
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    // Passing true counts focus held by a child component as the editor's own.
    g.setColour (editor.hasKeyboardFocus (true) ? ink.accent : ink.ink);
    g.drawLine (0.0f, h - 0.5f, w, h - 0.5f, 0.8f);
    g.setColour (ink.rule);
    g.drawLine (0.0f, 0.5f, w, 0.5f, 0.5f);
}

void MorvanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawPaperSheet (g, width, height);
}

juce::Font MorvanelLookAndFeel::getPopupMenuFont()
{
    return body (13.5f);
}

//==============================================================================================
int MorvanelLookAndFeel::comboArrowZoneWidth (int boxHeight)
{
    // The box height times 0.92, rounded and limited: 30 gives 28, 20 gives 20, 50 gives 38. The
    // drawing, the font fitting and the label placement all take the zone from here, which keeps
    // the text clear of the chevron.
    return juce::jlimit (20, 38, static_cast<int> (std::lround (static_cast<double> (boxHeight) * 0.92)));
}

// Paints the box and its arrow but no text: the text belongs to the box's own label, which
// positionComboBoxText places and sizes.
void MorvanelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    const auto& ink = palette();
    const auto W = static_cast<float> (width), H = static_cast<float> (height);

    g.setColour (ink.paper);
    g.fillRect (Rectangle<float> (0.0f, 0.0f, W, H));
    g.setColour (box.hasKeyboardFocus (true) ? ink.accent : ink.ink);
    g.drawRect (Rectangle<float> (0.0f, 0.0f, W, H), 0.8f);
    g.setColour (ink.rule);
    g.drawRect (nonNegative (2.2f, 2.2f, W - 4.4f, H - 4.4f), 0.5f);

    // The arrow zone: a hatched square-ish field at the right end with a chevron.
    const auto a = static_cast<float> (comboArrowZoneWidth (height));
    // The zone is inset by 2.6 px to lie within the inner rule. For a 120 by 30 box a is 28, and
    // the zone runs from x = 94.6 to 117.4.
    const auto zone = nonNegative (W - a + 2.6f, 2.6f, a - 5.2f, H - 5.2f);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (zone.getSmallestIntegerContainer());
        g.setColour (alpha (ink.ink, 0x61));
        drawHatch (g, zone, 3.0f, 35.0f, 0.5f);
    }
    g.setColour (ink.rule);
    // The zone is H - 5.2 high, so adding 1.6 ends the divider at H - 3.6, as far from the bottom
    // as it starts from the top.
    g.drawLine (zone.getX(), 3.6f, zone.getX(), zone.getHeight() + 1.6f, 0.6f);

    // s is half the chevron's width and sets its stroke as well: H = 30 gives 5.1 and a stroke of
    // about 1.3.
    const float s = juce::jlimit (3.6f, 6.4f, 0.17f * H);
    const Point c (zone.getCentreX(), H / 2.0f);
    juce::Path chevron;
    chevron.startNewSubPath (c.x - s, c.y - 0.55f * s);
    chevron.lineTo (c.x, c.y + 0.6f * s);
    chevron.lineTo (c.x + s, c.y - 0.55f * s);
    g.setColour (ink.ink);
    g.strokePath (chevron, stroke (std::max (1.0f, 0.26f * s)));
}

juce::Font MorvanelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto height = box.getHeight();
    auto font = body (juce::jlimit (11.0f, 16.0f, 0.52f * static_cast<float> (height)));

    const int a = comboArrowZoneWidth (height);
    // Below 13 px the room computed next would be under 1 px, even zero or negative, and useless
    // as a scale. The unshrunk font is returned instead.
    if (box.getWidth() - a < 13)
        return font;

    // Shrink until the widest entry fits beside the arrow zone.
    const auto room = static_cast<float> (box.getWidth() - a - 12);
    // The shown text is measured too, since it need not be one of the entries.
    float widest = font.getStringWidthFloat (box.getText());
    // The iterator also enters submenus. Rows with id 0, such as separators and headings, cannot
    // be chosen and so do not shrink the font.
    for (juce::PopupMenu::MenuItemIterator items (*box.getRootMenu(), true); items.next();)
        if (const auto& item = items.getItem(); item.itemID != 0)
            widest = std::max (widest, font.getStringWidthFloat (item.text));

    // Scales the height in proportion. A 120 by 30 box starts at 15.6 with 80 px of room; a widest
    // entry of 100 px brings it to 12.48. At the floor of 8.5 the text can still be wider than the
    // room.
    if (widest > room)
        font = font.withHeight (std::max (8.5f, font.getHeight() * room / widest));
    return font;
}

void MorvanelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int a = comboArrowZoneWidth (box.getHeight());
    // For a 120 by 30 box the label runs from x = 8 to 90, short of the arrow zone at 94.6. Its 82
    // px are 2 more than the room getComboBoxFont fits the text into.
    label.setBounds (8, 1, box.getWidth() - a - 10, box.getHeight() - 2);

    // The entries are measured as they are at this call, so the font fits the list of this moment.
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

//==============================================================================================
void MorvanelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.getComponentID() != valueBoxKey)
    {
        // A label in editing, or one without symbols, keeps the framework's own drawing and its
        // fitting of long text. The path below neither wraps nor shrinks: it breaks at line ends
        // alone.
        if (label.isBeingEdited() || ! SymbolText::containsSymbol (label.getText()))
        {
            LookAndFeel_V4::drawLabel (g, label);
            return;
        }

        // Text with symbols the label's face lacks (℞, body glyphs): line by line through the
        // symbol helper, placed as the framework places a label's lines.
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        const auto alphaFactor = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
        auto lines = juce::StringArray::fromLines (label.getText());
        // Whole lines that fit: 40 px with a 15 px font gives 2. At least one is kept even when
        // the label is lower than its font, and the surplus is dropped from the end.
        const int fitting = std::max (1, static_cast<int> (area.getHeight() / font.getHeight()));
        lines.removeRange (fitting, lines.size());

        const auto justification = label.getJustificationType();
        // Measured after the surplus lines are gone. Two lines of 15 px in a 40 px area start 5 px
        // down when centred and 10 px down when set at the bottom; otherwise they start at the
        // top.
        const float blockHeight = font.getHeight() * static_cast<float> (lines.size());
        float y = area.getY();
        if (justification.testFlags (juce::Justification::verticallyCentred))
            y += (area.getHeight() - blockHeight) / 2.0f;
        else if (justification.testFlags (juce::Justification::bottom))
            y += area.getHeight() - blockHeight;

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alphaFactor));
        // y already places the block, so each line keeps the label's horizontal flags alone and is
        // centred within its own strip.
        const auto lineJustification = juce::Justification (justification.getOnlyHorizontalFlags()
                                                            | juce::Justification::verticallyCentred);
        for (const auto& line : lines)
        {
            SymbolText::draw (g, line, { area.getX(), y, area.getWidth(), font.getHeight() }, font, lineJustification);
            y += font.getHeight();
        }

        // The alpha is multiplied, not replaced, so a transparent outline colour stays
        // transparent.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alphaFactor));
        g.drawRect (label.getLocalBounds());
        return;
    }
    if (label.isBeingEdited())
        return; // its editor shows instead

    // A slider's value: centred, underlined in soft ink a little wider than the text.
    const auto& ink = palette();
    const auto W = static_cast<float> (label.getWidth()), H = static_cast<float> (label.getHeight());
    // The size comes from the label's height, 15 px giving 12, and not from the font set on the
    // label.
    const auto font = body (juce::jlimit (10.0f, 12.5f, 0.8f * H));
    const auto text = label.getText();

    g.setColour (label.isEnabled() ? ink.ink : alpha (ink.ink, 0x80));
    SymbolText::draw (g, text, nonNegative (0.0f, 0.0f, W, H - 2.0f), font, juce::Justification::centred);

    // u is half the underline. A 40 px text gives 50 px, so u = 25; a 10 px text is raised to 30
    // px, so u = 15. The line is kept at least 1 px from either side.
    const float u = std::min (std::max (SymbolText::width (text, font) + 10.0f, 30.0f), W - 2.0f) / 2.0f;
    g.setColour (ink.inkSoft);
    g.drawLine (W / 2.0f - u, H - 1.0f, W / 2.0f + u, H - 1.0f, 0.7f);
}

// sliderPos is a pixel coordinate here, along y or x according to the style, unlike the proportion
// drawRotarySlider gets. A style matching neither branch draws nothing.
void MorvanelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float, float, juce::Slider::SliderStyle style, juce::Slider&)
{
    const auto& ink = palette();
    const auto X = static_cast<float> (x), Y = static_cast<float> (y);
    const auto W = static_cast<float> (width), H = static_cast<float> (height);

    if (style == juce::Slider::LinearVertical)
    {
        // The 6 px inset shapes the track and its ticks alone; the thumb goes wherever sliderPos
        // says.
        const float cx = X + W / 2.0f, top = Y + 6.0f, bottom = Y + H - 6.0f, length = bottom - top;
        g.setColour (ink.ink);
        g.drawLine (cx, top, cx, bottom, 0.7f);
        g.setColour (ink.rule);
        g.drawLine (cx + 2.5f, top, cx + 2.5f, bottom, 0.5f);

        // Ten equal divisions whatever the range; the ends and the middle are longer.
        g.setColour (ink.ink);
        for (int i = 0; i <= 10; ++i)
        {
            const float ty = top + static_cast<float> (i) * length / 10.0f;
            g.drawLine (cx + 8.0f, ty, cx + (i % 5 == 0 ? 14.0f : 11.0f), ty, 0.5f);
        }

        g.setColour (ink.accent);
        // The accent runs from the thumb down to the bottom, the low end of a vertical slider. It
        // is drawn before the diamond, which covers its upper end.
        g.drawLine (cx, sliderPos, cx, bottom, 2.0f);
        drawDiamond (g, { cx, sliderPos }, 5.5f);
    }
    else if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
    {
        const float cy = Y + H / 2.0f, left = X + 4.0f, right = X + W - 4.0f, length = right - left;
        g.setColour (ink.ink);
        g.drawLine (left, cy, right, cy, 0.7f);
        g.setColour (ink.rule);
        g.drawLine (left, cy + 2.5f, right, cy + 2.5f, 0.5f);

        g.setColour (ink.ink);
        for (int i = 0; i <= 10; ++i)
        {
            const float tx = left + static_cast<float> (i) * length / 10.0f;
            g.drawLine (tx, cy + 3.5f, tx, cy + (i % 5 == 0 ? 6.5f : 5.0f), 0.5f);
        }

        g.setColour (ink.accent);
        // Here the accent grows from the left end to the thumb.
        g.drawLine (left, cy, sliderPos, cy, 2.0f);
        drawDiamond (g, { sliderPos, cy }, 4.5f);
    }
}

void MorvanelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float startAngle, float endAngle, juce::Slider&)
{
    const auto& ink = palette();
    const auto area = nonNegative (static_cast<float> (x) + 1.0f, static_cast<float> (y) + 1.0f,
                                   static_cast<float> (width) - 2.0f, static_cast<float> (height) - 2.0f);
    const auto c = area.getCentre();
    // A 60 px square leaves an area of 58 and R = 28. Every other radius of the dial is a fraction
    // of R or of r1. The limit of 8 means a side under 20 px draws nothing.
    const float R = std::min (area.getWidth(), area.getHeight()) / 2.0f - 1.0f;
    if (R < 8.0f)
        return; // too small to engrave

    const float span = endAngle - startAngle;

    // The scale: 28 ticks, every third one long and firm (ten major ticks, both ends included).
    g.setColour (ink.ink);
    for (int i = 0; i < 28; ++i)
    {
        // 28 ticks have 27 gaps, so dividing by 27 puts the last one exactly on endAngle. A span
        // of 270 degrees would place them 10 degrees apart.
        const float angle = startAngle + static_cast<float> (i) * span / 27.0f;
        const bool major = i % 3 == 0;
        const float k = major ? 0.18f : 0.09f;
        g.drawLine ({ onCircle (c, angle, R), onCircle (c, angle, R * (1.0f - k)) }, major ? 0.9f : 0.5f);
    }

    // sliderPos is a proportion from 0 to 1 here. The arc and the pointer both use this angle, so
    // they cannot disagree.
    const float valueAngle = startAngle + sliderPos * span;
    juce::Path arc;
    // addCentredArc counts angles as onCircle does, which lines the arc up with the ticks. It is
    // drawn over their inner parts: at R = 28 its radius is about 25.5 and its width 2.24.
    arc.addCentredArc (c.x, c.y, 0.91f * R, 0.91f * R, 0.0f, startAngle, valueAngle, true);
    g.setColour (ink.accent);
    g.strokePath (arc, stroke (std::max (1.6f, 0.08f * R)));

    // The disc: hatched and shaded towards the lower right, as if engraved.
    const float r1 = 0.66f * R;
    const auto disc = circleBounds (c, r1);
    fillHatchedDisc (g, disc, 1.0f, 0x8c, 3.0f);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        clipToEllipse (g, disc.reduced (1.0f));
        // A linear gradient from clear ink, up and left of the centre, to ink at about 38 % at the
        // lower right. Beyond its ends the end colours continue, so the upper left keeps the bare
        // hatch.
        g.setGradientFill (juce::ColourGradient (alpha (ink.ink, 0x00), c.x - 0.4f * r1, c.y - 0.4f * r1,
                                                 alpha (ink.ink, 0x61), c.x + r1, c.y + r1, false));
        g.fillEllipse (disc);
    }
    g.setColour (ink.ink);
    g.drawEllipse (disc, 1.0f);

    // The paper cap hides the middle of the hatching and leaves a ring of it. It must come before
    // the pointer, which crosses it.
    const auto cap = circleBounds (c, 0.72f * r1);
    g.setColour (ink.paper);
    g.fillEllipse (cap);
    g.setColour (ink.ink);
    g.drawEllipse (cap, 0.6f);

    // The half turn puts the tail behind the centre. With r1 = 18.5 the pointer reaches about 3.3
    // px back and 16.5 px forward, stopping 2 px short of the rim.
    g.drawLine ({ onCircle (c, valueAngle + juce::MathConstants<float>::pi, 0.18f * r1),
                  onCircle (c, valueAngle, r1 - 2.0f) },
                1.6f);
    g.fillEllipse (circleBounds (c, 2.2f));
}

juce::Label* MorvanelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (body (12.5f));
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::textColourId, palette().ink);
    // This id sends the label down the value branch of drawLabel, which takes its ink from the
    // palette at each paint and not from the text colour set above.
    box->setComponentID (valueBoxKey);
    return box;
}

//==============================================================================================
juce::Rectangle<int> MorvanelLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    juce::AttributedString layoutText;
    layoutText.setJustification (juce::Justification::centredLeft);
    layoutText.setWordWrap (juce::AttributedString::byWord);
    // The font must match the one in drawTooltip, or the measured bounds would not fit the drawn
    // text. The colour plays no part in measuring.
    layoutText.append (text, bodyItalic (13.0f), palette().inkSoft);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (layoutText, 360.0f);

    // The padding is 2 px more than drawTooltip takes off again, which covers the fraction lost
    // here: a 100.6 px text gives 122, and 122 - 20 leaves 102.
    const auto tw = static_cast<int> (layout.getWidth() + 22.0f);
    const auto th = static_cast<int> (layout.getHeight() + 14.0f);

    // Away from the pointer, towards the middle of the parent area.
    int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - tw - 12 : screenPos.x + 24;
    int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - th - 6 : screenPos.y + 6;
    // The inner maximum keeps the upper limit from falling below the lower one when the tooltip is
    // larger than its parent. The position is then the parent's edge, and the size is cut to the
    // parent's below.
    x = juce::jlimit (parentArea.getX(), parentArea.getX() + std::max (0, parentArea.getWidth() - tw), x);
    y = juce::jlimit (parentArea.getY(), parentArea.getY() + std::max (0, parentArea.getHeight() - th), y);
    return { x, y, std::min (tw, parentArea.getWidth()), std::min (th, parentArea.getHeight()) };
}

void MorvanelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    drawPaperSheet (g, width, height);
    g.setColour (palette().inkSoft);
    g.setFont (bodyItalic (13.0f));
    // At most six lines are drawn, and the box is kept from going negative in a very small
    // tooltip.
    g.drawFittedText (text, juce::Rectangle<int> (10, 6, std::max (0, width - 20), std::max (0, height - 12)),
                      juce::Justification::centredLeft, 6, 0.0f);
}
