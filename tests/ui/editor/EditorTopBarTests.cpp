// The top bar's actions: SYNTH and DRUMS, INIT and its one undo step, TOUR, the transport
// shared by PLAY and the space bar, the 400 ms tick's undo grouping and PLAY state, and the
// update notice with the browser hand-off of its download page.

#include "tests/common/FakeHttpServer.h"
#include "tests/ui/editor/EditorFixture.h"

#include "feeds/NetFetch.h"
#include "feeds/UpdateCheck.h"
#include "params/FactoryPresets.h"
#include "ui/theme/KeyNames.h"

#include <cmath>

namespace
{
// Counts the gestures begun on one parameter.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { begun += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0;
};

// Every ranged parameter's normalised value, by ID.
std::map<juce::String, float> parameterValues (juce::AudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Parameters away from their defaults (a value that went through the range's conversions may
// come back a rounding step away: that is at the default).
juce::StringArray parametersOffDefault (juce::AudioProcessor& processor)
{
    juce::StringArray off;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (std::abs (ranged->getValue() - ranged->getDefaultValue()) > 1.0e-6f)
                off.add (ranged->getParameterID());
    return off;
}
} // namespace

class EditorTopBar : public EditorTest
{
protected:
    // The parameter tree writes parameter changes into the state (and so into the undo
    // history) on its own timer: waits until a value has reached the tree.
    bool treeHolds (const juce::String& id, float plainValue)
    {
        return pumpMessagesUntil ([&]
        {
            const auto param = state().getChildWithProperty ("id", id);
            return param.isValid() && std::abs ((float) param["value"] - plainValue) <= 1.0e-4f * std::max (1.0f, std::abs (plainValue));
        }, 3000);
    }
};

TEST_F (EditorTopBar, SynthAndDrumsSetTheEngineModeAsOneGestureAndTheLitOneDoesNothing)
{
    auto& e = build();
    auto& mode = *processor->apvts.getParameter ("engine_mode");
    GestureCounter gestures (mode);

    e.synthButton.triggerClick();
    pumpPostedMessages();
    EXPECT_EQ (gestures.begun, 0) << "SYNTH is lit already";
    EXPECT_EQ (param ("engine_mode"), 0.0f);

    e.drumsButton.triggerClick();
    pumpPostedMessages();
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (param ("engine_mode"), 1.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.drumsButton.getToggleState(); }, 2000));
    EXPECT_FALSE (e.synthButton.getToggleState());

    // The next tick shows the pads instead of the keys.
    e.timerCallback();
    EXPECT_TRUE (e.drumPads.isVisible());
    EXPECT_FALSE (e.keyboard.isVisible());
    EXPECT_FALSE (e.octaveStrip.isVisible());
}

TEST_F (EditorTopBar, InitResetsEveryParameterAsOneUndoStepAndKeepsSkyAndPatterns)
{
    auto& e = build();
    processor->loadFactoryPreset (3);
    const auto& entry = getFactoryPresets()[3];
    ASSERT_TRUE (treeHolds ("filt_cutoff", entry.cutoff));
    e.timerCallback();   // the preset's changes end their step here

    const auto preset = parameterValues (*processor);
    const auto pattern = processor->seqPatternToString();
    const auto latitude = processor->astroEngine.latitude.load();
    ASSERT_GT (parametersOffDefault (*processor).size(), 10);

    e.initButton.triggerClick();
    pumpPostedMessages();
    EXPECT_EQ (parametersOffDefault (*processor).joinIntoString (" "), "");
    EXPECT_EQ (processor->seqPatternToString(), pattern);
    EXPECT_EQ (processor->astroEngine.latitude.load(), latitude);
    ASSERT_TRUE (treeHolds ("filt_cutoff", processor->apvts.getParameter ("filt_cutoff")->convertFrom0to1 (
                                               processor->apvts.getParameter ("filt_cutoff")->getDefaultValue())));

    // The theme switch in between writes no step of its own.
    e.themeButton.triggerClick();
    e.timerCallback();

    // One step restores every knob, with the key this platform undoes with.
    EXPECT_TRUE (e.initButton.getTooltip().endsWith ("Undo with " + KeyNames::command() + "-Z"));
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "init patch");
    processor->undoManager.undo();
    EXPECT_EQ (parameterValues (*processor), preset);
    EXPECT_EQ (processor->seqPatternToString(), pattern);
}

