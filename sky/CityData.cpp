/*
 * Turns a zlib-compressed resource into an in-memory table of regions, countries and cities. The
 * bytes are inflated into a temporary image, which is then checked as a whole before anything is
 * copied from it, so bad input gives an empty atlas and not a partly filled one. The strings move
 * into one pool, and the tables hold pointers into that pool, which must therefore stay unchanged
 * while they are in use. The shared atlas is unpacked once, on first use.
 */
#include "sky/CityData.h"

#include <VelquorinAtlas.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
// The shipped image inflates to about 5 MB; anything far beyond that is not an atlas.
constexpr std::uint64_t maxImageBytes = 256u * 1024u * 1024u;

// Little-endian whatever the host's byte order, and p needs no alignment: bytes 01 02 00 00 give
// 513. Each byte is widened first so that the shift by 24 stays unsigned.
std::uint32_t readU32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
         | ((std::uint32_t) p[3] << 24);
}

std::uint16_t readU16 (const unsigned char* p) noexcept
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

// Inflates a whole zlib stream. False when the stream is damaged or ends early.
bool inflateAll (const void* data, std::size_t size, std::vector<unsigned char>& out)
{
    out.clear();
    // avail_in is a uInt, so a larger size would be cut short by the cast below.
    if (data == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<uInt>::max())
        return false;

    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
    stream.avail_in = (uInt) size;

    std::size_t produced = 0;
    out.resize (std::max<std::size_t> (size * 2, 4096));
    int status = Z_OK;

    while (status == Z_OK)
    {
        if (produced == out.size())
        {
            // Leaving here keeps status at Z_OK, so a stream that has not ended by the size limit
            // is reported as a failure.
            if (out.size() >= maxImageBytes)
                break;
            out.resize (std::min<std::size_t> (out.size() * 2, maxImageBytes));
        }

        stream.next_out = out.data() + produced;
        stream.avail_out = (uInt) (out.size() - produced);
        status = inflate (&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;

        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;   // the input ended before the stream did
        if (status == Z_BUF_ERROR)
            status = Z_OK;   // only the output was full
    }

    inflateEnd (&stream);
    out.resize (produced);
    return status == Z_STREAM_END;
}
} // namespace

// A pointer taken from this atlas is found by binary search on addresses. A city whose code lies
// elsewhere is matched by text, and an unknown code gives the last country, or 0 when the table is
// empty.
std::size_t CityData::Atlas::countryIndexOf (const City& city) const noexcept
{
    // The codes lie in the pool in table order, so their addresses are sorted.
    const auto less = std::less<const char*>();
    const auto it = std::lower_bound (countryCodes.begin(), countryCodes.end(), city.country, less);
    if (it != countryCodes.end() && *it == city.country)
        return (std::size_t) (it - countryCodes.begin());

    for (std::size_t i = 0; i < countryCodes.size(); ++i)
        if (std::strcmp (countryCodes[i], city.country) == 0)
            return i;

    return countryCodes.empty() ? 0 : countryCodes.size() - 1;
}

const CityData::Atlas& CityData::atlas()
{
    // A function-local static: its initialisation is thread-safe and concurrent first callers
    // wait for the one that unpacks.
    static const Atlas instance = unpack (VelquorinAtlas::places_bin,
                                          (std::size_t) VelquorinAtlas::places_binSize);
    // An empty atlas from a failed unpack is kept as well; later calls do not try again.
    return instance;
}

CityData::Atlas CityData::unpack (const void* resource, std::size_t size)
{
    std::vector<unsigned char> image;
    if (! inflateAll (resource, size, image))
        return {};

    return unpackImage (image.data(), image.size());
}

CityData::Atlas CityData::unpackImage (const void* imageData, std::size_t imageSize)
{
    Atlas atlas;
    const auto* image = static_cast<const unsigned char*> (imageData);
    const std::uint64_t size = imageSize;

    if (image == nullptr || size < 16 || std::memcmp (image, "ATL1", 4) != 0)
        return atlas;

    const std::uint64_t regionCount = readU32 (image + 4);
    const std::uint64_t countryCount = readU32 (image + 8);
    const std::uint64_t cityCount = readU32 (image + 12);

    // Places need a country and a region to clamp their indices to.
    if (cityCount > 0 && (regionCount == 0 || countryCount == 0))
        return atlas;

    // Walk every string to its zero byte; each takes at least one byte, so the walk is bounded
    // by the image whatever the counts say.
    const std::uint64_t stringCount = regionCount + 2 * countryCount + 2 * cityCount;
    std::uint64_t pos = 16;
    for (std::uint64_t i = 0; i < stringCount; ++i)
    {
        if (pos >= size)
            return atlas;
        const auto* end = static_cast<const unsigned char*> (
            std::memchr (image + pos, 0, (std::size_t) (size - pos)));
        if (end == nullptr)
            return atlas;
        pos = (std::uint64_t) (end - image) + 1;
    }

    const std::uint64_t stringsEnd = pos;
    // Each city takes 8 bytes of columns: country 1, latitude 2, longitude 2, region 2, kind 1.
    if (size - stringsEnd < 8 * cityCount)
        return atlas;

    atlas.pool.assign (image + 16, image + stringsEnd);
    const char* cursor = atlas.pool.data();
    // Does no bounds check: the calls below must add up to stringCount and follow the image's
    // order, which is regions, code and name pairs, all city names, then all alternative names.
    const auto next = [&cursor]
    {
        const char* s = cursor;
        cursor += std::strlen (s) + 1;
        return s;
    };

    atlas.regions.reserve ((std::size_t) regionCount);
    for (std::uint64_t i = 0; i < regionCount; ++i)
        atlas.regions.push_back (next());

    atlas.countryCodes.reserve ((std::size_t) countryCount);
    atlas.countryNames.reserve ((std::size_t) countryCount);
    for (std::uint64_t i = 0; i < countryCount; ++i)
    {
        atlas.countryCodes.push_back (next());
        atlas.countryNames.push_back (next());
    }

    atlas.cities.resize ((std::size_t) cityCount);
    for (auto& city : atlas.cities)
        city.name = next();
    for (auto& city : atlas.cities)
    {
        const char* alt = next();
        city.altName = *alt != 0 ? alt : nullptr;
    }

    const auto n = (std::size_t) cityCount;
    // The columns lie one after another: with 3 cities they start at offsets 0, 3, 9, 15 and 21
    // and end at 24.
    const unsigned char* countryColumn = image + stringsEnd;
    const unsigned char* latColumn = countryColumn + n;
    const unsigned char* lonColumn = latColumn + 2 * n;
    const unsigned char* regionColumn = lonColumn + 2 * n;
    const unsigned char* kindColumn = regionColumn + 2 * n;
    // With no countries this wraps around, but then there are no cities either and the loop does
    // not run.
    const auto lastCountry = (std::size_t) countryCount - 1;
    const auto lastRegion = (std::uint16_t) std::min<std::uint64_t> (regionCount - 1, 0xffff);

    for (std::size_t i = 0; i < n; ++i)
    {
        auto& city = atlas.cities[i];
        city.country = atlas.countryCodes[std::min<std::size_t> (countryColumn[i], lastCountry)];
        // The cast restores the sign: bytes 38 FF read as 65336 and become -200.
        city.lat100 = (std::int16_t) readU16 (latColumn + 2 * i);
        city.lon100 = (std::int16_t) readU16 (lonColumn + 2 * i);
        city.region = std::min (readU16 (regionColumn + 2 * i), lastRegion);
        city.kind = kindColumn[i];
    }

    return atlas;
}
