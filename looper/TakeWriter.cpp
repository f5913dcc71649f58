#include "looper/TakeWriter.h"

TakeWriter::TakeWriter (juce::AudioFormatWriter* w, juce::TimeSliceThread& t, int queueSamples, MidiSnapshots m,
                        TakeMend::RecordingMark r)
    : thread (t), mark (std::move (r)), writer (w), fifo (queueSamples), queue (2, queueSamples), midi (std::move (m))
{
    if (midi.store != nullptr)
        snapshot = std::make_unique<RecordedMidi>();
    lastHeaderMs = lastMidiMs = juce::Time::getMillisecondCounter();
    thread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    thread.removeTimeSliceClient (this);
    while (writeQueued() == 0)
    {
    }
    // The final header, then the mark: a take whose mark is gone is never mended.
    writer.reset();
    mark.end();
}

bool TakeWriter::write (const float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return true;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    if (size1 + size2 < numSamples)
        return false;

    for (int ch = 0; ch < 2; ++ch)
    {
        queue.copyFrom (ch, start1, channels[ch], size1);
        if (size2 > 0)
            queue.copyFrom (ch, start2, channels[ch] + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    return true;
}

int TakeWriter::useTimeSlice()
{
    const int wait = writeQueued();
    keepCurrent();
    return wait;
}

int TakeWriter::writeQueued()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getTotalSize() / 4, start1, size1, start2, size2);
    if (size1 <= 0)
        return pollMs;

    writer->writeFromAudioSampleBuffer (queue, start1, size1);
    if (size2 > 0)
        writer->writeFromAudioSampleBuffer (queue, start2, size2);
    fifo.finishedRead (size1 + size2);
    framesWritten += size1 + size2;
    return 0;
}

void TakeWriter::keepCurrent()
{
    const auto now = juce::Time::getMillisecondCounter();

    // The WAV writer's flush() writes the header for what it has written so far and seeks back
    // to where the audio goes on. The header has one size whichever form it takes (JUCE pads the
    // RIFF form with a JUNK chunk as large as the RF64 form's ds64 chunk), so a take that passes
    // 4 GiB switches to RF64 in place. The stream writes its buffer before each seek: the audio
    // and the header reach the file, where a process killed now leaves them.
    if (framesInHeader != framesWritten && now - lastHeaderMs >= headerIntervalMs)
    {
        writer->flush();
        framesInHeader = framesWritten;
        lastHeaderMs = now;
    }

    if (snapshot != nullptr && now - lastMidiMs >= midiIntervalMs)
    {
        writeMidiSnapshot();
        lastMidiMs = now;
    }
}

void TakeWriter::writeMidiSnapshot()
{
    snapshot->copyFrom (*midi.store);
    // The notes still held end with the audio written so far, or after the last event where
    // the audio thread ran ahead of the file (a block's events are stored before its audio is
    // queued; a drum hit stores its note-off 80 ms on).
    snapshot->finish (juce::jmax (framesWritten, snapshot->endOfEvents()));
    if (! snapshot->write (midi.file, midi.sampleRate, midi.bpm))
    {
        // Logged once (AtomicFile names the file); the finished take's MIDI is still written
        // and reported when the take stops.
        snapshot.reset();
    }
}
