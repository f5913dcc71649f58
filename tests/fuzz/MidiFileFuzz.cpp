// MIDI files read into a recorded-MIDI store (loop-session layers and takes).

#include "looper/RecordedMidi.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;
    static auto store = std::make_unique<RecordedMidi>();
    store->clear();

    const auto file = FuzzSupport::writeScratch (data, size, ".mid");
    const bool complete = store->read (file, 48000.0);
    constexpr double ticksPerSample = 120.0 / 60.0 * RecordedMidi::ticksPerQuarter / 48000.0;
    constexpr double maxTicks = 268435455.0;
    juce::int64 latest = 0;
    check (store->size() >= 0 && store->size() <= RecordedMidi::capacity, "event count outside the store");
    check (complete == ! store->overflowed() || store->size() == 0, "the result does not match the overflow flag");

    for (int i = 0; i < store->size(); ++i)
    {
        const auto& e = (*store)[i];
        check (e.size >= 1 && e.size <= 3, "an event of no or too many bytes");
        check (e.data[0] != 0xF0 && e.data[0] != 0xFF, "a system-exclusive or meta event was stored");
        check (e.part == 0 || e.part == 1, "an event of no part");
        for (int b = 1; b < e.size; ++b)
            check (e.data[b] < 0x80, "a data byte of 8 bits was stored");
        latest = std::max (latest, e.time);
    }

    // What was read writes and reads back with the same number of events, when every time fits
    // the file format's largest delta (2^28 - 1 ticks, 38 hours at 120 BPM): a file may hold
    // days of silence, a take does not.
    if (complete && latest < maxTicks / ticksPerSample)
    {
        const auto copy = file.getSiblingFile ("copy.mid");
        check (store->write (copy, 48000.0, 120.0), "a store read from a file could not be written");
        const int before = store->size();
        check (store->read (copy, 48000.0), "a file the store wrote could not be read back");
        check (store->size() == before, "writing and reading back changed the number of events");
    }
    return 0;
}
