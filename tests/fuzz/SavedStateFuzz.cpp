// The saved state block: the app's settings, patch files and loop sessions all restore through
// setStateInformation. A restored instrument keeps every parameter in range, plays finite audio
// and saves a block that restores again.

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

namespace
{
void checkParameters (MorvanelProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        FuzzSupport::check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "a restored parameter outside 0..1");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp (true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = FuzzSupport::processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));
    FuzzSupport::check (netAllowedMask.load() == 0, "a restored state switched a network service on");
    checkParameters (p);
    FuzzSupport::renderAndCheck (p);

    // What the restored instrument saves restores again.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    FuzzSupport::check (saved.getSize() > 8, "the restored instrument saved no state");
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (p);
    FuzzSupport::renderAndCheck (p);

    static int runs = 0;
    if (++runs % 16 == 0)
        FuzzSupport::pumpMessages();
    return 0;
}
