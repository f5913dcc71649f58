// Performance takes (a WAV file written on the writer thread, a MIDI file beside it) and the
// listen-back player.

#include "looper/LoopStation.h"

#include "common/AudioFileOpen.h"
#include "common/ExclusiveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void LoopStation::refuseTake (const juce::String& message)
{
    takeWriter.reset();
    takeMidi.reset();
    preparedWriter.store (nullptr);
    preparedTakeMidi.store (nullptr);
    takeState.store (0);
    statusMessage = message;
}

bool LoopStation::startTake (const juce::File& file, double sequencerBpm)
{
    service();
    if (takeState.load() != 0)
    {
        statusMessage = "Finish the current recording first.";
        return false;
    }

    const double rate = sampleRate.load();
    // The mark a take cut off leaves for the next start: made before the take's file, so that
    // a take cut off at any moment after its file exists carries one. A start that fails
    // leaves nothing behind: the file it created goes again, then the mark.
    TakeMend::RecordingMark mark;
    bool created = false;
    const auto refuse = [this, &file, &created, &mark] (const char* sentence)
    {
        if (created)
            file.deleteFile();
        mark.abandon();
        statusMessage = sentence;
        juce::Logger::writeToLog ("Could not start the take " + file.getFullPathName() + ": " + statusMessage);
        return false;
    };
    if (! file.getParentDirectory().createDirectory())
        return refuse ("Could not create recording.");
    mark = TakeMend::RecordingMark (file);
    if (! mark.held())
        return refuse ("Could not create recording.");

    // Always a new file: whatever has the name already (a recording, a folder, a link planted to
    // send the audio outside the folder) refuses the start and stays as it was.
    auto stream = ExclusiveFile::create (file);
    if (stream == nullptr)
        return refuse ("Could not create recording.");
    created = true;
    auto& out = *stream;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        return refuse ("Could not create WAV writer.");
    }
    stream.release();   // the writer owns it now

    // The writer put its header in the stream's buffer: it goes on the disk before the take
    // counts as started, so that a take cut off from now on is a WAV any reader opens. A disk
    // with no room for it refuses the start.
    out.flush();
    if (const int error = out.error(); error != 0)
    {
        writer.reset();
        return refuse (TakeWriter::isDiskFull (error) ? "The disk is full; the take could not start."
                                                      : "Could not create recording.");
    }

    takeMidi = std::make_unique<RecordedMidi>();
    takeBpm = sessionTempoSet.load() ? sessionTempo.load()
                                     : juce::jlimit (20.0, 400.0, std::isfinite (sequencerBpm) ? sequencerBpm : 120.0);
    takeSampleRate = rate;
    // While it records, the writer keeps the header current and writes the MIDI so far beside
    // it, so a take the app is cut off from keeps all but its last moments.
    takeWriter = std::make_unique<TakeWriter> (writer.release(), out, writerThread, takeQueueSamples,
                                               TakeWriter::MidiSnapshots { takeMidi.get(), file.withFileExtension (".mid"),
                                                                           takeSampleRate, takeBpm },
                                               std::move (mark));
    takeSamples.store (0);
    takeFramesQueued.store (0);
    takeFile = file;
    droppedAudio.store (false);
    preparedWriter.store (takeWriter.get());
    preparedTakeMidi.store (takeMidi.get());
    takeState.store (1);

    if (! push (startTakeCode))
    {
        refuseTake ("Please wait for audio to resume.");
        file.deleteFile();
        return false;
    }
    return true;
}

bool LoopStation::stopTake()
{
    int expected = 1;
    if (! takeState.compare_exchange_strong (expected, 3))
        return false;
    if (! push (stopTakeCode))
    {
        takeState.store (1);
        return false;
    }
    return true;
}

