#include "tests/sky/AtlasTestImage.h"

#include "sky/PlaceLookup.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// Countries and regions by index, for readability of the places below.
enum Country : std::uint8_t { AU, DE, FR, GB, IN, US };
enum Region : std::uint16_t { none, bavaria, illinois, texas, washington, westernAustralia,
                              ileDeFrance, saxony, missouri, newYork, maharashtra, england };

// A small atlas in importance order in which every step of the search cascade has a place that
// only it can find.
const CityData::Atlas& syntheticAtlas()
{
    static const CityData::Atlas atlas = []
    {
        AtlasTestImage t;
        t.regions = { "", "Bavaria", "Illinois", "Texas", "Washington", "Western Australia",
                      "\xc3\x8ele-de-France", "Saxony", "Missouri", "New York", "Maharashtra",
                      "England" };
        t.countries = { { "AU", "Australia" }, { "DE", "Germany" }, { "FR", "France" },
                        { "GB", "United Kingdom" }, { "IN", "India" }, { "US", "United States" } };
        t.places = {
            { "Paris", "", FR, 48.86, 2.35, ileDeFrance, 0 },
            { "Mumbai", "", GB, 51.0, -1.0, england, 0 },            // an impostor: wrong country
            { "Mumbai", "", IN, 19.07, 72.88, maharashtra, 0 },
            { "Perth", "", AU, -31.95, 115.86, westernAustralia, 0 },
            { "M\xc3\xbcnchen", "Munchen", DE, 48.14, 11.58, bavaria, 0 },
            { "Springfield", "", US, 37.21, -93.29, missouri, 0 },
            { "St. Louis", "", US, 38.63, -90.2, missouri, 0 },
            { "Saxony", "", US, 40.0, -80.0, none, 0 },               // a town before the region's
            { "Leipzig", "", DE, 51.34, 12.37, saxony, 0 },
            { "Springfield", "", US, 39.8, -89.64, illinois, 0 },
            { "Paris", "", US, 33.66, -95.55, texas, 0 },
            { "Perth", "", US, 47.0, -122.0, washington, 0 },
            { "Bavaria", "", US, 38.0, -97.0, none, 0 },              // a town after the region's
            { "New York", "", US, 40.71, -74.01, newYork, 0 },
            { "Georgia", "", US, 33.0, -84.0, none, 0 },
            { "Texas", "", US, 31.0, -99.0, texas, 0 },
            { "\xc3\x8ele Saint Honorat", "", FR, 43.51, 7.05, none, 0 },
            { "Frankfurt County", "Frankfurt", DE, 50.1, 8.7, none, 1 },
        };
        return t.atlas();
    }();
    return atlas;
}

CityData::Atlas emptyAtlas() { return {}; }

struct Expect
{
    const char* query;
    bool found;
    double latitude;
    double longitude;
    const char* name;
};

void expectAnswers (const CityData::Atlas& atlas, std::initializer_list<Expect> cases)
{
    for (const auto& c : cases)
    {
        const auto r = PlaceLookup::search (utf8 (c.query), atlas);
        SCOPED_TRACE (c.query);
        EXPECT_EQ (r.found, c.found);
        EXPECT_NEAR (r.latitude, c.latitude, 1e-9);
        EXPECT_NEAR (r.longitude, c.longitude, 1e-9);
        EXPECT_EQ (r.name, utf8 (c.name));
    }
}
} // namespace

TEST (PlaceLookup, FoldedFormsShortenTheUsualWords)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Saint Louis", "st louis" },
        { "St. Louis", "st louis" },
        { "  st louis  ", "st louis" },
        { "Saint-Denis", "saint-denis" },
        { "Sainte Foy", "ste foy" },
        { "Mount Pleasant", "mt pleasant" },
        { "Fort Worth", "ft worth" },
        { "Port Said", "pt said" },
        { "Saint Saint Louis", "st saint louis" },   // replaced text is not revisited
        { "\xc3\x8eLE-DE-FRANCE", "\xc3\xaele-de-france" },
        { "...", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (PlaceLookup::folded (utf8 (in)), utf8 (out)) << in;
}

