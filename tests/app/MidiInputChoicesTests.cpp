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

// The saved list is outside text: empty lines, repeats and names no device has are dropped, and
// the newest names are kept up to the bound. A crafted list of 60,000 lines took the pairwise
// de-duplication over ten seconds (150,000 lines: seven minutes before the window opened); the
// time bound only catches a return of that.
TEST (MidiInputChoices, TheSavedListIsCleanedInOnePassAndBounded)
{
    const auto tooLong = juce::String::repeatedString ("x", MidiInputChoices::maxNameLength + 1);
    EXPECT_EQ (MidiInputChoices ({ "Pads", "", "Keys", "Pads", tooLong, "Keys" }).switchedOff(),
               juce::StringArray ({ "Pads", "Keys" }));

    juce::StringArray lines;
    for (int i = 0; i < 60000; ++i)
        lines.add ("Port " + juce::String (i % 2 == 0 ? i : i - 1));   // every name twice
    const auto saved = lines.joinIntoString ("\n");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    MidiInputChoices choices (juce::StringArray::fromLines (saved));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (took, 5000.0);
    RecordProperty ("read_ms", juce::String (took, 1).toStdString());

    const auto& off = choices.switchedOff();
    ASSERT_EQ (off.size(), MidiInputChoices::maxRemembered);
    EXPECT_EQ (off[off.size() - 1], "Port 59998");

    // A kept name still keeps its input closed; one switched off now pushes out the oldest.
    OpenInputs inputs;
    const auto kept = device ("Port 59998", "20-0"), fresh = device ("Fresh", "21-0");
    EXPECT_EQ (inputs.look (choices, { kept, fresh }), juce::StringArray ({ "Fresh" }));
    const auto oldest = off[0];
    inputs.ids.removeString ("21-0");
    inputs.look (choices, { kept, fresh });
    EXPECT_EQ (choices.switchedOff().size(), MidiInputChoices::maxRemembered);
    EXPECT_EQ (choices.switchedOff()[MidiInputChoices::maxRemembered - 1], "Fresh");
    EXPECT_FALSE (choices.switchedOff().contains (oldest));
}
