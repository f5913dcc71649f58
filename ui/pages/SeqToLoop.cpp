// TO LOOP: the layer sheet, and rendering the edit slot's pattern into an empty loop layer.

#include "ui/pages/SeqPanel.h"

#include "ui/theme/PhoneChoiceSheet.h"
#include "ui/theme/ShownNumber.h"

namespace
{
// The tempo a render plays at: the loops' session tempo once it is fixed, else the sequencer's.
double renderTempo (const MorvanelProcessor& processor)
{
    const auto& station = processor.loopStation;
    // The sheet's title and the status message both use this, so they name the same tempo as long
    // as the session tempo and the parameter stay put.
    return station.sessionTempoSet.load() ? station.sessionTempo.load() : (double) processor.params.read (Param::seqBpm);
}
} // namespace

void SeqPanel::openLayerSheet()
{
    auto& station = processor.loopStation;
    std::vector<PhoneChoiceSheet::Choice> choices;
    for (int layer = 0; layer < LoopStation::numSlots; ++layer)
    {
        const bool empty = station.slots[(size_t) layer].clip.load() == nullptr;
        // IDs start at 1, and the callback takes anything below 1 as no choice; it subtracts 1
        // again to get the layer index.
        choices.push_back ({ layer + 1, "Layer " + juce::String (layer + 1) + (empty ? " (empty)" : " (occupied)"), empty });
    }

    const auto title = "Send " + juce::String (editLength()) + " steps / "
                     + ShownNumber::general (renderTempo (processor)) + " BPM";
    // The labels show the layers as they are now. The answer comes later, so sendToLoop checks the
    // chosen layer again instead of relying on them.
    PhoneChoiceSheet::show (toLoopButton, title, std::move (choices), 0,
                            [page = juce::WeakReference<SeqPanel> (this)] (int id) {
                                if (page == nullptr || id < 1 || id > LoopStation::numSlots)
                                    return;
                                // A refusal found by sendToLoop's own checks has left its reason
                                // in statusMessage, which the alert then shows.
                                if (! page->sendToLoop (id - 1))
                                    page->showLoopAlert();
                            });
}

bool SeqPanel::sendToLoop (int layer)
{
    auto& station = processor.loopStation;
    if (layer < 0 || layer >= LoopStation::numSlots)
        return false;

    // All three must be clear: no clip in this layer, no layer armed and no take under way. The
    // last two concern the whole looper, so an empty layer alone is not enough.
    if (station.slots[(size_t) layer].clip.load() != nullptr || station.armedSlot.load() >= 0
        || station.takeState.load() != 0)
    {
        station.statusMessage = "Choose an empty layer after recording finishes.";
        return false;
    }

    const int slot = editSlot();
    const int steps = editLength();
    bool hasNotes = false;
    // Both loops stop at the first set step. Only steps inside the pattern's length count: with 16
    // steps, a note on step index 20 does not make the pattern sendable. Mutes are not consulted.
    for (int lane = 0; lane < 8 && ! hasNotes; ++lane)
        for (int step = 0; step < steps && ! hasNotes; ++step)
            hasNotes = processor.seqLevel[slot][lane][step].load() > 0.005f;
    if (! hasNotes)
    {
        station.statusMessage = "Add notes to the pattern before sending it to a loop.";
        return false;
    }

    // Synth and drums, with or without the environment; one bar for up to 16 steps, else two.
    const int source = station.includeEnvironment.load() ? LoopStation::mixWithEnvironment
                                                         : LoopStation::mixWithoutEnvironment;
    // The bar count rounds up in integers: 16 steps give 31 / 16 = 1, 17 give 32 / 16 = 2 and 32
    // give 47 / 16 = 2. Arming comes before the changes below, so a failure here leaves playback
    // and the parameters as they were.
    if (! station.arm (layer, source, (steps + 15) / 16, (double) processor.params.read (Param::seqBpm), slot, steps, false,
                       false))
        return false;

    // Only a render that is on its way stops listen-back and starts the sequencer (and the loops).
    station.stopListening();
    // Goes through the parameter rather than a flag, so the attached ON button and the host see
    // the change.
    if (auto* on = processor.apvts.getParameter ("seq_on"))
        on->setValueNotifyingHost (on->convertTo0to1 (1.0f));
    // Switching the sequencer on does not make it advance; it also needs its clock running.
    processor.seqClockRunning.store (true);
    if (station.sessionTempoSet.load())
        station.playing.exchange (true);

    // The slot index becomes its letter, 2 giving C.
    station.statusMessage = "Rendering pattern " + juce::String::charToString ((juce::juce_wchar) ('A' + slot)) + " / "
                            + juce::String (steps) + " steps at " + ShownNumber::general (renderTempo (processor))
                            + " BPM. Starts on the next bar.";
    // Calling an empty std::function throws, so the callback stays optional through this test. It
    // comes last, when the render is armed and the message is in place.
    if (onSentToLoop)
        onSentToLoop (layer);
    return true;
}

void SeqPanel::showLoopAlert()
{
    // Returns at once and shows whatever statusMessage holds at this moment, so it has to follow
    // the refused sendToLoop directly.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Send to loop",
                                            processor.loopStation.statusMessage, {}, this);
}
