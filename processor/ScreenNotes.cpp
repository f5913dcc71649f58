/*
 * Carries three-byte MIDI messages both ways between a juce::MidiKeyboardState and the audio
 * thread through two queues. Listener callbacks fill toAudio, which addQueuedNotes empties into a
 * block; showInput fills toDisplay, which updateDisplay replays into the state. That replay fires
 * the same callbacks, so showingInput keeps displayed input from being queued as new notes.
 */
#include "processor/ScreenNotes.h"

ScreenNotes::ScreenNotes (juce::MidiKeyboardState& keyboardState) : state (keyboardState)
{
    state.addListener (this);
}

ScreenNotes::~ScreenNotes()
{
    state.removeListener (this);
}

void ScreenNotes::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (! showingInput)
        queue (juce::MidiMessage::noteOn (channel, note, velocity));
}

void ScreenNotes::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (! showingInput)
        queue (juce::MidiMessage::noteOff (channel, note, velocity));
}

void ScreenNotes::queue (const juce::MidiMessage& message)
{
    Event event { { 0, 0, 0 }, juce::Time::getMillisecondCounter() };
    std::copy_n (message.getRawData(), 3, event.bytes);
    toAudio.push (event);   // full only while no audio runs: the note would be stale anyway
}

void ScreenNotes::addQueuedNotes (juce::MidiBuffer& midi) noexcept
{
    const auto now = juce::Time::getMillisecondCounter();
    // Events are popped before their age is checked, so stale ones leave the queue too.
    for (Event event; toAudio.pop (event);)
        if (now - event.timeMs <= staleAfterMs)   // unsigned: right across the counter's wrap
            midi.addEvent (event.bytes, 3, 0);
}

void ScreenNotes::showInput (const juce::MidiBuffer& midi) noexcept
{
    for (const auto m : midi)
    {
        if (m.numBytes != 3)
            continue;
        const int kind = m.data[0] & 0xf0;
        // The mask drops the channel: 0x93 counts as 0x90. Controller 123 is all-notes-off.
        if (kind == 0x80 || kind == 0x90 || (kind == 0xb0 && m.data[1] == 123))
            if (! toDisplay.push ({ { m.data[0], m.data[1], m.data[2] }, 0 }))
                return;
    }
}

void ScreenNotes::updateDisplay()
{
    for (Event event; toDisplay.pop (event);)
    {
        // The state calls its listeners inside processNextMidiEvent, so the flag must be up around
        // that call.
        const juce::ScopedValueSetter<bool> forDisplay (showingInput, true);
        state.processNextMidiEvent (juce::MidiMessage (event.bytes, 3));
    }
}
