#pragma once

#include "processor/PluginProcessor.h"
#include "ui/looper/LoopPanel.h"
#include "ui/pages/DrumPads.h"
#include "ui/pages/DrumPanel.h"
#include "ui/pages/MatrixPanel.h"
#include "ui/pages/OrbitPanel.h"
#include "ui/pages/RainPanel.h"
#include "ui/pages/SeqPanel.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/SectionComponent.h"
#include "ui/tour/Tour.h"
#include "ui/world/AstroPanel.h"
#include "ui/world/MapStrip.h"
#include "ui/world/NetPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

// The instrument's window content. Everything is drawn on one 1300 x 960 canvas (the backdrop),
// scaled uniformly into the window and centred; every page, panel, section and widget is a
// direct member and a child of the canvas. The constructor builds and wires them in one pass,
// then a 400 ms timer keeps the window in step with the processor.
//
// The canvas has two layouts: the grid, where each page shows its sections beside the sky page
// and the map, and the orrery view of page 0, where the seven synth sections stand on two rings
// around the sky's chart wheel. The user's orrery choice and the ink (day or night) live in the
// processor's state ("orreryView", "nightTheme"; both true when absent).
//
// Built in PluginEditor.cpp (construction and wiring), EditorSections.cpp (the fourteen
// parameter sections), EditorCanvas.cpp (scaling, layouts, page switch, the plate) and
// EditorTourHost.cpp (what the guided tour may do). Everything here runs on the message thread.
class MorvanelEditor : public juce::AudioProcessorEditor,
                       private juce::Timer
{
public:
    // The canvas: the plate (paper, grain, frame, rings, title bar) under every page.
    class Backdrop : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        bool orreryRings = false;     // draw the orrery's rings (the layout decides)
        bool subtitleHidden = false;  // the update notice has taken the subtitle's place
        juce::Point<float> orreryCentre;

    private:
        // The ground of the plate (paper, grain and, by day, the vignette) made once per palette
        // and size as one opaque image: drawing it is a copy, where blending the grain and the
        // vignette's gradient over the whole canvas took most of a full paint.
        const juce::Image& groundImage();
        juce::Image ground;
        juce::Colour groundPaper;
    };

    // The output meter of the top bar.
    class LevelMeter : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        explicit LevelMeter (MorvanelProcessor& p) : processor (p) {}

        MorvanelProcessor& processor;
    };

    // The bracket over the on-screen keyboard that shows where the computer keys play.
    class OctaveStrip : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    static constexpr int canvasWidth = 1300, canvasHeight = 960;

    explicit MorvanelEditor (MorvanelProcessor&);
    ~MorvanelEditor() override;

    // Shows one page: 0 SYNTH, 1 DRUMS, 2 SEQUENCER, 3 MATRIX, 4 WORLD, 5 FX, 6 LOOPS, 9 ORBIT.
    // Any other number shows none of them.
    void setPage (int page);

    // Switches the orrery view on or off (stored as "orreryView"); switching it on from another
    // page goes to page 0.
    void setOrreryView (bool on);

    // Places every member for the current view and page.
    void layoutContent();

    // The keyboard or, in drum mode, the drum pads.
    void showPlayingSurface();

    // Puts the octave bracket and its label over the span the computer keys play.
    void updateOctaveIndicator();

    // Sets the night flag and the ink of everything, and stores the choice as "nightTheme".
    void applyTheme (bool night);

    // What the guided tour may do to the instrument.
    Tour::Host makeTourHost();

    // Before the app saves its state and quits: a running tour puts back what it changed, so the
    // state is saved as it was before the tour.
    void stopTourBeforeQuit();

    // One sentence in the sky page's status line.
    void showSkyStatus (const juce::String& text);

    // WORLD MIX's buttons: choose an aux texture file (the result handled by loadAuxTextureFrom),
    // and ask the audio thread for one lightning strike.
    void chooseAuxTexture();
    void loadAuxTextureFrom (const juce::File& file);
    void strikeLightning();

    //==============================================================================================
    // The component's overrides.
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // Members, in construction order.
    std::array<juce::TextButton, 7> pageTabs;
    int currentPage = 0;
    juce::TextButton orbitButton { "ORBIT" };
    MorvanelProcessor& processorRef;
    MorvanelLookAndFeel lookAndFeel;
    Backdrop backdrop;
    juce::TooltipWindow tooltipWindow { this, 500 };
    int keyOctave = 4;
    juce::String computerKeys;
    juce::BigInteger keysDown;

    SectionComponent osc1Section, osc2Section, filterSection, ampEnvSection, unisonSection, filterEnvSection,
        driftVoiceSection, constellationSection, pulseSection, worldMixSection, delaySection, drumsSection,
        reverbMasterSection, orbitSection;

    OrbitPanel orbitPanel;
    AstroPanel astroPanel;
    MapStrip mapStrip;
    juce::MidiKeyboardComponent keyboard;
    DrumPads drumPads;
    RainPanel rainPanel;
    DrumPanel drumPanel;
    SeqPanel seqPanel;
    LoopPanel loopPanel;
    NetPanel netPanel;
    MatrixPanel matrixPanel;

    juce::TextButton savePatchButton { "SAVE PATCH" }, loadPatchButton { "LOAD PATCH" }, netButton { "NET" },
        synthButton { "SYNTH" }, drumsButton { "DRUMS" }, playButton { "PLAY" }, initButton { "INIT" },
        themeButton { "NIGHT" }, orreryButton { "ORRERY" }, tourButton { "TOUR" }, updateButton { "UPDATE" };

    std::unique_ptr<Tour> tour;
    bool orreryMode = false;
    std::unique_ptr<juce::ParameterAttachment> engineModeAttachment;
    std::unique_ptr<juce::FileChooser> fileChooser;
    PhoneComboBox presetBox, soundBox, kitBox;
    juce::TextButton prevPresetButton { "<" }, nextPresetButton { ">" };
    LevelMeter levelMeter;
    OctaveStrip octaveStrip;
    juce::Label octaveLabel;

private:
    void timerCallback() override;

    // The fourteen parameter sections' items (EditorSections.cpp).
    void fillSections();

    // The seven sections that stand on the rings of the orrery view, inner ring first.
    std::array<SectionComponent*, 3> innerRing() noexcept;
    std::array<SectionComponent*, 4> outerRing() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelEditor)
};
