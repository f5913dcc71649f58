#pragma once

#include "common/ExclusiveFile.h"
#include "looper/RecordedMidi.h"
#include "looper/TakeMend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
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
// far, cut where the audio in the file ends (a take cut off never has MIDI past its audio). The
// audio thread appends to that store meanwhile: the snapshot copies the events below the count
// it acquired, which the audio thread never touches again. It keeps the take's recording
// mark (TakeMend::RecordingMark) until the file is closed whole: the next start mends only a take
// that still carries one.
//
// A write the system refuses (a full disk, a file-size limit, an I/O error) ends the writing at
// once: failed() tells the audio thread, which ends the take as a stop would, and nothing more
// is written. close() then sets the header to every whole frame the file holds (TakeMend::
// fitHeader), or leaves the mark for the next start when even that cannot be written.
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

    // Takes ownership of the writer, which owns stream (its header on the disk already), and of
    // the take's mark, and starts being served by the thread, which must be running.
    // [message thread, allocates]
    TakeWriter (juce::AudioFormatWriter* writer, ExclusiveFile::Stream& stream, juce::TimeSliceThread& thread,
                int queueSamples, MidiSnapshots midi, TakeMend::RecordingMark mark);

    // Closes the take as close() does, when it was not closed yet. [message thread; does I/O]
    ~TakeWriter() override;

    // Queues the samples of both channels; false, with nothing queued, when the queue lacks room
    // for all of them. [audio thread]
    bool write (const float* const* channels, int numSamples) noexcept;

    // Whether a write was refused: the take is to end, and nothing more reaches the file.
    // [any thread]
    bool failed() const noexcept { return failure.load (std::memory_order_relaxed) != 0; }

    // How the file was closed.
    struct Closed
    {
        int error = 0;                  // errno of the first write refused; 0 when none was
        juce::int64 framesKept = 0;     // the whole frames the file holds, as its header counts them
        bool headerWritten = true;      // false: the mark stays, and the next start mends the take
    };

    // Stops being served (waiting for a header or MIDI write under way), writes what is still
    // queued unless a write was refused, closes the file and ends the mark (the file put on the
    // disk first). After a refused write the header is set to every whole frame the file holds,
    // less the frames of giveBackOnFullDisk bytes when the disk is full (room for the take's
    // MIDI file); the mark stays when that header cannot be written. No MIDI snapshot is
    // written after this returns: the caller writes the finished take's. Once only.
    // [message thread; does I/O]
    Closed close (juce::int64 giveBackOnFullDisk = 0);

    // Whether errno means the disk (or the user's share of it) is full. [any thread]
    static bool isDiskFull (int error) noexcept;

private:
    static constexpr int pollMs = 5;

    int useTimeSlice() override;
    // Writes up to a quarter of the queue; 0 when it wrote something, else the wait in ms.
    int writeQueued();
    // The header and the MIDI file, each when its interval has passed. [writer thread]
    void keepCurrent();
    // The store's events before framesWritten, with the notes sounding there closed there (in
    // the file, not in the store), written as the take's MIDI file; framesWritten must be in the
    // file. [writer thread, allocates]
    void writeMidiSnapshot();
    // Whether the stream refused a write: then failure is set. [writer thread]
    bool refused() noexcept;

    juce::TimeSliceThread& thread;
    TakeMend::RecordingMark mark;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    ExclusiveFile::Stream* stream;   // owned by the writer
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> queue;
    std::atomic<int> failure { 0 };   // errno of the first write refused

    // Writer thread (and close() once the thread let go).
    MidiSnapshots midi;
    std::unique_ptr<RecordedMidi> snapshot;   // the copy a snapshot closes its notes in
    juce::int64 framesWritten = 0;
    juce::int64 framesInHeader = 0;
    juce::uint32 lastHeaderMs = 0;
    juce::uint32 lastMidiMs = 0;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (TakeWriter)
};
