#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// MIDI keyboards play at once. JUCE's standalone holder routes every open MIDI input to the
// processor but leaves inputs closed until they are ticked in the audio settings; the app opens
// every input when it starts and any that appears later, except those the user switched off.
//
// MidiInputChoices is the rule, kept apart from the devices so that it can be tested without
// any: an input that was open at the last look and is closed now, while still there, was
// switched off by the user (in the audio settings) and stays off, across runs; an input the
// user switches on again leaves that list. Inputs are remembered by name, which survives
// unplugging and restarts where the system's port numbers may not.
class MidiInputChoices
{
public:
    // The names switched off, as saved (one per line in the settings). The list is outside text:
    // empty names, repeats and names longer than any device has are dropped, and at most
    // maxRemembered are kept, the newest. [message thread]
    explicit MidiInputChoices (const juce::StringArray& namesSwitchedOff = {});

    // No machine has nearly so many inputs; a name longer than maxNameLength is no device's.
    static constexpr int maxRemembered = 512;
    static constexpr int maxNameLength = 256;

    struct Changes
    {
        juce::Array<juce::MidiDeviceInfo> open;   // there, closed, not switched off
        juce::StringArray close;                  // identifiers of inputs that went away while open
    };

    using IsOpen = std::function<bool (const juce::String& identifier)>;

    // One look at the inputs there now. [message thread]
    Changes look (const juce::Array<juce::MidiDeviceInfo>& present, const IsOpen& isOpen);

    // After the changes were made: which of the inputs there are open now (an input that failed
    // to open is tried again at the next look, and never counts as switched off). [message thread]
    void settle (const juce::Array<juce::MidiDeviceInfo>& present, const IsOpen& isOpen);

    const juce::StringArray& switchedOff() const noexcept { return off; }

private:
    juce::StringArray off;                      // names
    juce::StringArray openAtLastLook;           // identifiers
};

// Applies MidiInputChoices to the device manager: once at start, then every second, and once more
// when the choices are saved into the settings ("midiInputsOff", one name per line) at quit.
// Logs each input it opens and, once, each it cannot open. [message thread]
class MidiInputOpener : private juce::Timer
{
public:
    MidiInputOpener (juce::AudioDeviceManager& manager, juce::PropertySet& settings);
    ~MidiInputOpener() override;

    void refresh();
    void saveChoices();

    static constexpr const char* settingsKey = "midiInputsOff";

private:
    void timerCallback() override { refresh(); }

    juce::AudioDeviceManager& manager;
    juce::PropertySet& settings;
    MidiInputChoices choices;
    juce::StringArray failedNames;   // logged once each
};
