// The looper page's capture and playback controls: the source and length choices, COUNT IN /
// 1ST NOTE, AUDIO / MIDI, REC LOOP (with the free-length capture), SNAP, PARTS LIVE, the
// environment switch and the display's start of listen-back.

#include "ui/looper/LoopPanel.h"

#include <cmath>

namespace
{
// The id that the LoopPanel constructor gives the "Free" item of lengthBox. The other ids there
// are bar counts, so both places must keep the same number.
constexpr int freeLengthId = 99;
// At 48000 Hz these 30 seconds make 1440000 samples, which must fit before a free capture is
// armed.
constexpr double freeCaptureSeconds = 30.0;
} // namespace

// A failed exchange reloads value with the flag's current state, so a write from another thread is
// inverted instead of lost. After success value still holds the old state, hence the negated
// return.
bool LoopPanel::invert (std::atomic<bool>& flag)
{
    bool value = flag.load();
    while (! flag.compare_exchange_weak (value, ! value))
    {
    }
    return ! value;
}

bool LoopPanel::holdsNotes (const LoopStation::Clip* clip)
{
    if (clip == nullptr)
        return false;
    const auto& midi = clip->midi;
    for (int i = 0, n = midi.size(); i < n; ++i)
    {
        const auto& e = midi[i];
        // The mask drops the channel, so 0x93 becomes 0x90. A note-on with velocity 0 is a
        // note-off in MIDI and does not qualify.
        if (e.size >= 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0)
            return true;
    }
    return false;
}

int LoopPanel::captureSource() const
{
    // Id 4 (synth + drums), and 0 for no selection, reach the default, where the environment
    // switch picks the mix.
    switch (sourceBox.getSelectedId())
    {
        case 1: return LoopStation::drums;
        case 2: return LoopStation::synth;
        default:
            return station().includeEnvironment.load() ? LoopStation::mixWithEnvironment
                                                       : LoopStation::mixWithoutEnvironment;
    }
}

void LoopPanel::lengthChanged()
{
    display.bars = lengthBox.getSelectedId();
    display.repaint();
}

void LoopPanel::countInClicked()
{
    countInButton.setButtonText (countInButton.getToggleState() ? "1ST NOTE" : "COUNT IN");
}

void LoopPanel::snapClicked()
{
    display.snap = snapButton.getToggleState();
    snapButton.setButtonText (display.snap ? "SNAP" : "FREE POS");
}

void LoopPanel::toggleMidiMode()
{
    auto& slot = station().slots[(size_t) selectedLayer];
    // An empty slot, or a clip without a note-on, keeps its mode.
    if (holdsNotes (slot.clip.load()))
        invert (slot.midiMode);
    refresh();
}

void LoopPanel::recordLoop()
{
    auto& s = station();
    takeView = false;
    display.showTake = false;
    s.stopListening();
    const int source = captureSource();
    const int length = lengthBox.getSelectedId();

    if (s.armedSlot.load() == selectedLayer)
    {
        // A second press ends a capture that runs and withdraws one that still waits.
        s.push (s.capturing.load() ? LoopStation::finishCapture : LoopStation::cancelCapture);
    }
    else if (length != freeLengthId)
    {
        // Exactly one of arm's last two arguments is true.
        const bool firstNote = countInButton.getToggleState();
        s.arm (selectedLayer, source, length, sequencerTempo(), -1, 0, ! firstNote, firstNote);
    }
    else
    {
        // Retired clips are freed before the memory is counted.
        s.service();
        // An armed slot is another layer here, since the first branch took the selected one.
        if (s.armedSlot.load() >= 0)
            s.statusMessage = "Finish or cancel the current capture first.";
        else if (! s.fitsMemoryCap (std::llround (s.sampleRate.load() * freeCaptureSeconds)))
            s.statusMessage = "Loop memory is full. Save a session, then use NEW.";
        else if (s.armFree (selectedLayer, source))
            s.statusMessage = "Play when ready - recording starts on your first note.";
    }
    refresh();
}

void LoopPanel::listenStarted()
{
    takeView = true;
    display.showTake = true;
    stopLoopsForListening();
    refresh();
}

void LoopPanel::partsLiveClicked()
{
    auto& s = station();
    if (partsLiveButton.getToggleState())
    {
        // Turning the parts on clears all three flags, turning them off sets only two. If just the
        // drums are frozen the button reads PARTS OFF, and one press releases everything.
        s.freezeSynth.exchange (false);
        s.freezeDrums.exchange (false);
        s.freezeWorld.exchange (false);
    }
    else
    {
        s.freezeSynth.exchange (true);
        s.freezeDrums.exchange (true);
    }
    refresh();
}

void LoopPanel::toggleEnvironment()
{
    auto& s = station();
    s.statusMessage = invert (s.includeEnvironment)
                          ? "Environment included in takes and Synth + drums loops."
                          : "Instrument-only recording; live environment muted during playback.";
    refresh();
}
