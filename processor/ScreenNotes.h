#pragma once

#include "common/SpscRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Notes between the keyboard state and the audio thread, which never touches the keyboard state
// or its lock.
//
// Whatever presses keys in the keyboard state on the message thread (the on-screen keyboard, the
// computer keys, the drum pads, the self-capture) plays: this listener queues every press and
// release for the audio thread, which adds them to its block's MIDI. The other way round, the
// audio thread queues the note-ons, note-offs and all-notes-off of MIDI input, and the message
// thread shows them in the keyboard state without queueing them back.
class ScreenNotes : private juce::MidiKeyboardState::Listener
{
public:
    // Listens to the state from now on; the state must outlive this. [message thread]
    explicit ScreenNotes (juce::MidiKeyboardState& keyboardState);
    ~ScreenNotes() override;

    // Whether screen notes wait for the audio thread. [audio thread]
    bool hasQueuedNotes() const noexcept { return ! toAudio.isEmpty(); }

    // Adds the screen notes queued since the last block to `midi` at its first sample, in the
    // order they were played. Notes queued more than 500 ms ago (while no audio ran) are dropped
    // rather than played in a burst. [audio thread, no allocation while midi has room]
    void addQueuedNotes (juce::MidiBuffer& midi) noexcept;

    // Queues the note-ons, note-offs and all-notes-off of a block of MIDI input for display; when
    // the display queue is full the rest is not shown. [audio thread, no allocation]
    void showInput (const juce::MidiBuffer& midi) noexcept;

    // Shows the queued MIDI input in the keyboard state. [message thread]
    void updateDisplay();

    static constexpr int queueSize = 256;
    static constexpr juce::uint32 staleAfterMs = 500;

private:
    struct Event
    {
        juce::uint8 bytes[3];
        juce::uint32 timeMs;   // juce::Time::getMillisecondCounter() when queued
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queue (const juce::MidiMessage& message);

    juce::MidiKeyboardState& state;
    SpscRing<Event, queueSize> toAudio;     // message thread -> audio thread
    SpscRing<Event, queueSize> toDisplay;   // audio thread -> message thread
    bool showingInput = false;              // message thread: the state changes for display only

    JUCE_DECLARE_NON_COPYABLE (ScreenNotes)
};