TEST (PlaceLookup, CaseFoldingOfNonAsciiNamesDoesNotDependOnTheProcessLocale)
{
    // The app runs in the "C" locale, where the C library maps no letter beyond ASCII.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    std::setlocale (LC_ALL, "C");
    const auto r = PlaceLookup::search (utf8 ("\xc3\x8eLE-DE-FRANCE"), syntheticAtlas());
    const auto munich = PlaceLookup::search (utf8 ("M\xc3\x9c" "NCHEN"), syntheticAtlas());
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_EQ (r.name, utf8 ("\xc3\x8ele-de-France, France"));
    EXPECT_EQ (munich.name, utf8 ("M\xc3\xbcnchen, Bavaria, Germany"));
}

TEST (PlaceLookup, TablesAnswerWithoutAnAtlas)
{
    const auto atlas = emptyAtlas();
    expectAnswers (atlas, {
        { "Georgia", true, 42.0, 43.5, "Georgia" },
        { "Georgia, US", true, 32.9, -83.6, "Georgia" },
        { "Georgia, usa", true, 32.9, -83.6, "Georgia" },
        { "Georgia, United", true, 32.9, -83.6, "Georgia" },
        { "Texas", true, 31.3, -99.3, "Texas" },
        { "Fr", true, 46.6, 2.3, "France" },
        { "uk", true, 54.0, -2.0, "UK" },
        { "  swit ", true, 46.8, 8.3, "Switzerland" },
        { "Wyom", true, 43.0, -107.5, "Wyoming" },
        { "Georgia, DE", false, 0, 0, "" },     // hints rule out the country table
        { "X", false, 0, 0, "" },
        { "", false, 0, 0, "" },
        { " , ,, ", false, 0, 0, "" },
        { "Paris", false, 0, 0, "" },
        { "Atlantis", false, 0, 0, "" },
    });
}

TEST (PlaceLookup, CascadeOrderOnASmallAtlas)
{
    expectAnswers (syntheticAtlas(), {
        // Aliases, then the hint IN as a country code: the British impostor is passed over.
        { "Bombay", true, 19.07, 72.88, "Mumbai, Maharashtra, India" },
        // Country and state tables come before any place of that name.
        { "Georgia", true, 42.0, 43.5, "Georgia" },
        { "Georgia, US", true, 32.9, -83.6, "Georgia" },
        { "Texas", true, 31.3, -99.3, "Texas" },
        // Name scan: exact, alternative name, folded.
        { "paris", true, 48.86, 2.35, "Paris, \xc3\x8ele-de-France, France" },
        { "munchen", true, 48.14, 11.58, "M\xc3\xbcnchen, Bavaria, Germany" },
        { "Saint Louis", true, 38.63, -90.2, "St. Louis, Missouri, United States" },
        { "st louis", true, 38.63, -90.2, "St. Louis, Missouri, United States" },
        // Hints: region abbreviations, country codes and aliases, long region prefixes.
        { "Paris, TX", true, 33.66, -95.55, "Paris, Texas, United States" },
        { "paris, usa", true, 33.66, -95.55, "Paris, Texas, United States" },
        { "Springfield, IL", true, 39.8, -89.64, "Springfield, Illinois, United States" },
        { "Springfield, Illi", true, 39.8, -89.64, "Springfield, Illinois, United States" },
        { "Perth, WA", true, -31.95, 115.86, "Perth, Western Australia, Australia" },
        { "Perth, WA, US", true, 47.0, -122.0, "Perth, Washington, United States" },
        { "Paris, Atlantis", false, 0, 0, "" },
        // Region bound: a town named like the region wins only when it comes first.
        { "Bavaria", true, 48.14, 11.58, "Bavaria, Germany" },
        { "Saxony", true, 40.0, -80.0, "Saxony, United States" },
        { "\xc3\xaele-de-france", true, 48.86, 2.35, "\xc3\x8ele-de-France, France" },
        // US regions never bound the scan: the town answers.
        { "New York", true, 40.71, -74.01, "New York, New York, United States" },
        // Prefix, then folded prefix (which the plain prefix misses because of the "."), then the
        // country table's prefixes, then the substring scan.
        { "Springf", true, 37.21, -93.29, "Springfield, Missouri, United States" },
        { "Saint Lo", true, 38.63, -90.2, "St. Louis, Missouri, United States" },
        { "Frankf", true, 50.1, 8.7, "Frankfurt County, Germany" },
        { "Fr", true, 46.6, 2.3, "France" },
        { "Germ", true, 51.1, 10.4, "Germany" },
        { "ingfield", true, 37.21, -93.29, "Springfield, Missouri, United States" },
        { "ingfield, IL", true, 39.8, -89.64, "Springfield, Illinois, United States" },
        { "\xc3\x9c" "NCHEN", true, 48.14, 11.58, "M\xc3\xbcnchen, Bavaria, Germany" },
        { "ing", false, 0, 0, "" },   // too short for the substring scan
    });
}

