#include "tests/common/FileSizeLimit.h"
#include "tests/common/TestEnvironment.h"

#include "looper/RecordedMidi.h"


namespace
{
void add (RecordedMidi& store, juce::int64 time, std::initializer_list<int> bytes, int part = 1)
{
    std::uint8_t data[3] {};
    int n = 0;
    for (int b : bytes)
        data[n++] = (std::uint8_t) b;
    store.append (time, data, n, part);
}

std::vector<std::uint8_t> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

// "MThd", 6, format 1, one track, 960 ticks per quarter note.
const std::vector<std::uint8_t> header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0 };

std::vector<std::uint8_t> fileWithTrack (const std::vector<std::uint8_t>& track)
{
    auto out = header;
    const auto n = (std::uint32_t) track.size();
    for (auto b : { 'M', 'T', 'r', 'k' })
        out.push_back ((std::uint8_t) b);
    for (int shift : { 24, 16, 8, 0 })
        out.push_back ((std::uint8_t) (n >> shift));
    out.insert (out.end(), track.begin(), track.end());
    return out;
}
} // namespace

TEST (RecordedMidiTest, FinishClosesSoundingNotesAndPedalsAtTheLastSample)
{
    struct Case
    {
        juce::int64 end;
        juce::int64 closeAt;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 1 }, Case { 96000, 95999 } })
    {
        auto store = std::make_unique<RecordedMidi>();
        add (*store, 0, { 0x92, 60, 100 });        // channel 3, still sounding
        add (*store, 0, { 0x99, 36, 90 }, 0);      // a drum note, part 0, still sounding
        add (*store, 0, { 0x90, 64, 100 });
        add (*store, 0, { 0x90, 64, 0 });          // velocity 0 ends it: no note-off added
        store->finish (c.end);

        ASSERT_EQ (store->size(), 4 + 2 + 16) << c.end;
        // Note-offs in ascending channel order, each with the part of the note it ends.
        const auto& synthOff = (*store)[4];
        const auto& drumOff = (*store)[5];
        EXPECT_EQ (std::vector<int> (synthOff.data, synthOff.data + 3), (std::vector<int> { 0x82, 60, 0 }));
        EXPECT_EQ (synthOff.part, 1);
        EXPECT_EQ (synthOff.time, c.closeAt);
        EXPECT_EQ (std::vector<int> (drumOff.data, drumOff.data + 3), (std::vector<int> { 0x89, 36, 0 }));
        EXPECT_EQ (drumOff.part, 0);
        EXPECT_EQ (drumOff.time, c.closeAt);
        for (int ch = 0; ch < 16; ++ch)
        {
            const auto& pedal = (*store)[6 + ch];
            EXPECT_EQ (pedal.data[0], 0xB0 + ch);
            EXPECT_EQ (pedal.data[1], 64);
            EXPECT_EQ (pedal.data[2], 0);
            EXPECT_EQ (pedal.time, c.closeAt);
        }
    }
}

TEST (RecordedMidiTest, AFullStoreKeepsItsEventsAndRaisesOverflow)
{
    auto store = std::make_unique<RecordedMidi>();
    for (int i = 0; i < RecordedMidi::capacity; ++i)
        add (*store, i, { 0x90, 60, 1 });
    EXPECT_FALSE (store->overflowed());
    add (*store, 1 << 20, { 0x80, 60, 0 });
    store->finish (1 << 21);
    EXPECT_EQ (store->size(), RecordedMidi::capacity);
    EXPECT_TRUE (store->overflowed());
    EXPECT_EQ ((*store)[RecordedMidi::capacity - 1].time, RecordedMidi::capacity - 1);
}

class RecordedMidiFileTest : public TempHomeTest
{
protected:
    juce::File file() const { return documents().getChildFile ("take.mid"); }
};

