/*
 * Serialises lists of regions, countries and places into the byte layout that
 * CityData::unpackImage reads: magic, three counts, zero-terminated strings, then one column per
 * numeric field. atlas() sends that image straight through unpackImage, while compress() wraps
 * bytes for CityData::unpack. Nothing is validated, so tests can also write indices that point
 * outside the tables.
 */
#pragma once

// Builds small "ATL1" images in memory for the atlas and place-search tests.

#include "sky/CityData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

struct AtlasTestImage
{
    struct Place
    {
        std::string name;
        std::string altName;
        std::uint8_t country = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        std::uint16_t region = 0;
        std::uint8_t kind = 0;
    };

    // Entry 0 is the empty name, so a place with the default region 0 has no region.
    std::vector<std::string> regions { "" };
    std::vector<std::pair<std::string, std::string>> countries;
    std::vector<Place> places;

    std::vector<std::uint8_t> image() const
    {
        std::vector<std::uint8_t> out { 'A', 'T', 'L', '1' };
        // Low byte first: a count of 3 is written as 03 00 00 00.
        const auto u32 = [&out] (std::size_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back ((std::uint8_t) (v >> (8 * i)));
        };
        // Negative values come out in two's complement: -1783 gives 09 F9.
        const auto u16 = [&out] (int v)
        {
            out.push_back ((std::uint8_t) (v & 0xff));
            out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
        };
        const auto str = [&out] (const std::string& s)
        {
            out.insert (out.end(), s.begin(), s.end());
            out.push_back (0);
        };

        u32 (regions.size());
        u32 (countries.size());
        u32 (places.size());
        for (const auto& r : regions)
            str (r);
        for (const auto& [code, name] : countries)
        {
            str (code);
            str (name);
        }
        for (const auto& p : places)
            str (p.name);
        for (const auto& p : places)
            str (p.altName);
        // From here each place takes 8 bytes in total, spread over five columns: 1 + 2 + 2 + 2 +
        // 1.
        for (const auto& p : places)
            out.push_back (p.country);
        // Hundredths of a degree, rounded because a product just below 4886 would otherwise be cut
        // to 4885.
        for (const auto& p : places)
            u16 ((int) std::lround (p.latitude * 100.0));
        for (const auto& p : places)
            u16 ((int) std::lround (p.longitude * 100.0));
        for (const auto& p : places)
            u16 (p.region);
        for (const auto& p : places)
            out.push_back (p.kind);
        return out;
    }

    CityData::Atlas atlas() const
    {
        const auto bytes = image();
        return CityData::unpackImage (bytes.data(), bytes.size());
    }

    // A zlib stream of the given bytes, as the embedded resource is stored.
    static std::vector<std::uint8_t> compress (const std::vector<std::uint8_t>& bytes)
    {
        juce::MemoryOutputStream sink;
        {
            // The inner scope matters: destroying the compressor writes the end of the stream, so
            // sink is complete only after it.
            juce::GZIPCompressorOutputStream zip (sink, 9);
            zip.write (bytes.data(), bytes.size());
        }
        const auto* data = static_cast<const std::uint8_t*> (sink.getData());
        return { data, data + sink.getDataSize() };
    }
};