TEST (PlaceLookup, NamesBeginningWithNonAsciiLettersAreNeverMatchedLoosely)
{
    expectAnswers (syntheticAtlas(), {
        { "\xc3\xaele saint honorat", true, 43.51, 7.05, "\xc3\x8ele Saint Honorat, France" },
        { "\xc3\x8ele Saint", true, 43.51, 7.05, "\xc3\x8ele Saint Honorat, France" },
        { "saint honorat", true, 43.51, 7.05, "\xc3\x8ele Saint Honorat, France" },
        { "LE SAINT HON", true, 43.51, 7.05, "\xc3\x8ele Saint Honorat, France" },
        // Only the folded forms would equate "st" with "Saint" here.
        { "\xc3\xaele st honorat", false, 0, 0, "" },
    });
}

TEST (PlaceLookup, ShippedAtlasAnswers)
{
    const auto mumbai = PlaceLookup::search ("Bombay");
    ASSERT_TRUE (mumbai.found);
    EXPECT_TRUE (mumbai.name.startsWith ("Mumbai")) << mumbai.name;
    EXPECT_TRUE (mumbai.name.endsWith (", India")) << mumbai.name;
    EXPECT_NEAR (mumbai.latitude, 19.07, 0.3);
    EXPECT_NEAR (mumbai.longitude, 72.88, 0.3);

    const auto paris = PlaceLookup::search ("Paris, TX");
    EXPECT_EQ (paris.name, "Paris, Texas, United States");
    EXPECT_NEAR (paris.latitude, 33.66, 0.05);
    EXPECT_NEAR (paris.longitude, -95.56, 0.05);

    const auto springfield = PlaceLookup::search ("Springfield, IL");
    EXPECT_EQ (springfield.name, "Springfield, Illinois, United States");
    EXPECT_NEAR (springfield.latitude, 39.80, 0.05);
    EXPECT_NEAR (springfield.longitude, -89.64, 0.05);

    const auto saintLouis = PlaceLookup::search ("Saint Louis");
    const auto stLouis = PlaceLookup::search ("St. Louis");
    ASSERT_TRUE (saintLouis.found);
    EXPECT_EQ (saintLouis.name, stLouis.name);
    EXPECT_EQ (saintLouis.latitude, stLouis.latitude);
    EXPECT_EQ (saintLouis.longitude, stLouis.longitude);

    const auto region = PlaceLookup::search (utf8 ("\xc3\x8eLE-DE-FRANCE"));
    EXPECT_TRUE (region.name.startsWith (utf8 ("\xc3\x8ele-de-France"))) << region.name;

    EXPECT_EQ (PlaceLookup::search ("Georgia").name, "Georgia");
    EXPECT_FALSE (PlaceLookup::search ("Paris, Atlantis").found);
    EXPECT_FALSE (PlaceLookup::search ("Qxzvqxzv").found);
}

