#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The fixed MIDI store of one loop layer or one performance take. The audio thread appends
// without allocating; the message thread closes it, writes it as a Standard MIDI File and reads
// such files back.
class RecordedMidi
{
public:
    static constexpr int capacity = 32768;
    static constexpr int ticksPerQuarter = 960;
    // What read() accepts. A full store is written in under 230 KB (7 bytes an event at most);
    // JUCE's parser allocates each event of a file, and 8 MB of events took it seconds.
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    struct Event
    {
        juce::int64 time = 0;              // samples from the loop's or the take's start
        std::uint8_t data[3] {};           // the message, status first
        std::uint8_t size = 0;             // bytes used in data, 1..3; 0 marks a deleted event
        std::uint8_t part = 1;             // 0 drum part (channel-10 channel messages), 1 all others
    };

    RecordedMidi() = default;

    // Copies events, count and overflow flag (the note editor works on a copy of a layer; a
    // running take's MIDI is written from a copy). other may be appended to meanwhile: the copy
    // holds its events below the count acquired here. [the thread that owns this store, while no
    // thread appends to it]
    void copyFrom (const RecordedMidi& other) noexcept;

    // Appends one event; a full store keeps what it has and raises the overflow flag instead.
    // The event is written before the count is released, so a reader that acquires the count
    // sees complete events. [audio thread; or message thread on a store no other thread sees]
    void append (juce::int64 time, const std::uint8_t* bytes, int numBytes, int part) noexcept;

    // Events stored so far (acquire). [any thread]
    int size() const noexcept { return count.load (std::memory_order_acquire); }
    // Event access below size(). [any thread for reading (the display reads a running capture);
    // writing only by the store's owner while no thread appends]
    const Event& operator[] (int index) const noexcept { return events[(size_t) index]; }
    Event& operator[] (int index) noexcept { return events[(size_t) index]; }

    // Empties the store and clears the overflow flag. [thread that owns the store]
    void clear() noexcept;

    bool overflowed() const noexcept { return overflow.load(); }

    // Closes every sounding note and the sustain pedal on all 16 channels at endSample - 1
    // (sample 0 for endSample < 2). [audio thread, or message thread on a store it owns]
    void finish (juce::int64 endSample) noexcept;

    // Deletes every event at or after endSample and closes, as finish() does, the notes still
    // sounding there: the store of a loop or a take that ends at endSample.
    // [the thread that owns this store, while no thread appends to it]
    void cutAt (juce::int64 endSample) noexcept;

    // Writes the store as a Standard MIDI File (format 1, one track, 960 ticks per quarter note,
    // tempo event at tick 0, running status). Each event stands on its nearest tick, but none
    // after the end of the store's last sample: a take's or a loop's MIDI never ends after its
    // audio. The file is written beside the target and moved into place, so a failed write keeps
    // the previous file. True when every step succeeded.
    // [message thread, may allocate]
    bool write (const juce::File& file, double sampleRate, double bpm) const;

    // The bytes write() puts in the file; empty when the rate or the tempo is no number above 0.
    // [message thread, may allocate]
    juce::MemoryBlock fileBytes (double sampleRate, double bpm) const;

    // Replaces the content with the channel messages of any Standard MIDI File, honouring its
    // tempo map; a malformed message (a data byte of 8 bits) is skipped. False, with the store
    // unchanged, when the file can't be opened or parsed, is not a regular file, is larger than
    // maxFileBytes or its times are no numbers (a frame-based division of zero ticks); false with
    // the first 32,768 events kept when more did not fit. [message thread, may allocate]
    bool read (const juce::File& file, double sampleRate);

private:
    std::array<Event, capacity> events {};
    std::atomic<int> count { 0 };
    std::atomic<bool> overflow { false };

    // Builds the file's bytes; false when a stream write failed.
    bool writeTo (juce::OutputStream& out, double sampleRate, double bpm) const;
};
