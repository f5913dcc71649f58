#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MorvanelProcessor;

// The network page: a framed sheet over the editor that lists every remote service the
// instrument can ever contact, one row each with an on/off switch and its description, and the
// privacy rule in one paragraph. A switch writes the whole allow mask (netAllowedMask, which the
// fetcher reads before every request) and the state property "netAllowMask". A second view of
// the sheet shows the credits text: the data, typefaces and code the instrument is made from,
// with their licences.
//
// The page builds its rows itself, once; the editor only sets the switches from the live mask
// when it opens the page (NET) and shows or hides it. Message thread only; no timer, no
// listener.
class NetPanel : public juce::Component
{
public:
    // One service: the switch (caption "label   (host)", tooltip the description) and its
    // description line.
    struct Row
    {
        juce::ToggleButton toggle;
        juce::Label description;
    };

    explicit NetPanel (MorvanelProcessor&);
    ~NetPanel() override;

    // The click handler of every switch: the eight switches (switch i = bit i) become the allow
    // mask and the state property, without undo.
    void applyMask();
    // The click handler of the credits button: switches between the rows and the credits text.
    void toggleCredits();

    // The embedded credits text (UTF-8).
    static juce::String creditsResource();

    static constexpr const char* privacyText =
        "All feeds are keyless, read-only, and send nothing about you but the approximate place the weather is "
        "for. No telemetry, no accounts, no other hosts - requests to anything not on this list are refused "
        "inside the app. A disabled feed simply behaves like being offline: the sky falls back to its "
        "deterministic models.";

    void paint (juce::Graphics&) override;
    void resized() override;

    MorvanelProcessor& processor;
    std::array<Row, 8> rows;
    juce::TextButton closeButton { "x" };
    juce::TextButton creditsButton { "credits" };
    juce::TextEditor creditsText;

private:
    // Description lines and the credits text in the palette in force: the theme can change
    // between two paints.
    void followPalette();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetPanel)
};
