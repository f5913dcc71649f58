/*
 * Unpacks small hand-built atlas images, intact and damaged, and checks that the result is either
 * complete or entirely empty. Images from AtlasTestImage reach CityData as raw bytes through
 * unpackImage or as a zlib stream through unpack. Two further tests use the shared instance from
 * CityData::atlas() to check the rules its data follows and that threads asking for it together
 * get the same object.
 */
#include "tests/sky/AtlasTestImage.h"

#include "sky/CityData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
AtlasTestImage smallImage()
{
    AtlasTestImage t;
    t.regions = { "", "Bavaria", "\xc3\x8ele-de-France" };
    t.countries = { { "DE", "Germany" }, { "FR", "France" }, { "ZW", "Zimbabwe" } };
    // Between them the three places cover a missing and a present second name, an empty region,
    // negative coordinates and both kinds. The numbers are country, latitude, longitude, region
    // and kind.
    t.places = {
        { "Paris", "", 1, 48.86, 2.35, 2, 0 },
        { "M\xc3\xbcnchen", "Munchen", 0, 48.14, 11.58, 1, 0 },
        { "Landkreis Nowhere", "Nowhere", 2, -17.83, -31.05, 0, 1 },
    };
    return t;
}

// Looks at each table, so an atlas left half filled after a failed read does not pass as empty.
void expectEmpty (const CityData::Atlas& atlas)
{
    EXPECT_TRUE (atlas.cities.empty());
    EXPECT_TRUE (atlas.regions.empty());
    EXPECT_TRUE (atlas.countryCodes.empty());
    EXPECT_TRUE (atlas.countryNames.empty());
    EXPECT_TRUE (atlas.pool.empty());
}
} // namespace

TEST (Atlas, UnpacksEveryColumnOfAValidImage)
{
    const auto packed = AtlasTestImage::compress (smallImage().image());
    const auto atlas = CityData::unpack (packed.data(), packed.size());

    ASSERT_EQ (atlas.cities.size(), 3u);
    ASSERT_EQ (atlas.regions.size(), 3u);
    ASSERT_EQ (atlas.countryCodes.size(), 3u);
    EXPECT_STREQ (atlas.regions[0], "");
    EXPECT_STREQ (atlas.regions[2], "\xc3\x8ele-de-France");
    EXPECT_STREQ (atlas.countryNames[1], "France");

    const auto& paris = atlas.cities[0];
    EXPECT_STREQ (paris.name, "Paris");
    // An empty second name in the image becomes a null pointer, not an empty string.
    EXPECT_EQ (paris.altName, nullptr);
    EXPECT_STREQ (paris.country, "FR");
    EXPECT_EQ (paris.country, atlas.countryCodes[1]);   // points at the table entry itself
    EXPECT_EQ (paris.lat100, 4886);
    EXPECT_EQ (paris.lon100, 235);
    EXPECT_EQ (paris.region, 2);
    EXPECT_EQ (paris.kind, 0);

    EXPECT_STREQ (atlas.cities[1].altName, "Munchen");
    const auto& area = atlas.cities[2];
    EXPECT_EQ (area.kind, 1);
    EXPECT_EQ (area.lat100, -1783);
    EXPECT_EQ (area.lon100, -3105);
    EXPECT_STREQ (atlas.regions[area.region], "");

    // Every string lives in the pool.
    const auto inPool = [&] (const char* s)
    { return s >= atlas.pool.data() && s < atlas.pool.data() + atlas.pool.size(); };
    for (const auto& city : atlas.cities)
        EXPECT_TRUE (inPool (city.name) && inPool (city.country));
    // Entry 2 is "ZW", the country index this place was given in smallImage.
    EXPECT_EQ (atlas.countryIndexOf (area), 2u);
}

