#pragma once

#include "sky/CityData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Place search and place naming over the built-in atlas (CityData) and five fixed tables.
// A class of static functions over constant data: nothing changes after start, so every function
// may be called on any thread. The overloads that take an atlas run the same rules against that
// atlas instead of the embedded one.
class PlaceLookup
{
public:
    struct Result
    {
        bool found = false;
        double latitude = 0.0;    // degrees, north positive
        double longitude = 0.0;   // degrees, east positive
        juce::String name;        // display name; empty when not found
    };

    // A centroid: latitude and longitude stored in hundredths of a degree.
    struct Region
    {
        const char* name;
        std::int16_t lat100;
        std::int16_t lon100;
    };

    // One comma-separated segment of a query after the place token.
    struct Hint
    {
        juce::String text;               // the segment with every "." removed
        juce::StringArray regionNames;   // full region names its abbreviation stands for
        juce::String countryCode;        // ISO code of a country alias, or empty
    };

    struct Alias
    {
        const char* from;
        const char* to;
    };

    static const std::array<Alias, 20> placeAliases;     // whole query -> replacement query
    static const std::array<Alias, 73> regionAbbrevs;    // abbreviation -> full region name
    static const std::array<Alias, 20> countryAliases;   // alias -> ISO code
    static const std::array<Region, 132> countries;      // country centroids
    static const std::array<Region, 50> usStates;        // US state centroids

    // What the user typed -> a place, or not found. Never fails. [any thread; the first call may
    // unpack the atlas]
    static Result search (const juce::String& query);
    static Result search (const juce::String& query, const CityData::Atlas& atlas);

    // The normal form used for loose comparisons: lower case, no ".", trimmed, and "saint",
    // "sainte", "mount", "fort", "port" as whole words shortened to "st", "ste", "mt", "ft",
    // "pt". [any thread]
    static juce::String folded (const juce::String& s);

    // A short human name for a point on Earth; never empty. [any thread; the first call may
    // unpack the atlas]
    static juce::String nameAt (double latitude, double longitude);
    static juce::String nameAt (double latitude, double longitude, const CityData::Atlas& atlas);
};
