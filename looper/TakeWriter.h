#pragma once

#include "looper/RecordedMidi.h"
#include "looper/TakeMend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A take's audio file, written on the recording writer thread: the audio thread queues stereo
// samples into a lock-free FIFO and the writer thread moves them into the file. The audio side
// never wakes the writer thread (waking a thread takes its event's mutex, a lock on the audio
// thread); the writer thread looks for queued samples every few milliseconds instead, which the
// queue's seconds of room make plenty.
//
// So that a take the app is cut off from (kill -9, a crash, a power cut) keeps what it recorded,
// the writer thread also rewrites the WAV header every headerIntervalMs to count the frames
// written so far, and every midiIntervalMs writes the take's MIDI file from the events stored so
// far. The audio thread appends to that store meanwhile: the snapshot copies the events below the
// count it acquired, which the audio thread never touches again. It keeps the take's recording
// mark (TakeMend::RecordingMark) until the file is closed whole: the next start mends only a take
// that still carries one.
class TakeWriter : private juce::TimeSliceClient
{
public:
    static constexpr juce::uint32 headerIntervalMs = 500;
    static constexpr juce::uint32 midiIntervalMs = 2000;

    // The take's MIDI while it records: the store the audio thread appends to, and where and how
    // its snapshots are written (RecordedMidi::write). No store: no MIDI file while recording.
    struct MidiSnapshots
    {
        const RecordedMidi* store = nullptr;
        juce::File file;
        double sampleRate = 48000.0;
        double bpm = 120.0;
    };

    // Takes ownership of the writer and of the take's mark, and starts being served by the
    // thread, which must be running. [message thread, allocates]
    TakeWriter (juce::AudioFormatWriter* writer, juce::TimeSliceThread& thread, int queueSamples,
                MidiSnapshots midi, TakeMend::RecordingMark mark);

    // Stops being served (waiting for a header or MIDI write under way), writes what is still
    // queued, closes the file and ends the mark (the file put on the disk first). No MIDI
    // snapshot is written after this returns: the caller writes the finished take's.
    // [message thread; does I/O]
    ~TakeWriter() override;

    // Queues the samples of both channels; false, with nothing queued, when the queue lacks room
    // for all of them. [audio thread]
    bool write (const float* const* channels, int numSamples) noexcept;

private:
    static constexpr int pollMs = 5;

    int useTimeSlice() override;
    // Writes up to a quarter of the queue; 0 when it wrote something, else the wait in ms.
    int writeQueued();
    // The header and the MIDI file, each when its interval has passed. [writer thread]
    void keepCurrent();
    // The store's events so far, with the notes still held closed at the snapshot's end (in the
    // file, not in the store), written as the take's MIDI file. [writer thread, allocates]
    void writeMidiSnapshot();

    juce::TimeSliceThread& thread;
    TakeMend::RecordingMark mark;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> queue;

    // Writer thread (and the destructor once the thread let go).
    MidiSnapshots midi;
    std::unique_ptr<RecordedMidi> snapshot;   // the copy a snapshot closes its notes in
    juce::int64 framesWritten = 0;
    juce::int64 framesInHeader = 0;
    juce::uint32 lastHeaderMs = 0;
    juce::uint32 lastMidiMs = 0;

    JUCE_DECLARE_NON_COPYABLE (TakeWriter)
};
