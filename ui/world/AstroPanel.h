#pragma once

#include "sky/DeviceLocation.h"
#include "sky/SkyTime.h"
#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/PhoneSlider.h"
#include "ui/world/DateFlip.h"
#include "ui/world/LocationPlate.h"
#include "ui/world/SkyWheel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class MorvanelProcessor;

// The sky panel of the world page: the one place where the listener sees and sets the moment and
// place whose sky plays the instrument. It holds the chart wheel, the date and place plates with
// their typed editors and the date pick lists, SAMPLE NOW with the "Use my location" switch, Live
// and the influence slider, the sky-preset browser, the LOCKS and FEEDS rows, and three texts: the
// sky read-out, the chart read-out and the status line.
//
// Apart from the Live and influence attachments it registers no listeners: every 500 ms it copies
// the sky engine's display state and refreshes everything it shows from it (refreshSky), then
// mirrors the processor's lock and feed masks into their buttons.
//
// Two layouts: its own column beside the wheel, or, while the editor shows the orrery view, the
// wheel and a control column in areas the editor gives it (orreryLayout, orreryWheelArea,
// orreryControlsArea, then resized()).
//
// Status line: a message (showMessage, or any text another part of the window writes into
// statusLabel) holds for statusHoldMs before the engine's status returns to it.
//
// Everything here runs on the message thread.
class AstroPanel : public juce::Component,
                   public juce::Timer
{
public:
    // [message thread, may allocate] The device position comes from this platform's location
    // service; the second form takes another provider (tests, other platforms).
    explicit AstroPanel (MorvanelProcessor& processor);
    AstroPanel (MorvanelProcessor& processor, const DeviceLocation::ProviderFactory& locationProvider);
    ~AstroPanel() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // One tick of the timer as a window that can be seen takes it: the sky refreshed, then the
    // masks mirrored.
    void advance (bool seen = true);

    // Pulls the engine's display state and refreshes the read-outs, plates, editors, status line
    // and the wheel's data.
    // seen: whether the window can be seen; when it cannot, the wheel, the date and the place
    // take the new sky without a repaint and the text lines wait for a later refresh.
    void refreshSky (bool seen = true);

    // The place was set from outside the page (the map, the tour): a pending device position is
    // dropped, the place editor shows the engine's place and the status line says so.
    void locationEdited();

    // Writes one sentence into the status line and holds it there for statusHoldMs.
    void showMessage (const juce::String& text);

    // The engine's status as the status line shows it.
    juce::String composeStatus() const;

    // Canvas targets of the guided tour in this panel's coordinates: "wheel", "feeds", "locks",
    // "influence", "readout"; empty for any other name.
    juce::Rectangle<int> tourTargetBounds (const juce::String& name) const;

    // ---- controls (AstroPanelControls.cpp) ----
    void updateLockMask();

    // ---- sky presets (AstroPanelPresets.cpp) ----
    void refreshPresetBox();
    void loadSelectedPreset();
    void saveSkyPreset();
    void deleteSelectedPreset();

    // ---- date and place (AstroPanelEntry.cpp) ----
    void setDateEditing (bool on);
    void setPlaceEditing (bool on);
    void applyDateTimeField();
    void applyLocationField();
    // Opens the pick list of a date card (0 day, 1 month, 2 year); the time card (3) opens the
    // typed editor instead.
    void showDatePicker (int part);
    // The pick list of a card, the shown value ticked: days of the month (ids 1..N), months
    // (1..12) or years around the shown one within 1..4000 (id year + 10000).
    static juce::PopupMenu datePickerMenu (int part, const SkyTime::CivilTime& shown);
    // What a pick does: result r of the list of part, over the moment shown when the list
    // opened (0: dismissed, nothing happens).
    void applyDatePick (int part, int result, const SkyTime::CivilTime& shown);

    // ---- device location (AstroPanelControls.cpp) ----
    void sampleDeviceLocation();

    // The change hash of what the chart wheel draws (64-bit FNV-1a over the moment, the body
    // positions, offsets, altitudes, retrograde flags, ascendant, houses, the solar wind, cloud
    // and moon phase, the aspects, the partials and the wave cycle). [any thread]
    static std::uint64_t chartHashOf (const AstroState& state, const std::array<SkySpectrum::Partial, 9>& partials,
                                      const float (&ring)[512]) noexcept;

    // How long a status message holds before the engine's status returns (milliseconds).
    int statusHoldMs = 4000;

    DeviceLocation deviceLocation;
    juce::ToggleButton useDeviceLocationToggle { "Use my location" };
    DateFlip dateFlip;
    LocationPlate locationPlate;
    bool dateEditing = false;
    bool placeEditing = false;
    MorvanelProcessor& processor;
    SkyWheel wheel;
    juce::TextButton sampleButton { "SAMPLE NOW" };
    juce::ToggleButton liveToggle { "Live" };
    PhoneSlider influenceSlider;
    juce::Label influenceLabel { {}, "sky" };
    juce::TextEditor dateEditor;
    juce::TextButton dateGoButton { "Go" };
    juce::TextEditor placeEditor;
    juce::TextButton placeSetButton { "Set" };
    PhoneComboBox presetBox;
    juce::TextButton savePresetButton { "Save sky" };
    juce::TextButton deletePresetButton { "X" };
    juce::Array<juce::File> presetFiles;
    juce::Label locksLabel { {}, "locks" };
    std::vector<std::unique_ptr<juce::TextButton>> lockButtons;
    juce::TextButton lockAllButton { "all" };
    juce::Label feedsLabel { {}, "feeds" };
    std::vector<std::unique_ptr<juce::TextButton>> feedButtons;
    juce::Label readoutLabel;
    juce::Label chartLabel;
    juce::Label statusLabel;
    bool orreryLayout = false;
    juce::Rectangle<int> orreryWheelArea;
    juce::Rectangle<int> orreryControlsArea;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> liveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> influenceAttachment;

private:
    void buildControls();
    void buildPresetControls();
    void buildEntry();
    void buildLocksAndFeeds();
    void buildDeviceLocation();
    // The chart wheel's gestures (AstroPanelWheel.cpp): scrubbing, the date seek, bending and
    // restoring a body.
    void connectWheel();

    void layoutOwn();
    void layoutOrrery();
    // The LOCKS caption and two rows below it: the first lock buttons in equal slots across the
    // column, then the others and "all".
    void layoutLocks (juce::Rectangle<int>& column, int firstRow);

    // A typed editor with its button in place of its plate (on), or the plate again. An editor
    // that opens shows the text, takes the keyboard focus and selects all of it.
    static void showEditor (bool on, juce::Component& plate, juce::TextEditor& editor, juce::Button& button,
                            const juce::String& text);

    void sampleNow();
    void feedClicked (int group);
    void lockAllClicked();
    void mirrorMasks();
    void deviceToggleClicked();
    void deviceLocationArrived (const DeviceLocation::Result& result);
    void restoreSampleButton();
    void switchLiveOff();
    void updateStatusLine();
    // Lets the engine's status back at once: the user's latest change answers an older message.
    void releaseStatusLine();
    bool isStandalone() const;
    // The rule above the read-outs in the panel's own column.
    void paintRule (juce::Graphics&) const;

    // The status text this panel last composed, and the message being held with its end.
    juce::String composedStatus;
    juce::String heldStatus;
    juce::uint32 holdUntil = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AstroPanel)
};
