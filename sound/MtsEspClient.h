#pragma once

#include <array>
#include <atomic>

// The MTS-ESP tuning client: the voices ask it once per control block how far a note is retuned
// from twelve-tone equal temperament. Three backends sit behind one record (no virtual calls):
//   - none:    no tuning master library; never a master, retuning 0;
//   - library: the master library, loaded at run time from its fixed system locations only;
//   - table:   a settable 128-entry frequency table that stands in for a master in tests.
// Queries are lock-free and allocation-free, so the audio thread may ask at any time.
class MTSClient
{
public:
    enum class Backend
    {
        none,
        library,
        table
    };

    // The only places the master library is loaded from. Never a path from the environment or
    // from saved data.
    static constexpr const char* libraryPaths[] {
        "/Library/Application Support/MTS-ESP/libMTS.dylib",
        "/usr/local/lib/libMTS.so",
    };

    MTSClient (const MTSClient&) = delete;
    MTSClient& operator= (const MTSClient&) = delete;
    ~MTSClient();   // [message thread] through MTS_DeregisterClient

    // [message thread, may allocate] A client over the test table: equal temperament, master
    // present. Free it with MTS_DeregisterClient like any other client.
    static MTSClient* createTableClient();

    // [any thread] Test backend only (ignored by the others): the tuning of every MIDI note in Hz,
    // and whether the stand-in master is connected.
    void setTableTuning (const std::array<double, 128>& frequenciesHz) noexcept;
    void setTableMasterPresent (bool present) noexcept;

    // [any thread]
    Backend getBackend() const noexcept { return backend; }
    bool hasMaster() const noexcept;

    // [audio thread] Semitones that the master moves the note (0..127) away from equal
    // temperament; 0 without a master, for a note outside 0..127 and for an unusable tuning value.
    // The channel is accepted for the call shape; only the master's single table is used.
    double retuningInSemitones (int midiNote, int midiChannel) const noexcept;

private:
    friend MTSClient* MTS_RegisterClient();

    explicit MTSClient (Backend b) noexcept : backend (b) {}
    static MTSClient* createLibraryClient();

    // What the layer needs of the master library: four entry points, looked up by name.
    using VoidFunction = void (*)();
    using BoolFunction = bool (*)();
    using TableFunction = const double* (*)();

    Backend backend;
    void* libraryHandle = nullptr;
    VoidFunction libraryDeregister = nullptr;
    BoolFunction libraryHasMaster = nullptr;
    TableFunction libraryTuningTable = nullptr;

    std::array<std::atomic<double>, 128> table {};
    std::atomic<bool> tableMasterPresent { true };
};

// [message thread, may allocate] Registers the instrument's tuning client: with the master
// library when it loads from its fixed locations, otherwise a client that plays equal
// temperament. Never returns null.
MTSClient* MTS_RegisterClient();

// [message thread] Deregisters the client from the master library (when loaded), unloads it and
// deletes the client. Accepts null.
void MTS_DeregisterClient (MTSClient* client);

// [any thread] True while a tuning master is connected. False for null.
bool MTS_HasMaster (const MTSClient* client) noexcept;

// [audio thread] The note's retuning in semitones; 0 for null or without a master.
double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int midiChannel) noexcept;
