/*
 * Builds the factory bank on first use by letting four helpers append their entries in turn, then
 * shares it.
 */
#include "params/FactoryPresets.h"

#include "params/FactoryBankBuilder.h"

namespace
{
std::vector<FactoryPreset> build()
{
    FactoryBank::Bank bank;
    bank.reserve (78);
    FactoryBank::addInstruments (bank);
    FactoryBank::addDrumKits (bank);
    FactoryBank::addHistory (bank);
    FactoryBank::addOrbits (bank);
    // Debug builds stop here if the helpers' total changes.
    jassert (bank.size() == 78);
    return bank;
}
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = build();
    return bank;
}
