#include "looper/TakeWriter.h"

TakeWriter::TakeWriter (juce::AudioFormatWriter* w, juce::TimeSliceThread& t, int queueSamples)
    : thread (t), writer (w), fifo (queueSamples), queue (2, queueSamples)
{
    thread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    thread.removeTimeSliceClient (this);
    while (writeQueued() == 0)
    {
    }
    writer.reset();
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
    return writeQueued();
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
    return 0;
}
