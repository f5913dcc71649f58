#include "looper/RecordedMidi.h"

#include "common/AtomicFile.h"
#include "common/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Times beyond this are no recording (millions of years at any rate) and would not fit the
// store's sample counter once rounded.
constexpr double latestSample = 4.0e18;

// A status byte followed by data bytes of 7 bits. A damaged file can hand the reader a message
// whose "data" is another status byte (a note number of 0xBF, say), which nothing downstream
// expects; such a message is dropped.
bool isWellFormed (const juce::uint8* bytes, int numBytes) noexcept
{
    if (bytes[0] < 0x80)
        return false;
    for (int i = 1; i < numBytes; ++i)
        if (bytes[i] >= 0x80)
            return false;
    return true;
}

// MidiFile::convertTimestampTicksToSeconds walks the tempo map from its start again for every
// event, so a file of 20,000 tempo changes and 20,000 notes held the message thread for seconds
// and one of a few megabytes for hours. The same conversion in one pass over the tempo map: the
// tempo changes of every track in time order (at equal times the later track's, as the
// framework takes them, and the last of them wins) become segments with the seconds at their
// start, and each event finds its segment by a binary search.
void convertTicksToSeconds (juce::MidiFile& file)
{
    const int timeFormat = file.getTimeFormat();
    const auto forEachEvent = [&file] (auto&& convert)
    {
        for (int track = 0; track < file.getNumTracks(); ++track)
        {
            auto* sequence = file.getTrack (track);
            for (int i = 0; i < sequence->getNumEvents(); ++i)
            {
                auto& message = sequence->getEventPointer (i)->message;
                message.setTimeStamp (convert (message.getTimeStamp()));
            }
        }
    };

    if (timeFormat == 0)
        return;   // no ticks per quarter note: the framework leaves such times as they are
    if (timeFormat < 0)
    {
        // Frames per second and ticks per frame: no tempo map.
        const double ticksPerSecond = -(timeFormat >> 8) * (timeFormat & 0xff);
        forEachEvent ([ticksPerSecond] (double ticks) { return ticks / ticksPerSecond; });
        return;
    }

    struct Change
    {
        double tick, secondsPerTick;
    };
    const double tickLength = 1.0 / (timeFormat & 0x7fff);
    std::vector<Change> changes;
    for (int track = 0; track < file.getNumTracks(); ++track)
    {
        const auto* sequence = file.getTrack (track);
        for (int i = 0; i < sequence->getNumEvents(); ++i)
        {
            const auto& message = sequence->getEventPointer (i)->message;
            // A tempo event without its three bytes would be read past its end.
            if (message.isTempoMetaEvent() && message.getMetaEventLength() >= 3)
                changes.push_back ({ message.getTimeStamp(), tickLength * message.getTempoSecondsPerQuarterNote() });
        }
    }
    std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });

    // Segments from tick 0 at 120 BPM, each starting at a change, with the seconds at its start.
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    std::vector<Segment> segments { { 0.0, 0.0, 0.5 * tickLength } };
    for (const auto& change : changes)
    {
        auto& last = segments.back();
        if (change.tick <= last.tick)
            last.secondsPerTick = change.secondsPerTick;
        else
            segments.push_back ({ change.tick, last.seconds + (change.tick - last.tick) * last.secondsPerTick,
                                  change.secondsPerTick });
    }

    forEachEvent ([&segments] (double ticks)
    {
        auto after = std::upper_bound (segments.begin(), segments.end(), ticks,
                                       [] (double t, const Segment& segment) { return t < segment.tick; });
        const auto& segment = after == segments.begin() ? segments.front() : *(after - 1);
        return segment.seconds + (ticks - segment.tick) * segment.secondsPerTick;
    });
}

