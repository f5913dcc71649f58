// The editor's construction: every member built and added to the canvas, the callbacks that
// join the pages, the processor's state read once, the window's size limits and the timer.

#include "ui/editor/PluginEditor.h"

#include "processor/ProcessLog.h"
#include "ui/theme/KeyNames.h"

namespace
{
using Lf = MorvanelLookAndFeel;

// The page tabs' captions, pages 0 to 6.
const char* const tabCaptions[7] { "SYNTH", "DRUMS", "SEQUENCER", "MATRIX", "WORLD", "FX", "LOOPS" };
constexpr int orbitPage = 9;
} // namespace

MorvanelEditor::MorvanelEditor (MorvanelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      osc1Section (p.apvts, "OSC 1"),
      osc2Section (p.apvts, "OSC 2"),
      filterSection (p.apvts, "FILTER"),
      ampEnvSection (p.apvts, "AMP ENV"),
      unisonSection (p.apvts, "UNISON"),
      filterEnvSection (p.apvts, "FILTER ENV"),
      driftVoiceSection (p.apvts, "DRIFT / VOICE"),
      constellationSection (p.apvts, "CONSTELLATION"),
      pulseSection (p.apvts, "PULSE"),
      worldMixSection (p.apvts, "WORLD MIX"),
      delaySection (p.apvts, "DELAY"),
      drumsSection (p.apvts, "DRUMS"),
      reverbMasterSection (p.apvts, "REVERB / MASTER"),
      orbitSection (p.apvts, "ORBIT"),
      orbitPanel (p),
      astroPanel (p),
      mapStrip (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      drumPads (p.keyboardState),
      rainPanel (p.apvts),
      drumPanel (p.apvts),
      seqPanel (p),
      loopPanel (p),
      netPanel (p),
      matrixPanel (p.apvts),
      levelMeter (p)
{
    // Every child inherits the theme.
    setLookAndFeel (&lookAndFeel);

    // A place picked on the map: the sky page takes it as set from outside.
    mapStrip.onLocationPicked = [this] { astroPanel.locationEdited(); };

    // The on-screen keyboard: notes 24 to 108, middle C named C4, and seventeen computer keys from
    // "a" on the base octave. The editor keeps the keyboard focus, so typed keys reach it first.
    keyboard.setAvailableRange (24, 108);
    keyboard.setLowestVisibleKey (24);   // the width shows 49 white keys: C1 to B7
    keyboard.setOctaveForMiddleC (4);
    computerKeys = "awsedftgyhujkolp;";
    for (int i = 0; i < computerKeys.length(); ++i)
        keyboard.setKeyPressForNote (juce::KeyPress (computerKeys[i], 0, 0), i);
    keyboard.setKeyPressBaseOctave (keyOctave);
    keyboard.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);

    // The shadow around the canvas and the plate's opaque ground cover everything they hold, so
    // nothing beneath either is painted.
    setOpaque (true);
    backdrop.setOpaque (true);

    // The sections, in z-order, and the orbit page behind them.
    fillSections();
    for (auto* section : { &osc1Section, &osc2Section, &filterSection, &ampEnvSection, &unisonSection,
                           &filterEnvSection, &driftVoiceSection, &constellationSection, &orbitSection,
                           &pulseSection, &worldMixSection, &delaySection, &drumsSection, &reverbMasterSection })
        backdrop.addAndMakeVisible (section);
    backdrop.addChildComponent (orbitPanel);

    // The page buttons: the ORBIT page's button sits between the first tab and the second.
    orbitButton.setComponentID ("tab");
    orbitButton.setTooltip ("The Orbit oscillator: the solar system run at audio rate");
    orbitButton.onClick = [this] { setPage (orbitPage); };
    for (int i = 0; i < (int) pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[(size_t) i];
        tab.setButtonText (tabCaptions[i]);
        tab.setComponentID ("tab");
        tab.onClick = [this, i] { setPage (i); };
        backdrop.addAndMakeVisible (tab);
    }
    backdrop.addAndMakeVisible (orbitButton);

    backdrop.addAndMakeVisible (astroPanel);
    backdrop.addAndMakeVisible (mapStrip);
    backdrop.addAndMakeVisible (keyboard);
    backdrop.addChildComponent (drumPads);

    octaveStrip.setInterceptsMouseClicks (false, false);
    backdrop.addAndMakeVisible (octaveStrip);
    octaveLabel.setFont (Lf::smallCaps (10.5f).withExtraKerningFactor (0.08f));
    octaveLabel.setColour (juce::Label::textColourId, Lf::palette().ink);
    octaveLabel.setColour (juce::Label::backgroundColourId, Lf::palette().paper);
    octaveLabel.setColour (juce::Label::outlineColourId, Lf::palette().ink);
    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setInterceptsMouseClicks (false, false);
    backdrop.addAndMakeVisible (octaveLabel);

    savePatchButton.onClick = [this] { chooseFileToSavePatch(); };
    loadPatchButton.onClick = [this] { chooseFileToLoadPatch(); };
    backdrop.addAndMakeVisible (savePatchButton);
    backdrop.addAndMakeVisible (loadPatchButton);

    // The editor shows the rain and kit panels inside its own pages, without their close buttons.
    rainPanel.closeButton.setVisible (false);
    drumPanel.closeButton.setVisible (false);

    // A pattern sent to a loop layer: the looper page opens on that layer.
    seqPanel.onSentToLoop = [this] (int layer)
    {
        loopPanel.selectLayer (layer);
        setPage (6);
    };

    // setPage decides which of these show; the network page waits for NET.
    for (auto* panel : std::initializer_list<juce::Component*> { &rainPanel, &drumPanel, &loopPanel, &seqPanel,
                                                                 &matrixPanel, &netPanel })
        backdrop.addChildComponent (panel);

    netButton.setTooltip ("Network transparency: every host this instrument can contact, each with an off switch");
    netButton.onClick = [this] { toggleNetPage(); };
    backdrop.addAndMakeVisible (netButton);

    // SYNTH and DRUMS light from the parameter, whoever changes it.
    if (auto* engineMode = processorRef.apvts.getParameter ("engine_mode"))
    {
        engineModeAttachment = std::make_unique<juce::ParameterAttachment> (*engineMode, [this] (float value)
        {
            synthButton.setToggleState (value < 0.5f, juce::dontSendNotification);
            drumsButton.setToggleState (value >= 0.5f, juce::dontSendNotification);
        });
        engineModeAttachment->sendInitialUpdate();
    }

    synthButton.setTooltip ("This instance is a synth: the keyboard plays notes");
    drumsButton.setTooltip ("This instance is a drum machine: the keyboard plays the kit");
    backdrop.addAndMakeVisible (synthButton);
    backdrop.addAndMakeVisible (drumsButton);
    backdrop.addAndMakeVisible (levelMeter);
    synthButton.onClick = [this] { setEngineMode (0.0f); };
    drumsButton.onClick = [this] { setEngineMode (1.0f); };

    playButton.setTooltip ("Play/stop the sequencer from anywhere - space bar works too. Starting also arms the "
                           "sequencer so the beat sounds immediately");
    playButton.onClick = [this] { toggleSeqTransport(); };
    backdrop.addAndMakeVisible (playButton);

    orreryButton.setClickingTogglesState (true);
    orreryButton.setTooltip ("Orrery view: the sky at the centre of the synth page, its dials on two rings around it");
    orreryButton.onClick = [this] { setOrreryView (orreryButton.getToggleState()); };
    backdrop.addAndMakeVisible (orreryButton);

    // The orrery choice travels with the state; a state that never stored it opens on the rings.
    auto& state = processorRef.apvts.state;
    orreryMode = (bool) state.getProperty ("orreryView", true);
    state.setProperty ("orreryView", orreryMode, nullptr);
    orreryButton.setToggleState (orreryMode, juce::dontSendNotification);

    tour = std::make_unique<Tour> (makeTourHost());
    backdrop.addChildComponent (*tour);

    tourButton.setTooltip ("A guided tour: the world and the sky play the instrument while you play the keys");
    tourButton.onClick = [this] { toggleTour(); };
    backdrop.addAndMakeVisible (tourButton);

    themeButton.setComponentID ("theme");
    updateButton.setComponentID ("notice");
    updateButton.onClick = [this] { openDownloadPage(); };
    backdrop.addChildComponent (updateButton);

    themeButton.setTooltip ("Day or night ink: the same plate in rose ink by day, or in navy by night");
    themeButton.onClick = [this] { applyTheme (! Lf::isNight()); };
    backdrop.addAndMakeVisible (themeButton);

    initButton.setTooltip ("New patch: every parameter back to the Sky-pad default. Your sky, location, and "
                           "patterns stay. Undo with " + KeyNames::command() + "-Z");
    initButton.onClick = [this] { initPatch(); };
    backdrop.addAndMakeVisible (initButton);

    buildPresetMenus();

    backdrop.setBounds (0, 0, canvasWidth, canvasHeight);
    addAndMakeVisible (backdrop);

    // A state that never stored the ink opens at night.
    applyTheme ((bool) state.getProperty ("nightTheme", true));

    layoutContent();
    setPage (0);

    // What this start has to tell: the start-up notice (a damaged settings file kept aside), else
    // why a restored aux texture did not load.
    const auto notice = ProcessLog::startUpNotice();
    const auto startSentence = notice.isNotEmpty() ? notice : processorRef.auxTextureStatus;
    if (startSentence.isNotEmpty())
        showSkyStatus (startSentence);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    setSize (canvasWidth, canvasHeight);

    startTimer (400);
}

MorvanelEditor::~MorvanelEditor()
{
    // A tour that still runs puts the place, the moment and the sky settings back while
    // everything it reaches is still here.
    if (tour != nullptr)
        tour->stop();
    stopTimer();
    setLookAndFeel (nullptr);
}

void MorvanelEditor::showSkyStatus (const juce::String& text)
{
    astroPanel.showMessage (text);   // held a while before the sky's own status returns
}

void MorvanelEditor::parentHierarchyChanged()
{
    drawingPause.followTopLevel();

    // The computer keyboard plays through the editor.
    if (isShowing())
        grabKeyboardFocus();
}
