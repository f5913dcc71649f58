// The two palettes, the night flag and the framework colour table written from them.

#include "ui/theme/MorvanelLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Palette = MorvanelLookAndFeel::Palette;

// One row per palette colour. The pointer to member lets a single loop read the same slot from
// both the day and the night table.
struct Slot
{
    // Used only in failure messages, to say which slot differed.
    const char* name;
    juce::Colour Palette::*member;
    // Written as 0xAARRGGBB. Every row starts with ff, so comparing whole colours also proves that
    // each slot is opaque.
    juce::uint32 day, night;
};

// Rows follow the member order of Palette. At night inkSoft equals gold and teal equals tealLight,
// so a swap within either pair shows up only in the day column, where all ten values differ.
const Slot slots[] {
    { "paper", &Palette::paper, 0xffeddccb, 0xff0e1220 },
    { "card", &Palette::card, 0xffe2c8b3, 0xff171c2e },
    { "shadow", &Palette::shadow, 0xffd0af96, 0xff0a0d18 },
    { "ink", &Palette::ink, 0xff2a1c1c, 0xffe6dcc4 },
    { "inkSoft", &Palette::inkSoft, 0xff5c4444, 0xffcfaa67 },
    { "rule", &Palette::rule, 0xff967b78, 0xff4e5670 },
    { "accent", &Palette::accent, 0xffa83b2a, 0xffd97a58 },
    { "gold", &Palette::gold, 0xffc9a058, 0xffcfaa67 },
    { "teal", &Palette::teal, 0xff3d6d64, 0xff7fb0a4 },
    { "tealLight", &Palette::tealLight, 0xff7c9c90, 0xff7fb0a4 },
};

// The night flag is static and outlives a test, so it is put back to day on both sides: a test can
// rely on starting in day, and a failed one does not leave night behind for the next.
class ThemeFlag : public ::testing::Test
{
protected:
    void SetUp() override { MorvanelLookAndFeel::setNight (false); }
    void TearDown() override { MorvanelLookAndFeel::setNight (false); }
};

using PaletteTest = ThemeFlag;
using InkTest = ThemeFlag;
} // namespace

TEST_F (PaletteTest, BothTablesHoldTheirTenOpaqueColoursInSlotOrder)
{
    // Fails the build when a colour is added or removed, so the slot table above has to be
    // extended with it. It also rules out padding, which the address arithmetic below depends on.
    static_assert (sizeof (Palette) == 10 * sizeof (juce::Colour));
    for (const auto& slot : slots)
    {
        EXPECT_EQ (juce::Colour (slot.day), MorvanelLookAndFeel::day().*slot.member) << slot.name;
        EXPECT_EQ (juce::Colour (slot.night), MorvanelLookAndFeel::night().*slot.member) << slot.name;
    }
    // The slot order is the member order.
    EXPECT_EQ (&MorvanelLookAndFeel::day().paper + 3, &MorvanelLookAndFeel::day().ink);
    // Offset 3 has to land on ink and offset 9 on tealLight, the last of the ten.
    EXPECT_EQ (&MorvanelLookAndFeel::day().paper + 9, &MorvanelLookAndFeel::day().tealLight);
}

TEST_F (PaletteTest, TheNightFlagChoosesThePaletteAtOnce)
{
    EXPECT_FALSE (MorvanelLookAndFeel::isNight());
    // Addresses are compared, not colours: palette() has to hand out the table itself, so a copy
    // with equal values would fail.
    EXPECT_EQ (&MorvanelLookAndFeel::palette(), &MorvanelLookAndFeel::day());

    MorvanelLookAndFeel::setNight (true);
    EXPECT_TRUE (MorvanelLookAndFeel::isNight());
    EXPECT_EQ (&MorvanelLookAndFeel::palette(), &MorvanelLookAndFeel::night());
    // True only at night, where both are 0xffcfaa67; by day they are 0xff5c4444 and 0xffc9a058. It
    // shows that the values read through palette() changed as well.
    EXPECT_EQ (MorvanelLookAndFeel::palette().inkSoft, MorvanelLookAndFeel::palette().gold);

    MorvanelLookAndFeel::setNight (false);
    EXPECT_EQ (&MorvanelLookAndFeel::palette(), &MorvanelLookAndFeel::day());
}

