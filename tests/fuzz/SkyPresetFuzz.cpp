// Sky preset files, read through the preset store as the world page loads them.

#include "sky/SkyPresetStore.h"
#include "tests/fuzz/AstroStateChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Each run overwrites this one file, so no presets pile up between inputs.
    const auto file = SkyPresetStore::presetDirectory().getChildFile ("fuzzed.vlqsky");
    FuzzSupport::check (file.replaceWithData (data, size), "the preset file could not be written");
    FuzzSupport::inputInPlace();

    AstroState state;
    // A marker set before loading: after a refusal it must still be here, which shows that load
    // did not write the name before it found the fault. An accepted file may replace it, so only
    // the refused branch looks at it.
    state.locationName = "untouched";
    const auto result = SkyPresetStore::load (file, state);
    if (result.wasOk())
        checkAstroState (state);
    else
    {
        FuzzSupport::check (state.locationName == "untouched", "a refused preset changed the state");
        FuzzSupport::check (result.getErrorMessage().isNotEmpty(), "a refused preset without a message");
    }
    return 0;
}
