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
#include "ui/theme/OnScreen.h"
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
// parameter sections), EditorCanvas.cpp (scaling, layouts, page switch, the plate),
// EditorTopBar.cpp (the top bar's actions, the timer, the transport and the update notice),
// EditorKeyboard.cpp (the computer keyboard and the octave strip), EditorPatchFiles.cpp,
// EditorPresets.cpp (the factory bank's menus), EditorTheme.cpp (day and night), LevelMeter.cpp
// and EditorTourHost.cpp (what the guided tour may do). Everything here runs on the message
// thread.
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

        // The orrery's two dashed rings as one path, made once per centre: the plate is painted
        // under every repaint of the canvas, most of which the rings do not even cross.
        const juce::Path& dashedRings();
        juce::Path rings;
        juce::Point<float> ringsCentre { -1.0f, -1.0f };
    };

    // The output meter of the top bar: two bars (left, right) from -60 to 0 dBFS that fall by
    // 0.86 a tick, drawn in the accent for 1.5 s after the output touched full scale; the audio
    // thread's load and late callbacks in its tooltip, a dot and a rate-limited log line when
    // late callbacks appear. It reads the processor's meter atomics, which the audio thread
    // writes once a block. Its own 33 ms timer runs for the editor's lifetime (LevelMeter.cpp).
    // A tick repaints the bars only when what they show changed (in silence, once they have
    // fallen to nothing, never), and nothing while the window cannot be seen.
    class LevelMeter : public juce::Component,
                       public juce::SettableTooltipClient,
                       public OnScreen::DrawingTimer
    {
    public:
        explicit LevelMeter (MorvanelProcessor&);

        // One tick at the time nowMs (the high-resolution counter's milliseconds): the levels,
        // every tenth tick the tooltip and the late-callback check, then a repaint of the bars
        // when their lengths, their colour or the dot changed since the last repaint asked for.
        void advance (double nowMs);

        void paint (juce::Graphics&) override;

        static constexpr float decayPerTick = 0.86f;
        static constexpr const char* restingTooltip = "Output level (red = the ceiling caught a peak)";

        MorvanelProcessor& processor;
        float shownLevel[2] {};    // linear gain, left and right
        double clipUntil = 0.0;    // the bars use the accent until then (ms)
        double lateUntil = 0.0;    // the late-callback dot shows until then (ms)
        double nextLogAt = 0.0;    // earliest time of the next log line (ms)
        int tickCount = 0;         // ticks since the tooltip was last written
        int lastLate = 0;          // the late-callback count last seen
        double tickMs = 0.0;       // the time of the last tick: the colour and the dot follow it

    private:
        // What the bars show: their lengths (fractions of the width), the accent, the dot.
        struct Shown
        {
            float bar[2] { -1.0f, -1.0f };
            bool clipped = false, late = false;
            bool operator== (const Shown&) const noexcept;
        };
        Shown shownNow() const noexcept;
        Shown requested;           // what the last repaint asked for

        void timerCallback() override;
    };

    // The bracket over the on-screen keyboard that shows where the computer keys play.
    class OctaveStrip : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    static constexpr int canvasWidth = 1300, canvasHeight = 960;

    // The editor's size limits, between which it keeps the canvas's aspect. A window that covers
    // its screen may give the editor more (the canvas is then centred on its shadow, never scaled
    // beyond the largest size).
    static constexpr int minWidth = 910, minHeight = 672, maxWidth = 2600, maxHeight = 1920;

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

    // Sets the night flag and the ink of everything, and stores the choice as "nightTheme"
    // (never an undo step). Sliders whose value text shows four or more decimals get the
    // compact text (EditorTheme.cpp).
    void applyTheme (bool night);

    //==============================================================================================
    // The top bar (EditorTopBar.cpp).
    // SYNTH (0) and DRUMS (1): "engine_mode" set as one gesture; the lit one does nothing.
    void setEngineMode (float plainValue);

    // INIT: every parameter that is not at its default goes back to it, as one undo step named
    // "init patch". The sky, the place, the patterns and the state properties stay.
    void initPatch();

    // NET: the switches re-read from the allow mask, then the network page shown or hidden.
    void toggleNetPage();

    // TOUR: stops a running tour, else starts one.
    void toggleTour();

    // UPDATE: the download page of the last update check, opened in the browser.
    void openDownloadPage();

    // The space bar and PLAY: the looper's playback on the LOOPS page, elsewhere the sequencer's
    // clock (starting it switches the sequencer on; once loops exist, they follow the clock).
    void toggleSeqTransport();

    // The longest version text and release notes the update notice shows.
    static constexpr int maxNoticeVersionLength = 20;
    static constexpr int maxNoticeNotesLength = 400;

    //==============================================================================================
    // Patch files (EditorPatchFiles.cpp): the whole saved state, in Documents/Velquorin/Patches
    // unless the user chooses elsewhere.
    static constexpr const char* patchFileFilter = "*.velquorin;*.brevarost";
    static constexpr const char* defaultPatchName = "patch.velquorin";
    static constexpr const char* patchExtension = ".velquorin";
    static constexpr juce::int64 maxPatchBytes = 16 << 20;

    // The patch folder, after an attempt to create it.
    static juce::File patchFolder();

    // The dialogs: their results go to savePatchChosen and loadPatchFrom.
    void chooseFileToSavePatch();
    void chooseFileToLoadPatch();

    // Writes the processor's state into the file (through a temporary file, so a failed write
    // leaves the old file whole); a failure says so in the sky page's status line. Returns
    // whether the file now holds the patch.
    bool savePatchTo (const juce::File& file);

    // What SAVE PATCH does with the name chosen in its dialog: savePatchTo the file with
    // ".velquorin" added when the name ends in no patch extension, after asking whether to replace
    // that file when it exists.
    void savePatchChosen (const juce::File& chosen);

    // Restores the processor's state from a regular file of at most maxPatchBytes that holds a
    // saved state; anything else is refused in one sentence and changes nothing. Returns whether
    // the patch was loaded.
    bool loadPatchFrom (const juce::File& file);

    //==============================================================================================
    // The factory bank (EditorPresets.cpp): the browser and its "<" and ">", the "Sound only"
    // and "Kit only" pickers. Item ids are bank indices + 1 in all three.
    void buildPresetMenus();
    void presetChosen();
    void soundChosen();
    void kitChosen();
    void stepPreset (int direction);   // -1 "<", +1 ">"

    // A byte text of the bank read as Latin-1: one character per byte.
    static juce::String latin1 (const char* text);

    // What the guided tour may do to the instrument.
    Tour::Host makeTourHost();

    // Before the app saves its state and quits: a running tour puts back what it changed, so the
    // state is saved as it was before the tour.
    void stopTourBeforeQuit();

    // While the tour runs, the place, moment, masks and influence are the tour's, not the
    // user's: the app's periodic save waits until it has ended.
    bool tourIsRunning() const noexcept { return tour != nullptr && tour->isRunning; }

    // One sentence in the sky page's status line.
    void showSkyStatus (const juce::String& text);

    // WORLD MIX's buttons: choose an aux texture file (the result handled by loadAuxTextureFrom),
    // and ask the audio thread for one lightning strike.
    void chooseAuxTexture();
    void loadAuxTextureFrom (const juce::File& file);
    void strikeLightning();

    //==============================================================================================
    // The computer keyboard (EditorKeyboard.cpp). keyPressed consumes every key: Escape stops a
    // running tour, Ctrl-Z / Ctrl-Shift-Z undo and redo, space toggles the transport, z and x
    // move the seventeen keys by an octave (1 to 7), and the rest goes to the on-screen
    // keyboard, which presses the mapped keys in the processor's keyboard state.
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    // The held-key check of every tick: a note key that is no longer down, or is down under a
    // modifier (whose chord may have swallowed its key-up), releases its note.
    void releaseStuckKeys();

    // Every tick: when the window is active and the focus sits on the window itself, the editor
    // takes it, so the keys play without a click first.
    void takeFocusFromTheWindow();

    static constexpr int lowestKeyOctave = 1, highestKeyOctave = 7;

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
    // The drawing timers stand while the window cannot be seen.
    OnScreen::DrawingPause drawingPause { *this };

    // The 400 ms tick: the playing surface, held keys, the update notice (once), an undo step
    // boundary, the PLAY button's state, and whether the drawing timers may run (EditorTopBar.cpp).
    void timerCallback() override;

private:
    // Which of the computer keys are held with no modifier, as keyStateChanged sees them.
    void refreshKeysDown();

    // Shows the update notice once a check found a newer release.
    void showUpdateNoticeIfDue();

    // The fourteen parameter sections' items (EditorSections.cpp).
    void fillSections();

    // The seven sections that stand on the rings of the orrery view, inner ring first.
    std::array<SectionComponent*, 3> innerRing() noexcept;
    std::array<SectionComponent*, 4> outerRing() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelEditor)
};