namespace
{
// Room beyond the MIDI file's own bytes that a full disk's take gives back: the file system's
// blocks for a new file and its folder's entry.
constexpr juce::int64 midiRoomSlack = 8192;

// "m:ss" of whole seconds.
juce::String minutesAndSeconds (juce::int64 frames, double rate)
{
    const auto seconds = rate > 0.0 ? (juce::int64) ((double) frames / rate) : 0;
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

// The one sentence for a take that ended because a write was refused.
juce::String refusedWriteSentence (const TakeWriter::Closed& closed, double rate, bool midiWritten)
{
    const auto kept = minutesAndSeconds (closed.framesKept, rate) + (midiWritten ? "." : " without its MIDI file.");
    if (TakeWriter::isDiskFull (closed.error))
        return "The disk is full; the take was kept up to " + kept;
    return "The take could not be written (" + juce::String (std::strerror (closed.error)) + "); it was kept up to " + kept;
}
} // namespace

void LoopStation::finishTake()
{
    // The audio thread has let go of the writer and the MIDI store (takeState 2). Closing the
    // take writer writes what it still queues and closes the WAV file; no MIDI snapshot of the
    // writer's comes after it, so the finished take's MIDI written below stays.
    const auto expectedBytes = takeFramesQueued.load() * 2 * 3;
    TakeWriter::Closed closed;
    if (takeWriter != nullptr)
    {
        // A take the disk filled gives back, from the end of its audio, the room its MIDI file
        // needs: its notes are kept with it.
        const auto midiRoom = takeWriter->failed() && takeMidi != nullptr
                                  ? (juce::int64) takeMidi->fileBytes (takeSampleRate, takeBpm).getSize() + midiRoomSlack
                                  : 0;
        closed = takeWriter->close (midiRoom);
    }
    takeWriter.reset();
    preparedWriter.store (nullptr);
    preparedTakeMidi.store (nullptr);
    lastTakeFile = takeFile;

    // Report "Saved" only for a file that really holds the audio handed to the writer.
    const bool audioSaved = takeFile.existsAsFile() && takeFile.getSize() >= expectedBytes;
    bool midiWritten = false;
    bool midiOverflowed = false;
    if (takeMidi != nullptr)
    {
        // The MIDI ends where the audio does: at the take's last frame, or where a refused write
        // cut it short. Events stored past it (a drum hit's note-off, 80 ms on) are left out, and
        // the notes sounding there are closed there.
        const auto frames = takeSamples.load();
        takeMidi->cutAt (closed.error != 0 ? std::min (closed.framesKept, frames) : frames);
        midiWritten = takeMidi->write (takeFile.withFileExtension (".mid"), takeSampleRate, takeBpm);
        midiOverflowed = takeMidi->overflowed();
    }
    takeState.store (0);

    if (! midiWritten)
        juce::Logger::writeToLog ("Could not write the take's MIDI file " + takeFile.withFileExtension (".mid").getFullPathName());
    if (closed.error != 0)
    {
        statusMessage = refusedWriteSentence (closed, takeSampleRate, midiWritten);
        juce::Logger::writeToLog ("Take stopped: " + statusMessage + " (" + takeFile.getFullPathName() + ": "
                                  + juce::String (std::strerror (closed.error)) + "; " + juce::String (closed.framesKept)
                                  + " frames kept"
                                  + (closed.headerWritten ? ")" : ", which its header does not count yet: the next start mends it)"));
    }
    else if (! audioSaved)
    {
        statusMessage = "Could not save the recording.";
        juce::Logger::writeToLog ("Could not write the take " + takeFile.getFullPathName());
    }
    else if (! midiWritten)
        statusMessage = "Audio saved, but MIDI file could not be written.";
    else if (midiOverflowed)
        statusMessage = "Audio saved; MIDI event limit reached.";
    else if (droppedAudio.load())
        statusMessage = "Saved, but recording dropped audio. Try fewer live effects.";
    else
        statusMessage = "Saved " + takeFile.getFileName();
}

void LoopStation::saveTakeAtQuit()
{
    // No audio block runs any more, so the take is ended here as the audio thread would end it
    // (its held notes closed where the audio stopped) and saved as service() saves it. A start
    // still waiting in the ring recorded nothing: it is saved as the empty take it is.
    if (activeWriter != nullptr)
        endTakeOnAudio();
    else if (takeState.load() != 0)
        takeState.store (2);

    if (takeState.load() != 2)
        return;
    finishTake();
    juce::Logger::writeToLog ("Take still recording at quit: " + statusMessage);
}

void LoopStation::feedTake (const juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    if (activeWriter == nullptr || numSamples <= 0)
        return;
    // A write the system refused ends the take as a stop does: its writer drains the queue no
    // more, and the message thread saves what reached the disk.
    if (activeWriter->failed())
    {
        endTakeOnAudio();
        return;
    }

    const int channels = output.getNumChannels();
    if (channels > 0)
    {
        // One level entry per 1/60 s of the take for the recording display.
        const int perEntry = juce::jmax (1, (int) (sampleRate.load (std::memory_order_relaxed) / 60.0));
        for (int i = 0; i < numSamples; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
                levelPeak = juce::jmax (levelPeak, std::abs (output.getSample (ch, i)));
            if (++levelCount >= perEntry)
            {
                const int pos = levelRingPos.load (std::memory_order_relaxed);
                levelRing[pos % overviewSize].store (levelPeak, std::memory_order_relaxed);
                levelRingPos.store (pos + 1);
                levelPeak = 0.0f;
                levelCount = 0;
            }
        }

        // The take file is stereo: a mono output fills both of its channels.
        const float* channelData[2] = { output.getReadPointer (0), output.getReadPointer (juce::jmin (1, channels - 1)) };
        if (activeWriter->write (channelData, numSamples))
            takeFramesQueued.fetch_add (numSamples);
        else
            droppedAudio.store (true);
    }
    takeSamples.fetch_add (numSamples);
}

bool LoopStation::listen (const juce::File& file, bool start)
{
    if (takeState.load() != 0)
    {
        statusMessage = "Stop recording before playback.";
        return false;
    }

    // The same file by juce::File equality (case-sensitive where the file system is): played
    // to its end, it starts again from the beginning.
    if (listenPlayer.hasFile() && file == listenFile)
    {
        if (listenPlayer.isAtEnd())
            listenPlayer.seek (0.0);
        playing.store (false);
        if (start)
            listenPlayer.start();
        return true;
    }

    // Sized from what the file really holds: a header that claims hours in a small file must
    // not make listen-back play silence for hours.
    auto opened = AudioFileOpen::open (formats, file);
    if (opened.reader == nullptr)
    {
        // The status line keeps its sentence; the log says why.
        juce::Logger::writeToLog ("Listen-back: " + file.getFileName() + " " + opened.problem);
        return false;
    }

    playing.store (false);
    listenPlayer.load (std::move (opened.reader), start);
    listenFile = file;
    lastTakeFile = file;
    statusMessage = "Listening: " + file.getFileName();
    return true;
}
