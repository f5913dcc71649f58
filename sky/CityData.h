#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The built-in place atlas: every populated place and administrative area of the embedded
// gazetteer, in descending importance, unpacked once from the compressed resource
// VelquorinAtlas::places_bin. Read-only after construction; readers on any thread use it without
// a lock.
//
// Resource format: a zlib stream of one "ATL1" image (all integers little-endian, strings UTF-8
// ended by one zero byte):
//   "ATL1", uint32 regionCount, uint32 countryCount, uint32 cityCount,
//   regionCount region names (entry 0 empty), countryCount pairs (ISO code, English name),
//   cityCount place names, cityCount alternative names (empty when none),
//   then the columns: country uint8, latitude int16 (x100), longitude int16 (x100),
//   region uint16, kind uint8 (1 administrative area, 0 populated place).
class CityData
{
public:
    struct City
    {
        const char* name = "";
        const char* altName = nullptr;    // null when the place has no alternative name
        const char* country = "";         // ISO code, an entry of Atlas::countryCodes
        std::int16_t lat100 = 0;          // latitude x 100, north positive
        std::int16_t lon100 = 0;          // longitude x 100, east positive
        std::uint16_t region = 0;         // index into Atlas::regions (0: no region)
        std::uint8_t kind = 0;            // 1 administrative area, 0 populated place
    };

    // Every pointer points into `pool`, so an atlas may be moved but never copied.
    struct Atlas
    {
        Atlas() = default;
        Atlas (Atlas&&) noexcept = default;
        Atlas& operator= (Atlas&&) noexcept = default;
        Atlas (const Atlas&) = delete;
        Atlas& operator= (const Atlas&) = delete;

        std::vector<City> cities;
        std::vector<const char*> regions;
        std::vector<const char*> countryCodes;
        std::vector<const char*> countryNames;   // parallel to countryCodes
        std::vector<char> pool;

        bool empty() const noexcept { return cities.empty(); }

        // The index of a place's country in countryCodes (its `country` pointer's entry).
        // [any thread]
        std::size_t countryIndexOf (const City& city) const noexcept;
    };

    // The process-wide atlas. The first call on any thread unpacks the embedded resource;
    // concurrent first callers wait for it. [any thread; the first call allocates]
    static const Atlas& atlas();

    // Builds an atlas from a resource (a zlib stream of an "ATL1" image). A resource that does not
    // inflate completely, or whose image is damaged in any way, gives an empty atlas.
    // [any thread, allocates]
    static Atlas unpack (const void* resource, std::size_t size);

    // Builds an atlas from an already inflated "ATL1" image, with the same checks. [any thread,
    // allocates]
    static Atlas unpackImage (const void* image, std::size_t size);
};