// The last whole tick at or before the end of sample lastSample (its start plus one sample) at a
// tempo of microsPerQuarter: floor ((lastSample + 1) * ticksPerQuarter * 1e6 / (microsPerQuarter
// * sampleRate)). A whole sample rate (every device's and every WAV's) is counted in whole
// numbers, as the quotient in doubles can round up onto the next tick where the exact one falls
// just short of it; a rate with a fraction takes the floor of that quotient.
double lastTickWithin (juce::int64 lastSample, juce::int64 microsPerQuarter, double sampleRate)
{
    if (lastSample < 0)
        return 0.0;
    if (sampleRate == std::floor (sampleRate) && sampleRate <= 1.0e15)
    {
        __extension__ using Wide = unsigned __int128;   // (2^63 samples) x (960 x 10^6) fits
        const Wide ticks = ((Wide) lastSample + 1) * (Wide) (RecordedMidi::ticksPerQuarter * 1000000LL)
                         / ((Wide) microsPerQuarter * (Wide) sampleRate);
        return (double) ticks;
    }
    return std::floor (((double) lastSample + 1.0) * RecordedMidi::ticksPerQuarter * 1.0e6
                       / ((double) microsPerQuarter * sampleRate));
}
} // namespace

void RecordedMidi::copyFrom (const RecordedMidi& other) noexcept
{
    const int n = other.size();
    std::copy (other.events.begin(), other.events.begin() + n, events.begin());
    std::fill (events.begin() + n, events.end(), Event {});
    overflow.store (other.overflowed());
    count.store (n, std::memory_order_release);
}

void RecordedMidi::append (juce::int64 time, const std::uint8_t* bytes, int numBytes, int part) noexcept
{
    const int n = count.load (std::memory_order_relaxed);
    if (n >= capacity)
    {
        overflow.exchange (true);
        return;
    }

    auto& e = events[(size_t) n];
    e.time = time;
    e.size = (std::uint8_t) juce::jlimit (0, 3, numBytes);
    for (int i = 0; i < 3; ++i)
        e.data[i] = i < e.size ? bytes[i] : 0;
    e.part = (std::uint8_t) (part == 0 ? 0 : 1);
    count.store (n + 1, std::memory_order_release);
}

void RecordedMidi::clear() noexcept
{
    count.store (0, std::memory_order_release);
    overflow.store (false);
}

void RecordedMidi::finish (juce::int64 endSample) noexcept
{
    // Which notes still sound, and the part of the event that started each, from a walk in
    // store order (the store is in time order except for closing events, which are note-offs).
    bool sounding[16][128] {};
    std::uint8_t partOf[16][128] {};

    const int n = size();
    for (int i = 0; i < n; ++i)
    {
        const auto& e = events[(size_t) i];
        if (e.size < 3)
            continue;
        const int status = e.data[0] & 0xF0;
        if (status != 0x80 && status != 0x90)
            continue;
        const int channel = e.data[0] & 0x0F;
        const int note = e.data[1] & 0x7F;
        sounding[channel][note] = status == 0x90 && e.data[2] > 0;
        partOf[channel][note] = e.part;
    }

    const juce::int64 t = endSample < 2 ? 0 : endSample - 1;
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (sounding[channel][note])
            {
                const std::uint8_t off[3] = { (std::uint8_t) (0x80 + channel), (std::uint8_t) note, 0 };
                append (t, off, 3, partOf[channel][note]);
            }

    for (int channel = 0; channel < 16; ++channel)
    {
        const std::uint8_t pedalUp[3] = { (std::uint8_t) (0xB0 + channel), 64, 0 };
        append (t, pedalUp, 3, 1);
    }
}

void RecordedMidi::cutAt (juce::int64 endSample) noexcept
{
    const int n = size();
    for (int i = 0; i < n; ++i)
        if (events[(size_t) i].time >= endSample)
            events[(size_t) i].size = 0;
    finish (endSample);
}

