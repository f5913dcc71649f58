// The top bar's actions (engine mode, INIT, NET, TOUR, UPDATE), the transport shared by the space
// bar and PLAY, and the editor's 400 ms tick, which keeps the window in step with the processor:
// the playing surface, held keys, the update notice, undo grouping and the PLAY button.

#include "ui/editor/PluginEditor.h"

#include "common/BrowserLauncher.h"
#include "feeds/NetFetch.h"
#include "feeds/UpdateCheck.h"

namespace
{
constexpr int loopsPage = 6;

// Text from the network as the notice shows it: at most maxLength characters (an ellipsis marks
// a cut), control characters as spaces, line breaks kept only where asked.
juce::String noticeText (const juce::String& text, int maxLength, bool keepLines)
{
    juce::String shown;
    const auto kept = text.substring (0, maxLength + 1);   // the pointer below walks this string
    auto source = kept.getCharPointer();
    while (! source.isEmpty())
    {
        const auto c = source.getAndAdvance();
        const bool control = c < 0x20 || c == 0x7f;
        shown += juce::String::charToString (control && ! (keepLines && c == '\n') ? (juce::juce_wchar) ' ' : c);
    }
    shown = shown.trim();
    if (text.trim().length() > maxLength)
        shown = shown.substring (0, maxLength - 3).trimEnd() + "...";
    return shown;
}

// A copy of one field of the update record, taken under its lock.
juce::String copyOfUpdateField (juce::String UpdateInfo::*field)
{
    const juce::SpinLock::ScopedLockType lock (updateInfoLock);
    return updateInfo().*field;
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);   // repaints
}
} // namespace

//==============================================================================================
void MorvanelEditor::setEngineMode (float plainValue)
{
    // The attachment acts only when the value changes: the lit button starts no gesture.
    if (engineModeAttachment != nullptr)
        engineModeAttachment->setValueAsCompleteGesture (plainValue);
}

void MorvanelEditor::initPatch()
{
    // The tree records the changes through the undo manager: one step, undone by Ctrl-Z. With
    // every parameter at its default nothing is recorded.
    processorRef.undoManager.beginNewTransaction ("init patch");
    for (auto* parameter : processorRef.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        // A plain comparison of the floats: a NaN value differs from its default too.
        const float defaultValue = ranged->getDefaultValue();
        if (ranged->getValue() != defaultValue)
            ranged->setValueNotifyingHost (defaultValue);
    }
}

void MorvanelEditor::toggleNetPage()
{
    // A restored state may have changed the mask since the page was last open.
    const int mask = netAllowedMask.load();
    for (int i = 0; i < (int) netPanel.rows.size(); ++i)
        netPanel.rows[(size_t) i].toggle.setToggleState ((mask & (1 << i)) != 0, juce::dontSendNotification);

    netPanel.setVisible (! netPanel.isVisible());
    netPanel.toFront (false);
}

void MorvanelEditor::toggleTour()
{
    if (tour == nullptr)
        return;
    if (tour->isRunning)
        tour->stop();
    else
        tour->start();
}

void MorvanelEditor::openDownloadPage()
{
    // Only the update host's own https pages, else the product's download page.
    BrowserLauncher::open (acceptedUpdateUrl (copyOfUpdateField (&UpdateInfo::url)));
}

void MorvanelEditor::toggleSeqTransport()
{
    if (currentPage == loopsPage)
    {
        loopPanel.togglePlayback();
        return;
    }

    const bool running = processorRef.seqClockRunning.load();
    if (! running)
    {
        // Starting the clock arms the sequencer, so the beat sounds at once.
        if (auto* seqOn = processorRef.apvts.getParameter ("seq_on"); seqOn != nullptr && seqOn->getValue() < 0.5f)
        {
            seqOn->beginChangeGesture();
            seqOn->setValueNotifyingHost (1.0f);
            seqOn->endChangeGesture();
        }
    }
    processorRef.seqClockRunning.store (! running);

    // Once loops exist they start and stop with the clock.
    auto& station = processorRef.loopStation;
    if (station.sessionTempoSet.load())
        station.playing.store (! running);

    playButton.setToggleState (! running, juce::dontSendNotification);
    setTextIfChanged (playButton, running ? "PLAY" : "STOP");
}

//==============================================================================================
void MorvanelEditor::timerCallback()
{
    drawingPause.check();
    showPlayingSurface();
    takeFocusFromTheWindow();
    releaseStuckKeys();
    showUpdateNoticeIfDue();

    // Parameter gestures and pattern edits fall into undo steps of at most one tick each. While
    // the tour runs no new step begins: what the listener changes on the way (a drag on the wheel
    // switches Live off) joins the tour's INIT step, so that one Ctrl-Z after the tour brings back
    // the sound and Live as they were before it.
    if (tour == nullptr || ! tour->isRunning)
        processorRef.undoManager.beginNewTransaction();

    bool playing = processorRef.seqClockRunning.load();
    if (currentPage == loopsPage)
    {
        const auto& station = processorRef.loopStation;
        playing = station.isListening() || (! loopPanel.takeView && station.playing.load());
    }
    if (playing != playButton.getToggleState())
    {
        playButton.setToggleState (playing, juce::dontSendNotification);
        setTextIfChanged (playButton, playing ? "STOP" : "PLAY");
    }
}

void MorvanelEditor::showUpdateNoticeIfDue()
{
    // Built once per editor: the check runs only while the notice is hidden.
    if (updateState().load() != 2 || updateButton.isVisible())
        return;

    // Both texts come from the network: shown only in part when they are long.
    const auto version = noticeText (copyOfUpdateField (&UpdateInfo::version), maxNoticeVersionLength, false);
    setTextIfChanged (updateButton, "update " + version);

    const auto notes = noticeText (copyOfUpdateField (&UpdateInfo::notes), maxNoticeNotesLength, true);
    updateButton.setTooltip ("Velquorin " + version + " is available.\n" + notes
                             + "\nClick to open the download page in your browser.");

    updateButton.setVisible (true);
    backdrop.subtitleHidden = true;
    backdrop.repaint();
}
