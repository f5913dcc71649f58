#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A take's audio file, written on the recording writer thread: the audio thread queues stereo
// samples into a lock-free FIFO and the writer thread moves them into the file. The audio side
// never wakes the writer thread (waking a thread takes its event's mutex, a lock on the audio
// thread); the writer thread looks for queued samples every few milliseconds instead, which the
// queue's seconds of room make plenty.
class TakeWriter : private juce::TimeSliceClient
{
public:
    // Takes ownership of the writer and starts being served by the thread, which must be
    // running. [message thread, allocates]
    TakeWriter (juce::AudioFormatWriter* writer, juce::TimeSliceThread& thread, int queueSamples);

    // Stops being served, writes what is still queued and closes the file. [message thread]
    ~TakeWriter() override;

    // Queues the samples of both channels; false, with nothing queued, when the queue lacks room
    // for all of them. [audio thread]
    bool write (const float* const* channels, int numSamples) noexcept;

private:
    static constexpr int pollMs = 5;

    int useTimeSlice() override;
    // Writes up to a quarter of the queue; 0 when it wrote something, else the wait in ms.
    int writeQueued();

    juce::TimeSliceThread& thread;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> queue;

    JUCE_DECLARE_NON_COPYABLE (TakeWriter)
};
