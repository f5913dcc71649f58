/*
 * Reports how far a note is tuned from equal temperament, reading frequencies from a run-time
 * library or a table of atomics. Registration tries each library path in turn and falls back to a
 * client whose queries return 0. A library client gets its function pointers before it is handed
 * out and keeps them unchanged until deletion, so queries read them without a lock.
 */
#include "sound/MtsEspClient.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace
{
double equalTemperedHz (int midiNote) noexcept
{
    return 440.0 * std::exp2 ((midiNote - 69) / 12.0);
}

// Semitones from equal temperament of a note tuned to `hz`; 0 for a value no master should send.
double retuningFromFrequency (int midiNote, double hz) noexcept
{
    // The logarithm below needs a finite, positive ratio, so a NaN, infinite, zero or negative
    // frequency counts as no retuning.
    if (! std::isfinite (hz) || hz <= 0.0)
        return 0.0;
    // Twelve semitones per doubling: note 69 at 880 Hz gives 12 log2(880 / 440) = 12.
    return 12.0 * std::log2 (hz / equalTemperedHz (midiNote));
}

template <typename Function>
Function lookUp (void* handle, const char* name) noexcept
{
    // dlsym yields an object pointer; copying its bytes avoids a cast to a function pointer, and a
    // symbol not found stays null for the caller to test.
    void* symbol = dlsym (handle, name);
    Function f = nullptr;
    static_assert (sizeof (f) == sizeof (symbol));
    std::memcpy (&f, &symbol, sizeof (f));
    return f;
}
} // namespace

MTSClient::~MTSClient()
{
    // Deregistering has to come before dlclose, because the function called lives in the library
    // being unloaded.
    if (libraryHandle != nullptr)
    {
        if (libraryDeregister != nullptr)
            libraryDeregister();
        dlclose (libraryHandle);
    }
}

MTSClient* MTSClient::createTableClient()
{
    auto* client = new MTSClient (Backend::table);
    for (int note = 0; note < 128; ++note)
        client->table[(size_t) note].store (equalTemperedHz (note), std::memory_order_relaxed);
    return client;
}

MTSClient* MTSClient::createLibraryClient()
{
    for (const char* path : libraryPaths)
    {
        // RTLD_NOW resolves the symbols at load, so an unresolved one fails here and not later
        // during a query.
        void* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            continue;

        const auto registerClient = lookUp<VoidFunction> (handle, "MTS_RegisterClient");
        const auto deregisterClient = lookUp<VoidFunction> (handle, "MTS_DeregisterClient");
        const auto hasMasterFunction = lookUp<BoolFunction> (handle, "MTS_HasMaster");
        const auto tuningTable = lookUp<TableFunction> (handle, "MTS_GetTuningTable");

        // Queries call these pointers without a null test, so a library lacking one of the four is
        // closed and the next path tried.
        if (registerClient == nullptr || deregisterClient == nullptr || hasMasterFunction == nullptr
            || tuningTable == nullptr)
        {
            dlclose (handle);
            continue;
        }

        auto* client = new MTSClient (Backend::library);
        client->libraryHandle = handle;
        client->libraryDeregister = deregisterClient;
        client->libraryHasMaster = hasMasterFunction;
        client->libraryTuningTable = tuningTable;
        registerClient();
        return client;
    }
    return nullptr;
}

void MTSClient::setTableTuning (const std::array<double, 128>& frequenciesHz) noexcept
{
    // Each entry is stored atomically but the table is not: a concurrent query may meet new values
    // for some notes and old ones for others.
    for (size_t i = 0; i < table.size(); ++i)
        table[i].store (frequenciesHz[i], std::memory_order_relaxed);
}

void MTSClient::setTableMasterPresent (bool present) noexcept
{
    tableMasterPresent.store (present, std::memory_order_relaxed);
}

bool MTSClient::hasMaster() const noexcept
{
    switch (backend)
    {
        case Backend::library: return libraryHasMaster();
        case Backend::table: return tableMasterPresent.load (std::memory_order_relaxed);
        case Backend::none: break;
    }
    return false;
}

double MTSClient::retuningInSemitones (int midiNote, int /*midiChannel*/) const noexcept
{
    // The range test protects the index below, and hasMaster is false for the none backend, so the
    // else branch runs only with a loaded library.
    if (midiNote < 0 || midiNote > 127 || ! hasMaster())
        return 0.0;

    double hz = 0.0;
    if (backend == Backend::table)
    {
        hz = table[(size_t) midiNote].load (std::memory_order_relaxed);
    }
    else
    {
        const double* tuning = libraryTuningTable();
        if (tuning == nullptr)
            return 0.0;
        hz = tuning[midiNote];
    }
    return retuningFromFrequency (midiNote, hz);
}

MTSClient* MTS_RegisterClient()
{
    if (auto* client = MTSClient::createLibraryClient())
        return client;
    return new MTSClient (MTSClient::Backend::none);
}

void MTS_DeregisterClient (MTSClient* client)
{
    delete client;
}

bool MTS_HasMaster (const MTSClient* client) noexcept
{
    return client != nullptr && client->hasMaster();
}

double MTS_RetuningInSemitones (const MTSClient* client, int midiNote, int midiChannel) noexcept
{
    return client != nullptr ? client->retuningInSemitones (midiNote, midiChannel) : 0.0;
}