TEST_F (EditorTopBar, InitAtTheDefaultsRecordsNothing)
{
    auto& e = build();
    e.initButton.triggerClick();
    pumpMessages (700);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (EditorTopBar, ParameterChangesATickApartAreUndoneOneAtATime)
{
    auto& e = build();
    setParam ("filt_cutoff", 2500.0f);
    ASSERT_TRUE (treeHolds ("filt_cutoff", 2500.0f));
    e.timerCallback();
    setParam ("filt_reso", 4.0f);
    ASSERT_TRUE (treeHolds ("filt_reso", 4.0f));
    e.timerCallback();

    processor->undoManager.undo();
    EXPECT_NEAR (param ("filt_cutoff"), 2500.0f, 0.5f);
    EXPECT_NE (param ("filt_reso"), 4.0f);
    processor->undoManager.undo();
    EXPECT_NE (param ("filt_cutoff"), 2500.0f);
}

TEST_F (EditorTopBar, TourStartsAndStopsTheTour)
{
    auto& e = build();
    e.tourButton.triggerClick();
    pumpPostedMessages();
    EXPECT_TRUE (e.tour->isRunning);
    e.tourButton.triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE (e.tour->isRunning);
}

TEST_F (EditorTopBar, PlayStartsTheClockArmsTheSequencerAndLoopsFollowOnceTheyExist)
{
    auto& e = build();
    e.setPage (2);
    auto& seqOn = *processor->apvts.getParameter ("seq_on");
    GestureCounter gestures (seqOn);
    auto& station = processor->loopStation;
    ASSERT_EQ (param ("seq_on"), 0.0f);

    e.playButton.triggerClick();
    pumpPostedMessages();
    EXPECT_TRUE (processor->seqClockRunning.load());
    EXPECT_EQ (param ("seq_on"), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_FALSE (station.playing.load()) << "no loops yet: the looper stays as it was";
    EXPECT_TRUE (e.playButton.getToggleState());
    EXPECT_EQ (e.playButton.getButtonText(), "STOP");

    // Stopping leaves the sequencer switched on; with loops, they stop and start with the clock.
    station.sessionTempoSet = true;
    station.playing = true;
    e.playButton.triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE (processor->seqClockRunning.load());
    EXPECT_EQ (param ("seq_on"), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_FALSE (station.playing.load());
    EXPECT_EQ (e.playButton.getButtonText(), "PLAY");
    e.playButton.triggerClick();
    pumpPostedMessages();
    EXPECT_TRUE (station.playing.load());

    // The tick follows the clock, whoever moves it.
    processor->seqClockRunning = false;
    e.timerCallback();
    EXPECT_FALSE (e.playButton.getToggleState());
    EXPECT_EQ (e.playButton.getButtonText(), "PLAY");
    station.sessionTempoSet = false;
    station.playing = false;
}

TEST_F (EditorTopBar, OnTheLoopsPagePlayDrivesTheLooperAndShowsItsState)
{
    auto& e = build();
    e.setPage (6);
    auto& station = processor->loopStation;

    e.playButton.triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE (processor->seqClockRunning.load()) << "the sequencer's clock is not the looper's";
    EXPECT_EQ (param ("seq_on"), 0.0f);

    station.playing = true;
    e.timerCallback();
    EXPECT_EQ (e.playButton.getButtonText(), "STOP");
    e.loopPanel.takeView = true;   // the take view shows the last take, not the loops
    e.timerCallback();
    EXPECT_EQ (e.playButton.getButtonText(), "PLAY");
    e.loopPanel.takeView = false;
    station.playing = false;
}

//==============================================================================================
// The update notice, against a fake update host; a stand-in for xdg-open first on the PATH
// records what the window asked to open.
class EditorUpdateNotice : public EditorTopBar
{
protected:
    void SetUp() override
    {
        EditorTopBar::SetUp();
        ASSERT_TRUE (NetFetch::setServiceBase (7, server.base()));
        netAllowedMask = 1 << 7;

        const auto bin = home.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        opened = home.getChildFile ("opened.txt");
        const auto opener = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + opened.getFullPathName() + "'\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        stopUpdateCheck();
        NetFetch::resetServiceBases();
        updateState() = 0;
        {
            const juce::SpinLock::ScopedLockType lock (updateInfoLock);
            updateInfo() = {};
        }
        EditorTopBar::TearDown();
    }

    // The lines the stand-in opener was given (the argument count first), once it ran.
    juce::StringArray openedWith()
    {
        pumpMessagesUntil ([&] { return opened.existsAsFile() && opened.loadFileAsString().endsWithChar ('\n'); }, 5000);
        juce::StringArray lines;
        lines.addLines (opened.loadFileAsString().trimEnd());
        return lines;
    }

    juce::String origin() const { return "https://127.0.0.1:" + juce::String (server.port()); }

    FakeHttpServer server;
    juce::File opened;
    juce::String savedPath;
};

TEST_F (EditorUpdateNotice, ANewerReleaseShowsTheNoticeOnceAndItsClickOpensTheRecordsPage)
{
    auto& e = build();
    const auto page = origin() + "/velquorin/download?v=1.2.0";
    server.set ("/velquorin/latest.json", { 200, R"({"version":"1.2.0","notes":"A brighter moon.","url":")"
                                                     + page.toStdString() + "\"}" });
    e.timerCallback();
    EXPECT_FALSE (e.updateButton.isVisible()) << "no check has finished";

    ASSERT_TRUE (runUpdateCheck());
    ASSERT_EQ (updateState().load(), 2);
    e.timerCallback();
    EXPECT_TRUE (e.updateButton.isVisible());
    EXPECT_EQ (e.updateButton.getButtonText(), "update 1.2.0");
    EXPECT_TRUE (e.updateButton.getTooltip().startsWith ("Velquorin 1.2.0 is available.\nA brighter moon.\n"));
    EXPECT_TRUE (e.backdrop.subtitleHidden);

    // A later change of the record does not rebuild the notice.
    {
        const juce::SpinLock::ScopedLockType lock (updateInfoLock);
        updateInfo().version = "9.9.9";
    }
    e.timerCallback();
    EXPECT_EQ (e.updateButton.getButtonText(), "update 1.2.0");

    e.updateButton.triggerClick();
    pumpPostedMessages();
    const auto args = openedWith();
    ASSERT_EQ (args.size(), 2) << args.joinIntoString ("|");
    EXPECT_EQ (args[0], "1");
    EXPECT_EQ (args[1], page);
}

TEST_F (EditorUpdateNotice, LongTextsAreCutAndOnlyTheUpdateHostsPagesAreOpened)
{
    auto& e = build();
    {
        const juce::SpinLock::ScopedLockType lock (updateInfoLock);
        updateInfo().version = "1.2.0" + juce::String::repeatedString ("-beta", 60);
        updateInfo().notes = juce::String::repeatedString ("Notes. ", 500);
        // Never stored by a check (which keeps only accepted pages), but the notice checks again.
        updateInfo().url = "https://elsewhere.example/download";
    }
    updateState() = 2;
    e.timerCallback();

    const auto text = e.updateButton.getButtonText();
    EXPECT_TRUE (text.startsWith ("update 1.2.0-beta"));
    EXPECT_LE (text.length(), juce::String ("update ").length() + MorvanelEditor::maxNoticeVersionLength);
    EXPECT_TRUE (text.endsWith ("..."));
    EXPECT_LT (e.updateButton.getTooltip().length(), 600);

    e.updateButton.triggerClick();
    pumpPostedMessages();
    const auto args = openedWith();
    ASSERT_EQ (args.size(), 2);
    EXPECT_EQ (args[1], NetFetch::webAddress);
}
