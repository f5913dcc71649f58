#include "params/ParamIDs.h"

namespace ParamIDs
{
juce::String oscID (int oscIndex, const char* name)
{
    // One character, so any index gives some string; only 0 and 1 name real parameters.
    const auto digit = static_cast<juce::juce_wchar> ('1' + oscIndex);
    return juce::String ("osc") + juce::String::charToString (digit) + "_" + name;
}

juce::String mtxID (int slot, const char* name)
{
    return "mtx" + juce::String (slot + 1) + "_" + name;
}

juce::String orbitLevelID (int body)
{
    return "orbit_lvl" + juce::String (body);
}
} // namespace ParamIDs