namespace
{
const CityData::Atlas& namingAtlas()
{
    static const CityData::Atlas atlas = []
    {
        AtlasTestImage t;
        t.regions = { "", "Regio", "Upland" };
        t.countries = { { "FJ", "Fiji" }, { "FR", "France" }, { "KE", "Kenya" } };
        t.places = {
            { "Bigtown", "", 1, 10.0, 10.0, 2, 0 },
            { "Hub", "", 2, 0.0, 50.0, 0, 0 },
            { "Smallton", "", 1, 10.0, 10.02, 2, 0 },
            { "Hamlet", "", 2, 0.5, 50.0, 0, 0 },
            { "Area", "", 1, -40.0, -40.0, 0, 1 },   // administrative areas never name a point
            { "Regio", "", 1, 30.0, 30.0, 1, 0 },
            { "Nowhere", "", 1, 40.0, 40.0, 0, 0 },
            { "Dateline", "", 0, -10.0, 179.9, 0, 0 },
        };
        return t.atlas();
    }();
    return atlas;
}
} // namespace

TEST (PlaceLookup, NamingBandsAndTheMostImportantPlaceWithinTheRadius)
{
    const std::tuple<double, double, const char*> cases[] = {
        { 10.0, 10.02, "Bigtown, Upland, France" },      // 2.2 km away, radius 3 km
        { 10.0, 10.03, "Smallton, Upland, France" },     // Bigtown 3.3 km away, outside 3 km
        { 30.0, 30.0, "Regio, France" },                 // region named like the town
        { 40.01, 40.0, "Nowhere, France" },              // no region
        { -10.0, -179.99, "Dateline, Fiji" },            // across the antimeridian
        { 0.3, 50.0, "near Hub, Kenya" },                // Hamlet nearest (22 km), Hub within 48 km
        { 0.0, 53.0, "0.0N 53.0E  (Kenya)" },            // 334 km from Hub
        { -40.0, -40.0, "open water  40.0S 40.0W" },     // only an administrative area there
        { 90.0, 0.0, "open water  90.0N 0.0E" },
    };
    for (const auto& [lat, lon, text] : cases)
        EXPECT_EQ (PlaceLookup::nameAt (lat, lon, namingAtlas()), text) << lat << ", " << lon;
}

TEST (PlaceLookup, EmptyAtlasNamesEveryPointByItsCoordinates)
{
    const auto atlas = emptyAtlas();
    EXPECT_EQ (PlaceLookup::nameAt (51.4779, -0.1, atlas), "51.5N 0.1W");
    EXPECT_EQ (PlaceLookup::nameAt (-33.86, 151.21, atlas), "33.9S 151.2E");
    EXPECT_EQ (PlaceLookup::nameAt (0.0, 179.99, atlas), "0.0N 180.0E");
}

TEST (PlaceLookup, ShippedAtlasNames)
{
    EXPECT_EQ (PlaceLookup::nameAt (48.8566, 2.3522), utf8 ("Paris, \xc3\x8ele-de-France, France"));

    // The default place: a London district within a few kilometres (which one depends on the
    // gazetteer's districts).
    const auto greenwich = PlaceLookup::nameAt (51.4779, 0.0);
    EXPECT_TRUE (greenwich.endsWith (", England, United Kingdom")) << greenwich;
    EXPECT_FALSE (greenwich.startsWith ("near")) << greenwich;

    const auto atlantic = PlaceLookup::nameAt (0.0, -30.0);
    EXPECT_TRUE (atlantic.startsWith ("0.0N 30.0W  (") && atlantic.endsWith (")")) << atlantic;
    EXPECT_EQ (PlaceLookup::nameAt (90.0, 0.0), "open water  90.0N 0.0E");
}
