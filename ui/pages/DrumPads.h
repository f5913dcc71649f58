#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Seven touch pads that play the drum kit with the mouse or several fingers at once: kick, rim,
// snare, low tom, closed hat, high tom, open hat, the notes and order of the sequencer's drum
// lanes.
//
// The pads press and release keys on MIDI channel 10 in the processor's keyboard state, as a MIDI
// keyboard would; the processor queues those keys for the audio thread without a lock, and in
// drum mode a note-on there is a drum hit. The height of a press is its velocity: 1 at the top
// edge, 0.35 at the bottom. Each touch source holds at most one pad; sliding onto another pad
// releases the one held and strikes the new one. Hiding the strip (or destroying it) releases
// everything still held, so no drum key hangs in the keyboard state.
//
// [message thread]
class DrumPads : public juce::Component
{
public:
    static constexpr int numPads = 7;
    static constexpr int numSources = 16;
    static constexpr int midiChannel = 10;

    // The keyboard state outlives the pads.
    explicit DrumPads (juce::MidiKeyboardState& keyboardState);
    ~DrumPads() override;

    // A pad's name ("kick" ... "o hat") and its General MIDI note (36 ... 46).
    static juce::String padName (int pad);
    static int padNote (int pad);

    // The pad under a point (each a seventh of the width; a point on a boundary belongs to the
    // right-hand pad), or -1 outside the strip.
    int padAt (juce::Point<float> position) const;

    // The velocity of a press at a height: 0.35 + 0.65 x (1 - y / height), clamped to 0.35 .. 1.
    float velocityAt (float y) const;

    // Plays the pad under the event for its touch source, releasing what that source held.
    void strike (const juce::MouseEvent&);

    // What the mouse handlers do for a touch source (0..15) at a point: a press plays the pad
    // there (nothing off the strip), a slide plays it only when it is not the pad the source
    // holds, a release ends the source's pad. releaseAll ends every source's.
    void press (int source, juce::Point<float> position);
    void slide (int source, juce::Point<float> position);
    void release (int source);
    void releaseAll();

    // The touch source that an event's input source index stands for, clamped to 0..15.
    static int sourceFor (int inputSourceIndex) noexcept;

    // Whether any touch source holds the pad.
    bool isLit (int pad) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    juce::MidiKeyboardState& keyboard;
    int activePad[numSources];   // the pad each source holds, -1 none

private:
    void paintIcon (juce::Graphics&, int pad, juce::Point<float> c, float r) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPads)
};
