#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one look of the window: dark ink on warm paper by day, pale ink on deep blue by night,
// engraving-style typefaces, thin double rules and diagonal hatching.
//
// The static part is the raw material every paint routine shares: the two palettes and the
// process-wide night flag that picks one, the font functions over the five embedded faces, and
// the frame, hatch and paper-grain helpers. Paint routines ask palette() every time they paint
// and keep no copy, so a theme switch shows everywhere on the next repaint.
//
// The instance part draws the standard controls inside the editor (the editor sets one instance
// on itself only). Framework-drawn parts that are not overridden take their colours from the
// colour table that applyInks() writes; the theme switch calls setNight, then applyInks on the
// editor's instance, then sends a look-and-feel change through the editor's tree.
//
// Style keys (component IDs, compared exactly): "tab" (page tabs), "strike" (the lightning-strike
// button), "notice" (the update notice) and "valuebox" (every slider text box made here).
//
// Everything here runs on the message thread.
class MorvanelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Ten colours in a fixed slot order; both palettes are fully opaque.
    struct Palette
    {
        juce::Colour paper;     // the ground: window, fields, menus, plates at rest, knob caps
        juce::Colour card;      // raised faces: knob discs, hovered plates, the highlighted menu row
        juce::Colour shadow;    // the deeper tone behind cards and around the canvas
        juce::Colour ink;       // text, outlines, ticks, tracks, pressed plates
        juce::Colour inkSoft;   // secondary text: tooltips, value underlines, captions
        juce::Colour rule;      // faded ink: inner rules, second track lines, idle tab text
        juce::Colour accent;    // value arcs, toggles on, focus, caret, tab underline
        juce::Colour gold;      // ornaments and marks
        juce::Colour teal;      // live-modulation arcs, meters
        juce::Colour tealLight; // held for completeness; nothing draws with it
    };

    MorvanelLookAndFeel();

    // Palettes. [message thread]
    static const Palette& day();
    static const Palette& night();
    static const Palette& palette(); // night() while the night flag is set, else day()
    static void setNight (bool night); // written only by the editor's theme switch
    static bool isNight();

    // A palette colour at a fractional opacity: alpha clamped to 0..1 (NaN counts as 0) and
    // rounded to the nearest 1/255. Use this instead of Colour::withAlpha for computed alphas.
    static juce::Colour withAlphaClamped (juce::Colour colour, float alpha);

    // Fonts of the embedded faces at a height. smallCaps carries an extra kerning of 0.1; a caller
    // that wants other tracking replaces it with withExtraKerningFactor. A face that could not be
    // loaded gives the framework's default font (the tests fail on that).
    static juce::Font display (float height);       // IM FELL English
    static juce::Font displayItalic (float height); // IM FELL English italic
    static juce::Font smallCaps (float height);     // IM FELL English small capitals
    static juce::Font body (float height);          // EB Garamond
    static juce::Font bodyItalic (float height);    // EB Garamond italic

    // An outer rule in ink (0.9 wide) and an inner one inset 3 in rule (0.6 wide). The third
    // argument is accepted for callers that pass a corner size and has no effect. Leaves the
    // graphics colour at rule.
    static void drawDoubleRuleFrame (juce::Graphics&, juce::Rectangle<float> area, float unused);

    // The frame of a titled block (a parameter section, a page's panel) of the given width and
    // height: the double rule on (2, 8, width - 4, height - 10), broken at the top left by the
    // title in lower case (small capitals 13, tracked 0.14) on a paper band (14, 0, its width
    // + 14, 17). Symbols in the title are drawn through SymbolText.
    static void drawTitledFrame (juce::Graphics&, int width, int height, const juce::String& title);

    // Parallel lines spacing apart and thickness wide, in the current colour, turned by angleDeg
    // (clockwise on screen; 0 gives vertical lines), covering the area and clipped to it. A
    // spacing of 0 or less (or not finite) draws nothing. The graphics state is left as found.
    static void drawHatch (juce::Graphics&, juce::Rectangle<float> area, float spacing, float angleDeg,
                           float thickness);

    // Whether a paint's clip reaches the ring within `slack` of the circle about `centre` with the
    // radius: false when the clip lies wholly inside the ring's hole or wholly outside it. The
    // rings of the orrery view span the canvas; most repaints fall inside or between them.
    static bool clipReachesRing (const juce::Graphics&, juce::Point<float> centre, float radius, float slack);

    // Tiles the paper-grain texture over the area, anchored at its top-left corner. The 128 x 128
    // tile for a seed is made once per process; its colour does not follow the palette.
    static void drawPaperGrain (juce::Graphics&, juce::Rectangle<int> area, int seed);

    // Writes the current palette into this instance's framework colour table (44 colour IDs).
    void applyInks();

    // Control drawing, in the order of the framework's table.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The width of a combo box's arrow zone at a box height: 0.92 x height rounded, kept within
    // 20 ... 38.
    static int comboArrowZoneWidth (int boxHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelLookAndFeel)
};
