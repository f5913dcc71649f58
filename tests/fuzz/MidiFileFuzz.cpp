// MIDI files read into a recorded-MIDI store (loop-session layers and takes).

#include "processor/RecordedMidi.h"
#include "tests/fuzz/FuzzSupport.h"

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
    check (store->size() >= 0 && store->size() <= RecordedMidi::capacity, "event count outside the store");
    check (complete == ! store->overflowed() || store->size() == 0, "the result does not match the overflow flag");

    for (int i = 0; i < store->size(); ++i)
    {
        const auto& e = (*store)[i];
        check (e.size >= 1 && e.size <= 3, "an event of no or too many bytes");
        check (e.data[0] != 0xF0 && e.data[0] != 0xFF, "a system-exclusive or meta event was stored");
        check (e.part == 0 || e.part == 1, "an event of no part");
    }

    // What was read writes and reads back with the same number of events.
    if (complete)
    {
        const auto copy = file.getSiblingFile ("copy.mid");
        check (store->write (copy, 48000.0, 120.0), "a store read from a file could not be written");
        const int before = store->size();
        check (store->read (copy, 48000.0), "a file the store wrote could not be read back");
        check (store->size() == before, "writing and reading back changed the number of events");
    }
    return 0;
}
