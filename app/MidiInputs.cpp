#include "app/MidiInputs.h"

#include <unordered_set>

MidiInputChoices::MidiInputChoices (const juce::StringArray& namesSwitchedOff)
{
    // In one pass with a set of the names taken: StringArray::removeDuplicates compares every
    // pair, and a settings file of 150,000 lines kept the window from opening for minutes.
    std::unordered_set<juce::String> taken;
    for (const auto& name : namesSwitchedOff)
        if (name.isNotEmpty() && name.length() <= maxNameLength && taken.insert (name).second)
            off.add (name);
    off.removeRange (0, off.size() - maxRemembered);   // the oldest go first
}

MidiInputChoices::Changes MidiInputChoices::look (const juce::Array<juce::MidiDeviceInfo>& present, const IsOpen& isOpen)
{
    Changes changes;

    // Gone while open: closed now, so that it opens afresh when it comes back.
    for (const auto& id : openAtLastLook)
    {
        const bool stillThere = std::any_of (present.begin(), present.end(),
                                             [&id] (const auto& device) { return device.identifier == id; });
        if (! stillThere)
            changes.close.add (id);
    }

    for (const auto& device : present)
    {
        if (isOpen (device.identifier))
            off.removeString (device.name);          // on: by the user or the saved audio setup
        else if (openAtLastLook.contains (device.identifier))
        {
            off.addIfNotAlreadyThere (device.name);  // was open, still there, closed: the user
            off.removeRange (0, off.size() - maxRemembered);
        }
        else if (! off.contains (device.name))
            changes.open.add (device);
    }
    return changes;
}

void MidiInputChoices::settle (const juce::Array<juce::MidiDeviceInfo>& present, const IsOpen& isOpen)
{
    openAtLastLook.clear();
    for (const auto& device : present)
        if (isOpen (device.identifier))
            openAtLastLook.add (device.identifier);
}

MidiInputOpener::MidiInputOpener (juce::AudioDeviceManager& m, juce::PropertySet& s)
    : manager (m),
      settings (s),
      choices (juce::StringArray::fromLines (s.getValue (settingsKey)))
{
    refresh();
    startTimer (1000);
}

MidiInputOpener::~MidiInputOpener()
{
    stopTimer();
}

void MidiInputOpener::refresh()
{
    const auto present = juce::MidiInput::getAvailableDevices();
    const auto isOpen = [this] (const juce::String& id) { return manager.isMidiInputDeviceEnabled (id); };

    const auto changes = choices.look (present, isOpen);
    for (const auto& id : changes.close)
        manager.setMidiInputDeviceEnabled (id, false);
    for (const auto& device : changes.open)
    {
        manager.setMidiInputDeviceEnabled (device.identifier, true);
        if (manager.isMidiInputDeviceEnabled (device.identifier))
            juce::Logger::writeToLog ("MIDI input opened: " + device.name);
        else if (! failedNames.contains (device.name))
        {
            failedNames.add (device.name);
            juce::Logger::writeToLog ("MIDI input could not be opened: " + device.name);
        }
    }
    choices.settle (present, isOpen);
}

void MidiInputOpener::saveChoices()
{
    refresh();
    settings.setValue (settingsKey, choices.switchedOff().joinIntoString ("\n"));
}