TEST_F (RecordedMidiFileTest, WritesTempoTicksAndRunningStatusExactly)
{
    // An empty store: the header and one track with the tempo event (500,000 us per quarter
    // at 120 BPM = 07 A1 20) and the end of the track.
    auto store = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (store->write (file(), 48000.0, 120.0));
    EXPECT_EQ (bytesOf (file()), fileWithTrack ({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0 }));

    // Sample 24,000 at 48 kHz and 120 BPM is half a second, one quarter note: tick 960, written
    // as the variable-length delta 87 40. The second note-on repeats the status byte, so it is
    // written without it. A deleted event (size 0) is skipped.
    add (*store, 24000, { 0x90, 60, 0 });
    add (*store, 0, { 0x90, 60, 100 });          // appended out of time order: the writer sorts
    add (*store, 12000, { 0x90, 62, 100 });
    (*store)[2].size = 0;
    ASSERT_TRUE (store->write (file(), 48000.0, 120.0));
    EXPECT_EQ (bytesOf (file()), fileWithTrack ({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,
                                                  0, 0x90, 60, 100,
                                                  0x87, 0x40, 60, 0,
                                                  0, 0xFF, 0x2F, 0 }));
}

TEST_F (RecordedMidiFileTest, ReadGivesBackWhatWriteStored)
{
    auto store = std::make_unique<RecordedMidi>();
    add (*store, 0, { 0x90, 60, 100 });
    add (*store, 1001, { 0x99, 36, 127 }, 0);
    add (*store, 4801, { 0x89, 36, 0 }, 0);
    add (*store, 7000, { 0xB9, 7, 90 }, 0);
    add (*store, 20000, { 0xE0, 0, 64 });
    add (*store, 47999, { 0x80, 60, 0 });
    ASSERT_TRUE (store->write (file(), 44100.0, 97.0));

    auto back = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (back->read (file(), 44100.0));
    // Times are stored in whole ticks: within half a tick (60 / 97 / 960 s) plus rounding.
    const double halfTick = 0.5 * 60.0 / 97.0 / 960.0 * 44100.0 + 1.0;
    ASSERT_EQ (back->size(), store->size());   // the tempo and end-of-track events are left out
    for (int i = 0; i < back->size(); ++i)
    {
        const auto& a = (*store)[i];
        const auto& b = (*back)[i];
        EXPECT_NEAR ((double) b.time, (double) a.time, halfTick) << i;
        EXPECT_EQ (b.size, a.size);
        EXPECT_EQ (std::vector<int> (b.data, b.data + b.size), std::vector<int> (a.data, a.data + a.size));
        EXPECT_EQ (b.part, (b.data[0] & 0x0F) == 9 ? 0 : 1) << i;   // channel 10 is the drum part
    }
}

// The events that close a take or a loop stand on its last sample; the file puts them on the
// last tick at or before the end of its audio, never on a later one, and every other event on its
// nearest tick. The ticks count in the tempo the file states (97 BPM is 618,557 us a quarter).
TEST_F (RecordedMidiFileTest, TheEventsThatCloseAStoreNeverLandAfterItsAudio)
{
    struct Case
    {
        double rate, bpm;
        juce::int64 end;      // the audio's frames; closed at end - 1
        juce::int64 closingTick;   // floor (end * 960e6 / (us a quarter * rate))
    };
    const Case cases[] {
        { 48000.0, 120.0, 10240, 409 },             // the nearest tick, 410, is 10 samples after the end
        { 48000.0, 100.0, 115200, 3840 },           // a bar that ends on a tick: the closing events keep it
        { 44100.0, 97.0, 158760000, 5587197 },      // an hour: ticks at 97 BPM itself end 77 samples after
        { 47999.5, 120.0, 10240, 409 },             // a rate with a fraction
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM, " + juce::String (c.end) + " frames");
        auto store = std::make_unique<RecordedMidi>();
        add (*store, 0, { 0x90, 60, 100 });      // held to the end
        add (*store, 1013, { 0x90, 64, 100 });   // tick 40.52 at 48 kHz and 120 BPM: on tick 41
        add (*store, 2000, { 0x80, 64, 0 });
        store->finish (c.end);
        ASSERT_TRUE (store->write (file(), c.rate, c.bpm));

        juce::MidiFile written;
        juce::FileInputStream in (file());
        ASSERT_TRUE (written.readFrom (in, false));   // times left in ticks
        const auto* track = written.getTrack (0);
        ASSERT_NE (track, nullptr);
        std::vector<juce::int64> ticks;
        for (int i = 0; i < track->getNumEvents(); ++i)
            if (! track->getEventPointer (i)->message.isMetaEvent())
                ticks.push_back ((juce::int64) track->getEventPointer (i)->message.getTimeStamp());
        ASSERT_EQ (ticks.size(), 3u + 1 + 16);   // the notes, the held note's note-off, 16 pedal releases
        const double ticksPerSample = 960.0 * 1.0e6 / (std::round (60.0e6 / c.bpm) * c.rate);
        std::vector<juce::int64> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back (std::llround ((double) (*store)[i].time * ticksPerSample));
        expected.resize (ticks.size(), c.closingTick);
        EXPECT_EQ (ticks, expected);

        auto back = std::make_unique<RecordedMidi>();
        ASSERT_TRUE (back->read (file(), c.rate));
        EXPECT_LE ((*back)[back->size() - 1].time, c.end) << "the MIDI ends after the audio";
    }
}