bool RecordedMidi::writeTo (juce::OutputStream& out, double sampleRate, double bpm) const
{
    // Ticks count in the tempo the file states (whole microseconds a quarter note, in three bytes:
    // a tempo below 3.6 BPM takes the slowest they hold), as every reader turns them back into
    // time with it: counted at 97 BPM itself they would drift 77 samples from the file's time
    // over an hour's take at 44.1 kHz.
    const auto microsPerQuarter = (juce::int64) std::llround (juce::jlimit (1.0, (double) 0xFFFFFF, 60000000.0 / bpm));
    const double ticksPerSample = ticksPerQuarter * 1.0e6 / ((double) microsPerQuarter * sampleRate);

    juce::MidiMessageSequence sequence;
    const std::uint8_t tempo[6] = { 0xFF, 0x51, 0x03, (std::uint8_t) (microsPerQuarter >> 16),
                                    (std::uint8_t) (microsPerQuarter >> 8), (std::uint8_t) microsPerQuarter };
    sequence.addEvent (juce::MidiMessage (tempo, 6, 0.0));

    // MidiFile::writeTo rounds each time to the nearest tick, which put the events that close a
    // take or a loop (at its last sample, finish()) up to half a tick after its audio. No event
    // goes past the last tick within the store's last sample, so those land on the tick at or
    // before the audio's end; every other event keeps its nearest tick. The bound is the end of
    // that sample rather than its start: audio that ends on a tick keeps its closing events on
    // it, a sample from where they stand, not a whole tick before.
    const int n = size();
    juce::int64 lastSample = -1;
    for (int i = 0; i < n; ++i)
        if (events[(size_t) i].size > 0)
            lastSample = std::max (lastSample, events[(size_t) i].time);
    const double lastTick = lastTickWithin (lastSample, microsPerQuarter, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const auto& e = events[(size_t) i];
        if (e.size == 0)
            continue;
        // addEvent inserts after every event of the same time, and sort() is stable: equal
        // times keep store order and the tempo event stays first.
        sequence.addEvent (juce::MidiMessage (e.data, (int) e.size, std::min ((double) e.time * ticksPerSample, lastTick)));
    }
    sequence.sort();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (sequence);
    return file.writeTo (out, 1);
}

juce::MemoryBlock RecordedMidi::fileBytes (double sampleRate, double bpm) const
{
    if (! (sampleRate > 0.0) || ! (bpm > 0.0) || ! std::isfinite (sampleRate) || ! std::isfinite (bpm))
        return {};
    juce::MemoryOutputStream bytes;
    if (! writeTo (bytes, sampleRate, bpm))
        return {};
    return bytes.getMemoryBlock();
}

bool RecordedMidi::write (const juce::File& file, double sampleRate, double bpm) const
{
    // The whole file is built in memory, then written beside the target and moved into place
    // only when every byte reached the disk, so a failed write keeps the previous file.
    const auto bytes = fileBytes (sampleRate, bpm);
    return ! bytes.isEmpty() && AtomicFile::replaceWithData (file, bytes.getData(), bytes.getSize());
}

bool RecordedMidi::read (const juce::File& file, double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    // Only a regular file of a bounded size is read: a FIFO would block, and a store holds
    // 32,768 events, which no file of that size comes near.
    juce::MemoryBlock content;
    if (RegularFile::read (file, maxFileBytes, content) != RegularFile::Problem::none)
        return false;
    juce::MemoryInputStream in (content, false);

    juce::MidiFile midiFile;
    if (! midiFile.readFrom (in, false))
        return false;
    convertTicksToSeconds (midiFile);

    // A frame-based time division with no ticks per frame gives times that are no numbers; such a
    // file cannot be placed on the timeline and is refused as a whole.
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* sequence = midiFile.getTrack (track);
        for (int i = 0; i < sequence->getNumEvents(); ++i)
        {
            const double sample = sequence->getEventPointer (i)->message.getTimeStamp() * sampleRate;
            if (! (sample >= 0.0 && sample < latestSample))
                return false;
        }
    }

    clear();
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* sequence = midiFile.getTrack (track);
        for (int i = 0; i < sequence->getNumEvents(); ++i)
        {
            const auto& message = sequence->getEventPointer (i)->message;
            const int numBytes = message.getRawDataSize();
            const auto* bytes = message.getRawData();
            if (numBytes < 1 || numBytes > 3 || bytes[0] == 0xF0 || bytes[0] == 0xFF || ! isWellFormed (bytes, numBytes))
                continue;
            const bool drumPart = bytes[0] >= 0x80 && bytes[0] < 0xF0 && (bytes[0] & 0x0F) == 9;
            const double time = message.getTimeStamp() * sampleRate;
            if (! (time >= 0.0 && time < 9.0e18))   // beyond any loop or take, and beyond int64
                continue;
            append (std::llround (time), bytes, numBytes, drumPart ? 0 : 1);
        }
    }
    return ! overflowed();
}