TEST (Atlas, SixteenByteImageWithNoCountsIsAnEmptyAtlas)
{
    const std::vector<std::uint8_t> image { 'A', 'T', 'L', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    expectEmpty (CityData::unpackImage (image.data(), image.size()));
    const auto packed = AtlasTestImage::compress (image);
    expectEmpty (CityData::unpack (packed.data(), packed.size()));
}

TEST (Atlas, DamagedImagesGiveAnEmptyAtlas)
{
    const auto good = smallImage().image();
    // The numeric columns take 8 bytes for each of the 3 places, so the strings end 24 bytes
    // before the end of the image.
    const auto stringsEnd = good.size() - 8 * 3;

    auto badMagic = good;
    badMagic[3] = '2';

    // The last string without its zero byte, and nothing after it.
    std::vector<std::uint8_t> noFinalZero (good.begin(), good.begin() + (long) stringsEnd - 1);

    // Only the kind of the last place is missing, the smallest possible shortfall.
    std::vector<std::uint8_t> shortColumns (good.begin(), good.end() - 1);
    // One byte short of the 16-byte header of magic and three counts.
    std::vector<std::uint8_t> shortHeader (good.begin(), good.begin() + 15);

    auto hugeCount = good;
    // Bytes 12 to 15 hold the place count, which becomes 4294967295. It has to be checked against
    // the bytes present before it is used as a size.
    hugeCount[12] = hugeCount[13] = hugeCount[14] = hugeCount[15] = 0xff;

    // Each index is 0, yet with an empty table there is no last entry to clamp to, so the image
    // counts as damaged.
    auto t = smallImage();
    t.countries.clear();
    for (auto& p : t.places)
        p.country = 0;
    const auto noCountries = t.image();

    // Starts afresh so that the countries are back and only the regions are missing.
    t = smallImage();
    t.regions.clear();
    for (auto& p : t.places)
        p.region = 0;
    const auto noRegions = t.image();

    const std::vector<const std::vector<std::uint8_t>*> damaged { &badMagic, &noFinalZero,
        &shortColumns, &shortHeader, &hugeCount,
        &noCountries, &noRegions };
    for (const auto* image : damaged)
    {
        // Each image goes in raw and then inside an intact zlib stream, so the second rejection
        // has to come from the image and not from decompression.
        expectEmpty (CityData::unpackImage (image->data(), image->size()));
        const auto packed = AtlasTestImage::compress (*image);
        expectEmpty (CityData::unpack (packed.data(), packed.size()));
    }

    // A resource that is not a complete zlib stream.
    auto packed = AtlasTestImage::compress (good);
    // A zlib stream ends in a 4-byte checksum, so cutting 5 bytes also reaches into the compressed
    // data.
    expectEmpty (CityData::unpack (packed.data(), packed.size() - 5));
    expectEmpty (CityData::unpack (good.data(), good.size()));
    expectEmpty (CityData::unpack (nullptr, 0));

    // Bytes after the kind column are ignored.
    auto trailing = good;
    trailing.insert (trailing.end(), { 1, 2, 3 });
    EXPECT_EQ (CityData::unpackImage (trailing.data(), trailing.size()).cities.size(), 3u);
}

TEST (Atlas, IndicesBeyondTheTablesAreClampedToTheLastEntry)
{
    auto t = smallImage();
    // Both exceed their three-entry tables, so each must land on index 2, and the place is kept
    // instead of the whole atlas being rejected.
    t.places[0].country = 255;
    t.places[0].region = 999;
    const auto atlas = t.atlas();
    ASSERT_EQ (atlas.cities.size(), 3u);
    EXPECT_STREQ (atlas.cities[0].country, "ZW");
    EXPECT_EQ (atlas.cities[0].region, 2);
}

TEST (Atlas, ShippedAtlasFollowsTheFormatRules)
{
    const auto& atlas = CityData::atlas();
    ASSERT_GT (atlas.cities.size(), 200000u);
    ASSERT_FALSE (atlas.countryCodes.empty());
    EXPECT_STREQ (atlas.countryCodes.front(), "AD");
    EXPECT_STREQ (atlas.countryNames.front(), "Andorra");
    EXPECT_STREQ (atlas.countryCodes.back(), "ZW");
    EXPECT_STREQ (atlas.countryNames.back(), "Zimbabwe");

    ASSERT_GT (atlas.regions.size(), 1000u);
    EXPECT_STREQ (atlas.regions[0], "");
    // Starts at 2 because entry 0 is the empty name. Strictly ascending byte order also rules out
    // duplicates.
    for (std::size_t i = 2; i < atlas.regions.size(); ++i)
        ASSERT_LT (std::strcmp (atlas.regions[i - 1], atlas.regions[i]), 0) << atlas.regions[i];

    std::size_t areas = 0;
    for (const auto& city : atlas.cities)
    {
        ASSERT_LT (city.region, atlas.regions.size());
        ASSERT_LE (city.kind, 1);
        ASSERT_TRUE (city.altName == nullptr || *city.altName != 0);
        // Adding the kind counts the areas, which works because the assertion above limits it to 0
        // or 1.
        areas += city.kind;
    }
    EXPECT_GT (areas, 10000u);

    // The most important places come first: the largest cities of the world open the atlas.
    bool shanghaiEarly = false;
    for (std::size_t i = 0; i < 5; ++i)
        shanghaiEarly = shanghaiEarly || std::strcmp (atlas.cities[i].name, "Shanghai") == 0;
    EXPECT_TRUE (shanghaiEarly);
}

TEST (Atlas, ConcurrentFirstCallersShareOneInstance)
{
    // Sized before the threads start and never resized; each thread writes only its own slot, so
    // no lock is needed.
    std::vector<const CityData::Atlas*> seen (4, nullptr);
    std::vector<std::thread> threads;
    // i is captured by value, since the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &CityData::atlas(); });
    // The slots may be read only after each thread has finished.
    for (auto& thread : threads)
        thread.join();
    // Compares addresses, so an equal copy of the atlas would fail.
    for (const auto* atlas : seen)
        EXPECT_EQ (atlas, &CityData::atlas());
}