TEST_F (RecordedMidiFileTest, ReadHonoursATempoChangeAndRefusesMalformedFiles)
{
    // A hand-made file, division 480: tempo 120 at tick 0, a note at tick 480 (0.5 s), tempo 60
    // at tick 480, a note-off at tick 960 (0.5 s + 1 s).
    const auto bytes = [] {
        auto h = header;
        h[12] = 0x01;
        h[13] = 0xE0;
        const std::vector<std::uint8_t> track { 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,
                                                0x83, 0x60, 0x90, 64, 90,
                                                0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,
                                                0x83, 0x60, 64, 0,
                                                0, 0xFF, 0x2F, 0 };
        auto out = fileWithTrack (track);
        std::copy (h.begin(), h.end(), out.begin());
        return out;
    }();
    ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size()));

    auto store = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (store->read (file(), 48000.0));
    ASSERT_EQ (store->size(), 2);
    EXPECT_EQ ((*store)[0].time, 24000);
    EXPECT_EQ ((*store)[1].time, 72000);

    // Missing or malformed: false, and the store keeps what it had.
    const char junk[] = "MThd, but not really a MIDI file";
    const auto bad = documents().getChildFile ("bad.mid");
    bad.replaceWithData (junk, sizeof (junk));
    EXPECT_FALSE (store->read (bad, 48000.0));
    EXPECT_FALSE (store->read (documents().getChildFile ("missing.mid"), 48000.0));

    // A folder, or a file larger than any store could come from, is not read at all.
    const auto folder = documents().getChildFile ("folder.mid");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (store->read (folder, 48000.0));
    const auto huge = documents().getChildFile ("huge.mid");
    {
        auto padded = bytes;
        padded.resize ((size_t) RecordedMidi::maxFileBytes + 1, 0);
        ASSERT_TRUE (huge.replaceWithData (padded.data(), padded.size()));
    }
    EXPECT_FALSE (store->read (huge, 48000.0));
    EXPECT_EQ (store->size(), 2);

    // A frame-based time division with no ticks per frame (25 fps, 0) leaves every time a
    // non-number: refused whole.
    auto zeroDivision = fileWithTrack ({ 0, 0x90, 64, 90, 0x10, 64, 0, 0, 0xFF, 0x2F, 0 });
    zeroDivision[12] = 0xE7;
    zeroDivision[13] = 0;
    bad.replaceWithData (zeroDivision.data(), zeroDivision.size());
    EXPECT_FALSE (store->read (bad, 48000.0));
    EXPECT_EQ (store->size(), 2);

    // A message whose data byte has its top bit set (a damaged file) is skipped; the rest is read.
    const auto eightBit = fileWithTrack ({ 0, 0x90, 0xBF, 90, 0x10, 0x80, 64, 0, 0, 0xFF, 0x2F, 0 });
    bad.replaceWithData (eightBit.data(), eightBit.size());
    ASSERT_TRUE (store->read (bad, 48000.0));
    ASSERT_EQ (store->size(), 1);
    EXPECT_EQ (std::vector<int> ((*store)[0].data, (*store)[0].data + 3), (std::vector<int> { 0x80, 64, 0 }));
}

TEST_F (RecordedMidiFileTest, AFailedWriteKeepsThePreviousFile)
{
    auto small = std::make_unique<RecordedMidi>();
    add (*small, 0, { 0x90, 60, 100 });
    ASSERT_TRUE (small->write (file(), 48000.0, 120.0));
    const auto before = bytesOf (file());

    auto large = std::make_unique<RecordedMidi>();
    for (int i = 0; i < 1000; ++i)
        add (*large, i * 100, { 0x90 + (i % 2), 60, 100 });

    // Limit the size of any file this process writes, so the new file fails part-way through.
    bool written = true;
    {
        FileSizeLimit limit (256);
        ASSERT_TRUE (limit.isActive());
        written = large->write (file(), 48000.0, 120.0);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (file()), before);
    EXPECT_EQ (documents().getNumberOfChildFiles (juce::File::findFiles), 1);   // no temporary left
}

