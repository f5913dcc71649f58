#pragma once

#include "params/FactoryPresets.h"

// The bank's builder, split by stretches of the bank order. Each part appends its entries in
// order; FactoryPresets.cpp calls the parts one after the other. Everything here runs only inside
// the first call of getFactoryPresets [any thread, allocates].
namespace FactoryBank
{
using Bank = std::vector<FactoryPreset>;

// Appends a template record with the given title and category and returns the appended element,
// whose differing fields the caller then overwrites.
inline FactoryPreset& append (Bank& bank, const char* name, const char* category)
{
    FactoryPreset entry;
    entry.name = name;
    entry.category = category;
    bank.push_back (entry);
    return bank.back();
}

// A fixed moment (UTC ms) and place; entries without one follow the present at the template place.
inline void setSky (FactoryPreset& e, juce::int64 utcMs, double latitude, double longitude, const char* place)
{
    e.skyTimeUtcMs = utcMs;
    e.latitude = latitude;
    e.longitude = longitude;
    e.place = place;
}

// A drum pattern always switches the sequencer on, with its tempo, root and swing.
inline void setPattern (FactoryPreset& e, const char* pattern, float bpm, float root, float swing)
{
    e.pattern = pattern;
    e.seqOn = 1;
    e.seqBpm = bpm;
    e.seqRoot = root;
    e.seqSwing = swing;
}

void addInstruments (Bank&);   // 0 .. 22: pads, keys, basses, drones, textures
void addDrumKits (Bank&);      // 23 .. 35
void addHistory (Bank&);       // 36 .. 70: omens, turning points, battles, cataclysms, revolutions, coronations, firsts
void addOrbits (Bank&);        // 71 .. 77
} // namespace FactoryBank
