// The rule for which MIDI inputs open, without devices: this machine may have no MIDI system at
// all, so the device side (MidiInputOpener) is exercised by the app, the rule here.

#include "app/MidiInputs.h"

#include <gtest/gtest.h>

namespace
{
juce::MidiDeviceInfo device (const char* name, const char* id) { return { name, id }; }

// A stand-in for the device manager's open inputs.
struct OpenInputs
{
    juce::StringArray ids;
    MidiInputChoices::IsOpen isOpen() const { return [this] (const juce::String& id) { return ids.contains (id); }; }

    // One look, with its changes made, as the opener does. Returns the names opened.
    juce::StringArray look (MidiInputChoices& choices, const juce::Array<juce::MidiDeviceInfo>& present,
                            const juce::StringArray& failing = {})
    {
        const auto changes = choices.look (present, isOpen());
        juce::StringArray opened;
        for (const auto& id : changes.close)
            ids.removeString (id);
        for (const auto& d : changes.open)
        {
            if (failing.contains (d.name))
                continue;
            ids.add (d.identifier);
            opened.add (d.name);
        }
        choices.settle (present, isOpen());
        return opened;
    }
};
} // namespace

TEST (MidiInputChoices, EveryInputOpensAtStartAndWhenItAppears)
{
    MidiInputChoices choices;
    OpenInputs inputs;
    const auto keys = device ("Keys", "24-0"), pads = device ("Pads", "28-0");

    EXPECT_EQ (inputs.look (choices, { keys }), juce::StringArray ({ "Keys" }));
    EXPECT_EQ (inputs.look (choices, { keys }), juce::StringArray());
    EXPECT_EQ (inputs.look (choices, { keys, pads }), juce::StringArray ({ "Pads" }));
    EXPECT_EQ (inputs.ids, juce::StringArray ({ "24-0", "28-0" }));
    EXPECT_TRUE (choices.switchedOff().isEmpty());
}

TEST (MidiInputChoices, AnInputTheUserSwitchesOffStaysOffAcrossRunsUntilSwitchedOnAgain)
{
    MidiInputChoices choices;
    OpenInputs inputs;
    const auto keys = device ("Keys", "24-0"), pads = device ("Pads", "28-0");
    inputs.look (choices, { keys, pads });

    inputs.ids.removeString ("28-0");          // unticked in the audio settings
    EXPECT_EQ (inputs.look (choices, { keys, pads }), juce::StringArray());
    EXPECT_EQ (choices.switchedOff(), juce::StringArray ({ "Pads" }));

    // The next run starts from the saved list: Pads stays closed, also when replugged under a
    // new port number.
    MidiInputChoices nextRun (choices.switchedOff());
    OpenInputs nextInputs;
    EXPECT_EQ (nextInputs.look (nextRun, { keys, device ("Pads", "32-0") }), juce::StringArray ({ "Keys" }));

    nextInputs.ids.add ("32-0");               // ticked again
    EXPECT_EQ (nextInputs.look (nextRun, { keys, device ("Pads", "32-0") }), juce::StringArray());
    EXPECT_TRUE (nextRun.switchedOff().isEmpty());
}

TEST (MidiInputChoices, AnUnpluggedInputIsClosedAndReopensWhenItReturnsButAFailedOpenIsNoChoice)
{
    MidiInputChoices choices;
    OpenInputs inputs;
    const auto keys = device ("Keys", "24-0");
    inputs.look (choices, { keys });

    const auto changes = choices.look ({}, inputs.isOpen());
    EXPECT_EQ (changes.close, juce::StringArray ({ "24-0" }));
    inputs.ids.removeString ("24-0");
    choices.settle ({}, inputs.isOpen());
    EXPECT_TRUE (choices.switchedOff().isEmpty());
    EXPECT_EQ (inputs.look (choices, { keys }), juce::StringArray ({ "Keys" }));

    // A busy device that fails to open is tried again, never taken as switched off.
    const auto busy = device ("Busy", "40-0");
    EXPECT_EQ (inputs.look (choices, { keys, busy }, { "Busy" }), juce::StringArray());
    EXPECT_EQ (inputs.look (choices, { keys, busy }), juce::StringArray ({ "Busy" }));
    EXPECT_TRUE (choices.switchedOff().isEmpty());
}
