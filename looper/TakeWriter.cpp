#include "looper/TakeWriter.h"

#include <cerrno>

namespace
{
constexpr int bytesPerFrame = 6;   // 24-bit stereo
} // namespace

TakeWriter::TakeWriter (juce::AudioFormatWriter* w, ExclusiveFile::Stream& s, juce::TimeSliceThread& t, int queueSamples,
                        MidiSnapshots m, TakeMend::RecordingMark r)
    : thread (t), mark (std::move (r)), writer (w), stream (&s), fifo (queueSamples), queue (2, queueSamples),
      midi (std::move (m))
{
    if (midi.store != nullptr)
        snapshot = std::make_unique<RecordedMidi>();
    lastHeaderMs = lastMidiMs = juce::Time::getMillisecondCounter();
    thread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    close();
}

bool TakeWriter::isDiskFull (int error) noexcept
{
    return error == ENOSPC || error == EDQUOT;
}

TakeWriter::Closed TakeWriter::close (juce::int64 giveBackOnFullDisk)
{
    Closed result;
    if (closed)
        return result;
    closed = true;
    thread.removeTimeSliceClient (this);

    if (! failed())
    {
        while (writeQueued() == 0)
        {
        }
        // The final header, asked for while the stream can still tell whether it went through.
        writer->flush();
        refused();
    }

    result.error = failure.load();
    if (result.error == 0)
    {
        // The writer writes the same header once more as it goes. The final header, then the
        // mark: a take whose mark is gone is never mended.
        writer.reset();
        mark.end();
        result.framesKept = framesWritten;
        return result;
    }

    // The stream refuses every write since the failure (the writer's last header too), so the
    // header is set here, through the file's own descriptor, to what reached the disk.
    const auto fit = TakeMend::fitHeader (stream->descriptor(), isDiskFull (result.error) ? giveBackOnFullDisk : 0);
    result.framesKept = fit.dataBytes / bytesPerFrame;
    result.headerWritten = fit.outcome == TakeMend::Outcome::mended;
    writer.reset();
    if (result.headerWritten)
        mark.end();
    else
        mark.leave();
    return result;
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

bool TakeWriter::refused() noexcept
{
    const int error = stream->error();
    if (error != 0 && failure.load (std::memory_order_relaxed) == 0)
        failure.store (error);
    return error != 0;
}

int TakeWriter::useTimeSlice()
{
    const int wait = writeQueued();
    keepCurrent();
    return wait;
}

int TakeWriter::writeQueued()
{
    // After a refused write the queue is left as it is: the audio thread ends the take.
    if (failed())
        return pollMs;

    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getTotalSize() / 4, start1, size1, start2, size2);
    if (size1 <= 0)
        return pollMs;

    writer->writeFromAudioSampleBuffer (queue, start1, size1);
    if (size2 > 0 && ! refused())
        writer->writeFromAudioSampleBuffer (queue, start2, size2);
    fifo.finishedRead (size1 + size2);
    if (refused())
        return pollMs;
    framesWritten += size1 + size2;
    return 0;
}

void TakeWriter::keepCurrent()
{
    if (failed())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    const bool midiDue = snapshot != nullptr && now - lastMidiMs >= midiIntervalMs;

    // The WAV writer's flush() writes the header for what it has written so far and seeks back
    // to where the audio goes on. The header has one size whichever form it takes (JUCE pads the
    // RIFF form with a JUNK chunk as large as the RF64 form's ds64 chunk), so a take that passes
    // 4 GiB switches to RF64 in place. The stream writes its buffer before each seek: the audio
    // and the header reach the file, where a process killed now leaves them. A MIDI snapshot is
    // written only after such a flush, so that the audio it ends with is in the file.
    if (framesInHeader != framesWritten && (midiDue || now - lastHeaderMs >= headerIntervalMs))
    {
        writer->flush();
        if (refused())
            return;
        framesInHeader = framesWritten;
        lastHeaderMs = now;
    }

    if (midiDue)
    {
        writeMidiSnapshot();
        lastMidiMs = now;
    }
}

void TakeWriter::writeMidiSnapshot()
{
    // The snapshot ends with the audio in the file (all of framesWritten since the flush before
    // it), never after: the audio thread stores a block's events before it queues the block's
    // audio, and a drum hit's note-off 80 ms on. Such events are left out of it, and the notes
    // sounding there are closed there, so a take cut off now has no MIDI past its audio; the
    // next snapshot, or the finished take's MIDI, holds them.
    snapshot->copyFrom (*midi.store);
    snapshot->cutAt (framesWritten);
    if (! snapshot->write (midi.file, midi.sampleRate, midi.bpm))
    {
        // Logged once (AtomicFile names the file); the finished take's MIDI is still written
        // and reported when the take stops.
        snapshot.reset();
    }
}