// The tempo map is applied in one pass, at the times the framework's own conversion gives: tempo
// changes in two tracks, several at one tick (the later track's last one wins), notes on and
// between them; and a frame-based division, which has no tempo map.
TEST_F (RecordedMidiFileTest, ATempoMapGivesTheFrameworksTimes)
{
    for (const bool frames : { false, true })
    {
        SCOPED_TRACE (frames ? "25 frames of 40 ticks" : "480 ticks per quarter note");
        juce::Random random (3);
        juce::MidiMessageSequence tracks[2];
        for (int i = 0; i < 300; ++i)
        {
            const double tick = 10.0 * random.nextInt (400);   // many events share a tick
            auto& track = tracks[random.nextInt (2)];
            if (random.nextInt (3) == 0)
                track.addEvent (juce::MidiMessage::tempoMetaEvent (200000 + random.nextInt (1000000)), tick);
            else if (random.nextInt (10) == 0)
                track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), tick);
            else
                track.addEvent (juce::MidiMessage::noteOn (1, 60 + random.nextInt (12), (juce::uint8) 90), tick);
        }
        juce::MidiFile written;
        if (frames)
            written.setSmpteTimeFormat (25, 40);
        else
            written.setTicksPerQuarterNote (480);
        for (auto& track : tracks)
        {
            track.sort();
            written.addTrack (track);
        }
        {
            file().deleteFile();
            juce::FileOutputStream out (file());
            ASSERT_TRUE (written.writeTo (out, 1));
        }

        juce::MidiFile reference;
        {
            juce::FileInputStream in (file());
            ASSERT_TRUE (reference.readFrom (in, false));
        }
        reference.convertTimestampTicksToSeconds();
        std::vector<double> expected;
        for (int t = 0; t < reference.getNumTracks(); ++t)
            for (const auto* event : *reference.getTrack (t))
                if (event->message.isNoteOn())
                    expected.push_back (event->message.getTimeStamp() * 48000.0);

        auto store = std::make_unique<RecordedMidi>();
        ASSERT_TRUE (store->read (file(), 48000.0));
        ASSERT_EQ ((size_t) store->size(), expected.size());
        for (int i = 0; i < store->size(); ++i)
            EXPECT_NEAR ((double) (*store)[i].time, expected[(size_t) i], 0.5) << i;
    }
}

// A crafted layer of 40,000 tempo changes and 20,000 notes (280 KB) took the framework's
// conversion over half a minute; read in one pass it takes milliseconds. One of 8 MB (a million
// tempo changes) took JUCE's parser alone a second: it is refused before it is parsed. The bound
// only catches a return of the quadratic walk.
TEST_F (RecordedMidiFileTest, ALongTempoMapIsReadOrRefusedAtOnce)
{
    const auto tempoMap = [] (int changes)
    {
        std::vector<std::uint8_t> track;
        for (int i = 0; i < changes; ++i)
        {
            const int micros = 400000 + (i % 7) * 25000;
            for (const int b : { 1, 0xFF, 0x51, 3, micros >> 16, (micros >> 8) & 0xFF, micros & 0xFF })
                track.push_back ((std::uint8_t) b);
            if (i % 2 == 0 && i < 40000)
                for (const int b : { 0, i % 4 == 0 ? 0x90 : 0x80, 60, 90 })
                    track.push_back ((std::uint8_t) b);
        }
        for (const int b : { 0, 0xFF, 0x2F, 0 })
            track.push_back ((std::uint8_t) b);
        return fileWithTrack (track);
    };

    for (const int changes : { 40000, 1100000 })
    {
        SCOPED_TRACE (changes);
        const auto bytes = tempoMap (changes);
        ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size()));

        auto store = std::make_unique<RecordedMidi>();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool read = store->read (file(), 48000.0);
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (took, 5000.0);
        RecordProperty ("read_ms_" + std::to_string (changes), juce::String (took, 1).toStdString());
        if (bytes.size() > (size_t) RecordedMidi::maxFileBytes)
        {
            EXPECT_FALSE (read);
            continue;
        }
        EXPECT_TRUE (read);
        ASSERT_EQ (store->size(), 20000);
        EXPECT_LT ((*store)[0].time, (*store)[19999].time);
    }
}
