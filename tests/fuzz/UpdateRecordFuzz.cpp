// The update check: both the release record and the bare version are answered with the input.

#include "feeds/UpdateCheck.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    FuzzSupport::allowServices (1 << 7);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;
    FuzzSupport::setAnswer (data, size);
    updateState().store (0);
    check (runUpdateCheck(), "the update check stopped without being asked to");

    const int state = updateState().load();
    check (state == 1 || state == 2, "the update check finished without an outcome");

    UpdateInfo info;
    {
        const juce::SpinLock::ScopedLockType lock (updateInfoLock);
        info = updateInfo();
    }
    // Only an accepted address ever reaches the browser.
    check (acceptedUpdateUrl (info.url) == info.url || info.url.isEmpty(), "the record holds an address that is not accepted");
    check (state == 1 || info.version.containsChar ('.'), "a newer release without a version");
    return 0;
}