TEST_F (PaletteTest, ComputedAlphasAreClampedAndRoundedToWholeBytes)
{
    const auto ink = MorvanelLookAndFeel::day().ink;
    // The byte is the alpha times 255, rounded: 0.5 gives 127.5 and so 128, 0.38 gives 96.9 and so
    // 97. Values outside 0 to 1, infinities included, go to the nearer end, and NaN counts as
    // fully transparent.
    const struct
    {
        float alpha;
        int byte;
    } cases[] { { 0.0f, 0 }, { 1.0f, 255 }, { 0.5f, 128 }, { 0.38f, 97 }, { -0.2f, 0 }, { 7.0f, 255 },
                { std::nanf (""), 0 }, { INFINITY, 255 }, { -INFINITY, 0 } };

    for (const auto& c : cases)
    {
        const auto faded = MorvanelLookAndFeel::withAlphaClamped (ink, c.alpha);
        EXPECT_EQ (faded.getAlpha(), c.byte) << c.alpha;
        // Making the result opaque again must return the exact ink, so red, green and blue survive
        // even when the alpha was 0.
        EXPECT_EQ (faded.withAlpha (1.0f), ink) << c.alpha;
    }
}

TEST_F (InkTest, FrameworkControlsTakeTheFortyFourInksOfTheCurrentPalette)
{
    const juce::Colour clear = juce::Colours::transparentBlack;
    // Builds the expected table from whichever palette is passed, so one list serves day and
    // night. The translucent rows keep the accent's RGB and replace its alpha byte: by day
    // 0xffa83b2a becomes 0x40a83b2a for the text highlight.
    const auto expected = [&] (const Palette& p) {
        return std::vector<std::pair<int, juce::Colour>> {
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
            { juce::TextEditor::highlightColourId, juce::Colour ((p.accent.getARGB() & 0x00ffffffu) | 0x40000000u) },
            { juce::CaretComponent::caretColourId, p.accent },
            { juce::MidiKeyboardComponent::whiteNoteColourId, p.paper },
            { juce::MidiKeyboardComponent::blackNoteColourId, p.ink },
            { juce::MidiKeyboardComponent::keySeparatorLineColourId, p.ink },
            { juce::MidiKeyboardComponent::shadowColourId, clear },
            { juce::MidiKeyboardComponent::textLabelColourId, p.inkSoft },
            { juce::MidiKeyboardComponent::keyDownOverlayColourId,
              juce::Colour ((p.accent.getARGB() & 0x00ffffffu) | 0x8c000000u) },
            { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
              juce::Colour ((p.accent.getARGB() & 0x00ffffffu) | 0x2e000000u) },
            { juce::TooltipWindow::backgroundColourId, p.paper },
            { juce::TooltipWindow::textColourId, p.ink },
            { juce::TooltipWindow::outlineColourId, p.ink },
            { juce::ScrollBar::thumbColourId, p.rule },
            { juce::AlertWindow::backgroundColourId, p.paper },
            { juce::AlertWindow::textColourId, p.ink },
            { juce::AlertWindow::outlineColourId, p.ink },
            { juce::BubbleComponent::backgroundColourId, p.paper },
            { juce::BubbleComponent::outlineColourId, p.ink },
        };
    };

    // Nothing calls applyInks before the day checks, so the constructor itself must have filled
    // the table.
    MorvanelLookAndFeel lf;
    const auto day = expected (MorvanelLookAndFeel::day());
    // Keeps the list from quietly losing a row, which would leave that colour unchecked.
    ASSERT_EQ (day.size(), 44u);
    for (const auto& [id, colour] : day)
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << juce::String::toHexString (id);

    // The table changes only when applyInks runs again.
    MorvanelLookAndFeel::setNight (true);
    // Setting the flag swaps the palette but does not touch a look-and-feel that already exists,
    // so this one still answers with the day paper.
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), MorvanelLookAndFeel::day().paper);
    // Rewrites the colours from the palette now in force. The loop after it goes through the whole
    // list again, so an ink left at its day value is caught.
    lf.applyInks();
    for (const auto& [id, colour] : expected (MorvanelLookAndFeel::night()))
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << juce::String::toHexString (id);
}

TEST_F (InkTest, ColoursOutsideTheTableKeepTheFrameworkDefaults)
{
    const MorvanelLookAndFeel lf;
    // An untouched framework look-and-feel is the reference, so the expected defaults need not be
    // written out here.
    const juce::LookAndFeel_V4 plain;
    // The IDs come from different enums, so each is cast to int to give the list a single element
    // type.
    for (const int id : { (int) juce::ListBox::backgroundColourId, (int) juce::ScrollBar::trackColourId,
                          (int) juce::Label::backgroundColourId, (int) juce::TextEditor::highlightedTextColourId,
                          (int) juce::DocumentWindow::textColourId })
        EXPECT_EQ (lf.findColour (id), plain.findColour (id)) << juce::String::toHexString (id);
}
