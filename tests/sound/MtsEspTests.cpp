/*
 * Checks the retuning, in semitones from equal temperament, that an MTS client reports for a note,
 * and that a synthesizer voice follows it. MTS_RegisterClient gives a client that depends on what
 * the machine has installed, while createTableClient gives one whose 128 note frequencies the test
 * sets itself. Both kinds are read through the same MTS_ calls, where 0 stands for no retuning.
 */
#include "sound/MtsEspClient.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/sound/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Releases the client even when a failed ASSERT or a skip leaves the test early.
struct ClientDeleter
{
    void operator() (MTSClient* c) const { MTS_DeregisterClient (c); }
};
using ClientPtr = std::unique_ptr<MTSClient, ClientDeleter>;

// Since every note moves by the same interval, the expected retuning is `semitones` itself: note
// 69 with 0.5 gives 440 x 2^(0.5 / 12) = 452.89 Hz.
std::array<double, 128> shiftedTable (double semitones)
{
    std::array<double, 128> hz {};
    for (int n = 0; n < 128; ++n)
        hz[(size_t) n] = 440.0 * std::exp2 ((n - 69 + semitones) / 12.0);
    return hz;
}
} // namespace

TEST (Mts, WithoutTheMasterLibraryTheClientPlaysEqualTemperament)
{
    // An installed library could supply a master, and the expectations below hold only without
    // one.
    for (const char* path : MTSClient::libraryPaths)
        if (std::filesystem::exists (path))
            GTEST_SKIP() << "a tuning master library is installed at " << path;

    ClientPtr client (MTS_RegisterClient());
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (client->getBackend(), MTSClient::Backend::none);
    EXPECT_FALSE (MTS_HasMaster (client.get()));
    for (const int note : { 0, 60, 69, 127 })
        EXPECT_EQ (MTS_RetuningInSemitones (client.get(), note, -1), 0.0);

    EXPECT_FALSE (MTS_HasMaster (nullptr));
    EXPECT_EQ (MTS_RetuningInSemitones (nullptr, 69, -1), 0.0);
    MTS_DeregisterClient (nullptr);   // harmless
}

TEST (Mts, TheLibraryIsLookedForOnlyAtItsFixedSystemPaths)
{
    ASSERT_EQ (std::size (MTSClient::libraryPaths), 2u);
    EXPECT_STREQ (MTSClient::libraryPaths[0], "/Library/Application Support/MTS-ESP/libMTS.dylib");
    EXPECT_STREQ (MTSClient::libraryPaths[1], "/usr/local/lib/libMTS.so");
}

TEST (Mts, AVoiceTunedHalfASemitoneUpPlaysA4AtAbout452_9Hz)
{
    ClientPtr client (MTSClient::createTableClient());
    EXPECT_TRUE (MTS_HasMaster (client.get()));
    EXPECT_NEAR (MTS_RetuningInSemitones (client.get(), 69, -1), 0.0, 1.0e-12);   // starts in 12-TET

    client->setTableTuning (shiftedTable (0.5));
    {
        // Opened after the table is set, so that only the lookups are counted.
        AllocationCounter::Scope scope;
        for (int note = 0; note < 128; ++note)
            ASSERT_NEAR (MTS_RetuningInSemitones (client.get(), note, -1), 0.5, 1.0e-9) << note;
        EXPECT_EQ (scope.count(), 0);
    }

    // A voice of the synthesizer playing A4 through that client sounds at 440 x 2^(0.5 / 12)
    // = 452.89 Hz; with the master gone, the next A4 is 440 Hz again.
    SynthRig rig (48000.0, 512, client.get());
    rig.params = SynthRig::pureSine();
    rig.noteOn (0, 69);
    rig.noteOff (24000, 69);
    rig.renderUntil (24000);
    // Skips the first 2400 samples (50 ms) and measures 19200, ending at 21600, before the
    // note-off at 24000.
    EXPECT_NEAR (AudioMeasure::zeroCrossingFrequency (rig.recorded[0].data() + 2400, 19200, 48000.0), 452.89, 0.05);

    client->setTableMasterPresent (false);
    EXPECT_FALSE (MTS_HasMaster (client.get()));
    EXPECT_EQ (MTS_RetuningInSemitones (client.get(), 69, -1), 0.0);
    rig.noteOn (48000, 69);
    rig.renderUntil (72000);
    EXPECT_NEAR (AudioMeasure::zeroCrossingFrequency (rig.recorded[0].data() + 50400, 19200, 48000.0), 440.0, 0.05);
}

TEST (Mts, UnusableNotesAndTuningValuesGiveNoRetuning)
{
    ClientPtr client (MTSClient::createTableClient());
    // One semitone down, so a usable note reads -1 and can't be mistaken for the fallback of 0.
    auto table = shiftedTable (-1.0);
    table[60] = std::numeric_limits<double>::quiet_NaN();
    table[61] = 0.0;
    table[62] = -440.0;
    table[63] = std::numeric_limits<double>::infinity();
    client->setTableTuning (table);

    // The first four have unusable table entries; the rest lie outside 0 to 127.
    for (const int note : { 60, 61, 62, 63, -1, 128, 1000 })
        EXPECT_EQ (MTS_RetuningInSemitones (client.get(), note, -1), 0.0) << note;
    EXPECT_NEAR (MTS_RetuningInSemitones (client.get(), 64, -1), -1.0, 1.0e-9);
    EXPECT_NEAR (MTS_RetuningInSemitones (client.get(), 64, 3), -1.0, 1.0e-9);
}
