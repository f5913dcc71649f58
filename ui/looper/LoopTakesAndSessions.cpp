// Performance takes and loop sessions on the looper page: the take button, the list of takes to
// listen to, the last take placed into a layer, and sessions saved and loaded. What the files
// hold and how they are checked is LoopTakes and LoopSession; here are the sheets and what their
// choices do to the page.

#include "ui/looper/LoopPanel.h"

#include "common/RegularFile.h"
#include "ui/looper/LoopSession.h"
#include "ui/looper/LoopTakes.h"
#include "ui/theme/PhoneChoiceSheet.h"

// The page and its display each keep a flag for the take view, and both are set together. The
// result of the press is dropped because the status line already tells it; the refresh runs
// whatever the outcome.
void LoopPanel::recordTake()
{
    takeView = true;
    display.showTake = true;
    LoopTakes::pressTakeButton (station(), safeName(), sequencerTempo());
    refresh();
}

void LoopPanel::chooseRecording()
{
    auto& s = station();
    // While something plays, the same button only stops it and opens no sheet.
    if (s.isListening())
    {
        s.stopListening();
        return;
    }

    const auto takes = LoopTakes::listTakes();
    if (takes.empty())
    {
        s.statusMessage = "Record a performance first.";
        refresh();
        return;
    }

    std::vector<PhoneChoiceSheet::Choice> choices;
    // Choice ids are the index plus one, so id 1 is takes[0]; the callback turns them back and
    // ignores ids outside the list.
    for (size_t i = 0; i < takes.size(); ++i)
        choices.push_back ({ (int) i + 1, takes[i].getFileNameWithoutExtension(), true });
    juce::Component::SafePointer<LoopPanel> page (this);
    // The sheet answers later. The list is captured by copy, so an id still means the same file if
    // the folder has changed meanwhile, and the safe pointer turns null if the page is gone by
    // then.
    PhoneChoiceSheet::show (*this, "Listen to a recording", std::move (choices), 0, [page, takes] (int id)
    {
        if (page != nullptr && id >= 1 && id <= (int) takes.size())
            page->listenTo (takes[(size_t) id - 1]);
    });
}

bool LoopPanel::listenTo (const juce::File& take)
{
    takeView = true;
    display.showTake = true;
    stopLoopsForListening();
    const bool started = station().listen (take, true);
    // The message is set only while no take is recording or being finished; otherwise the status
    // line keeps what it says.
    if (! started && station().takeState.load() == 0)
        station().statusMessage = "This recording cannot be played.";
    refresh();
    return started;
}

void LoopPanel::loopLastTake()
{
    auto& s = station();
    // Tested before the sheet opens, so nobody picks a layer for nothing. placeLastTake tests
    // again, as the file can vanish while the sheet is open.
    if (! RegularFile::isRegular (s.lastTakeFile))
    {
        s.statusMessage = "Record and stop a take first.";
        refresh();
        return;
    }

    // This count is for the sheet's title; placeLastTakeIn reads the length box again when the
    // choice arrives.
    const int bars = LoopTakes::placedBars (lengthBox.getSelectedId());
    std::vector<PhoneChoiceSheet::Choice> choices;
    for (int layer = 0; layer < LoopStation::numSlots; ++layer)
        choices.push_back ({ layer + 1,
                             "Layer " + juce::String (layer + 1)
                                 + (s.slots[(size_t) layer].clip.load() != nullptr ? " (occupied)" : " (empty)"),
                             true });
    juce::Component::SafePointer<LoopPanel> page (this);
    PhoneChoiceSheet::show (*this, "Loop take / " + juce::String (bars) + " bars", std::move (choices), 0, [page] (int id)
    {
        if (page != nullptr && id >= 1 && id <= LoopStation::numSlots)
            page->placeLastTakeIn (id - 1);
    });
}

bool LoopPanel::placeLastTakeIn (int layer)
{
    if (! LoopTakes::placeLastTake (station(), layer, LoopTakes::placedBars (lengthBox.getSelectedId()), sequencerTempo()))
    {
        // A refused placement stays in the take view and only refreshes the page.
        refresh();
        return false;
    }
    selectLayer (layer);   // leaves the take view
    return true;
}

void LoopPanel::saveSession()
{
    station().service();
    // The text save() returns becomes the status line, for success and failure alike.
    station().statusMessage = LoopSession::save (LoopStation::sessionsFolder(), sessionName.getText(), safeName(),
                                                 station(), processor, juce::Time::getCurrentTime());
}

void LoopPanel::chooseSession()
{
    auto listing = LoopSession::list (LoopStation::sessionsFolder());
    if (listing.choices.empty())
    {
        station().statusMessage = "Save a session first.";
        refresh();
        return;
    }

    juce::Component::SafePointer<LoopPanel> page (this);
    // Choices and folders come from one listing and are used as parallel lists: id 1 stands for
    // folders[0]. The folders move into the callback, which outlives this call.
    PhoneChoiceSheet::show (*this, "Load a loop session", std::move (listing.choices), 0,
                            [page, folders = std::move (listing.folders)] (int id)
    {
        if (page != nullptr && id >= 1 && id <= (int) folders.size())
            page->loadSession (folders[(size_t) id - 1]);
    });
}

bool LoopPanel::loadSession (const juce::File& folder)
{
    auto& s = station();
    // Loading comes first and is given only the folder, so a session that cannot be read leaves
    // the station's loops as they were. Only a loaded session reaches apply().
    auto loaded = LoopSession::load (folder);
    if (loaded.session == nullptr)
    {
        s.statusMessage = loaded.problem;
        refresh();
        return false;
    }

    auto& session = *loaded.session;
    const int target = LoopSession::apply (session, s, processor);
    // A negative target means nothing was applied: return before pendingSession is touched, or
    // settings would wait for loops that are not coming.
    if (target < 0)
    {
        refresh();
        return false;
    }

    // The layers' settings wait for the audio thread to install the loops (the timer stores them).
    pendingSession.commandTarget = target;
    // Copied value by value because the loaded session is destroyed when this method returns,
    // while the settings are needed later. The active flag is raised only after all of them are
    // filled in.
    for (int k = 0; k < LoopStation::numSlots; ++k)
    {
        pendingSession.gain[k] = session.gain[(size_t) k];
        pendingSession.muted[k] = session.muted[(size_t) k];
        pendingSession.midiMode[k] = session.midiMode[(size_t) k];
    }
    pendingSession.freezeDrums = session.freezeDrums;
    pendingSession.freezeSynth = session.freezeSynth;
    pendingSession.freezeWorld = session.freezeWorld;
    pendingSession.active = true;

    takeView = false;
    display.showTake = false;
    sessionName.setText (session.name, juce::sendNotification);
    refresh();
    return true;
}
