/*
 * Checks how rain map tiles, a sun photo and an earthquake feed are fetched, decoded and turned
 * into numbers. Small builders make PNG, JPEG and GeoJSON answers in memory, and a fake HTTP
 * server hands them to the fetch functions under test. The tests of sampling, parsing, rumble and
 * new quakes skip the server and pass hand-built data straight in. The fetch tests share
 * process-wide state, the service bases and netAllowedMask, which the fixture sets before and puts
 * back after each test. The last test feeds randomly damaged images and JSON to the decoders and
 * checks sizes and ranges.
 */
#include "tests/common/FakeHttpServer.h"

#include "feeds/LiveImagery.h"
#include "feeds/NetFetch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr const char* quakePath = "/earthquakes/feed/v1.0/summary/2.5_day.geojson";
constexpr const char* sunPath = "/assets/img/latest/latest_512_0304.jpg";
const std::string tileDir =
    "/wmts/epsg3857/best/IMERG_Precipitation_Rate/default/default/GoogleMapsCompatible_Level6/1/";

// Row comes before column in the address: tilePath (1, 0) ends in "/1/1/0.png", the lower left
// tile.
std::string tilePath (int row, int column)
{
    return tileDir + std::to_string (row) + "/" + std::to_string (column) + ".png";
}

juce::Image filled (int width, int height, juce::Colour colour)
{
    // The image is cleared on creation because fillAll draws nothing for a fully transparent
    // colour, which the rain sampling test passes.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (colour);
    return image;
}

std::string encoded (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.toString().isEmpty() ? std::string() : std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

std::string png (const juce::Image& image) { return encoded (image, juce::PNGImageFormat()); }
std::string jpeg (const juce::Image& image) { return encoded (image, juce::JPEGImageFormat()); }

FakeHttpServer::Response image (std::string bytes, const char* type = "image/png")
{
    return { 200, std::move (bytes), type };
}

// The texts go into the JSON without added quotes, so a test can pass null, a quoted string or a
// number too large for a double. Only mag and time may be left empty; lon and lat are written in
// any case.
struct FeedQuake
{
    juce::String lon, lat, mag, time;   // JSON texts; an empty text leaves the key out
};

std::string geoJson (const std::vector<FeedQuake>& quakes)
{
    juce::StringArray features;
    for (const auto& q : quakes)
    {
        juce::StringArray properties;
        if (q.mag.isNotEmpty())
            properties.add ("\"mag\":" + q.mag);
        if (q.time.isNotEmpty())
            properties.add ("\"time\":" + q.time);
        features.add ("{\"type\":\"Feature\",\"properties\":{" + properties.joinIntoString (",")
                      + "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + q.lon + "," + q.lat + ",10]}}");
    }
    return ("{\"type\":\"FeatureCollection\",\"features\":[" + features.joinIntoString (",") + "]}").toStdString();
}

// The longitude on the equator that lies the given great-circle distance east of (0, 0).
double lonAtKm (double km) { return juce::radiansToDegrees (km / LiveImagery::earthRadiusKm); }
} // namespace

// Points services 2 (quakes), 3 (sun) and 4 (rain) at one fake server. Each test gets its own
// server, but the bases and the mask outlive it, so without the reset in TearDown a later test
// could call a server that is gone.
class LiveImageryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int bit : { 2, 3, 4 })
            ASSERT_TRUE (NetFetch::setServiceBase (bit, server.base()));
        netAllowedMask = 255;
    }

    void TearDown() override
    {
        NetFetch::resetServiceBases();
        netAllowedMask = 255;
    }

    FakeHttpServer server;
};

TEST_F (LiveImageryTest, RainTilesAreRequestedInOrderAndComposedIntoTheMercatorFrame)
{
    server.set (tilePath (0, 0), image (png (filled (256, 256, juce::Colours::red))));
    server.set (tilePath (1, 0), image (png (filled (256, 256, juce::Colours::lime))));
    server.set (tilePath (0, 1), image (png (filled (256, 256, juce::Colours::blue))));
    server.set (tilePath (1, 1), image (png (filled (256, 256, juce::Colours::white))));

    const auto map = LiveImagery::fetchRainMap (1234);

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[0].path, tilePath (0, 0));
    EXPECT_EQ (log[1].path, tilePath (1, 0));
    EXPECT_EQ (log[2].path, tilePath (0, 1));
    EXPECT_EQ (log[3].path, tilePath (1, 1));

    ASSERT_TRUE (map.valid);
    ASSERT_EQ (map.frames.size(), 1u);
    ASSERT_EQ (map.frameTimesMs, std::vector<juce::int64> { 1234 });
    EXPECT_DOUBLE_EQ (map.mercatorMin, -juce::MathConstants<double>::pi);
    EXPECT_DOUBLE_EQ (map.mercatorMax, juce::MathConstants<double>::pi);
    const auto& frame = map.frames[0];
    // Two tiles of 256 pixels each way make 512, so the seams lie at 256 and the samples at 10 and
    // 300 fall on either side of them.
    ASSERT_EQ (frame.getWidth(), 512);
    ASSERT_EQ (frame.getHeight(), 512);
    EXPECT_EQ (frame.getPixelAt (10, 10), juce::Colours::red);          // row 0, column 0
    EXPECT_EQ (frame.getPixelAt (10, 300), juce::Colours::lime);        // row 1, column 0
    EXPECT_EQ (frame.getPixelAt (300, 10), juce::Colours::blue);        // row 0, column 1
    EXPECT_EQ (frame.getPixelAt (300, 300), juce::Colours::white);      // row 1, column 1
}

TEST_F (LiveImageryTest, OnlyTilesOfTheRightSizeThatDecodeAreDrawn)
{
    server.set (tilePath (0, 0), image (png (filled (128, 128, juce::Colours::red))));   // wrong size
    server.set (tilePath (0, 1), image ("\x89PNG\r\n\x1a\n not really a png"));           // broken
    server.set (tilePath (1, 1), image (png (filled (256, 256, juce::Colours::red))));   // row 1, column 0 missing

    const auto map = LiveImagery::fetchRainMap (1);
    ASSERT_TRUE (map.valid);
    const auto& frame = map.frames.back();
    // Alpha 0 shows that a refused tile leaves no trace, not even a black square, which the
    // sampler would count as rain (opaque black gives 0.49).
    EXPECT_EQ (frame.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (frame.getPixelAt (300, 10).getAlpha(), 0);
    EXPECT_EQ (frame.getPixelAt (300, 300), juce::Colours::red);

    // South-east of (0, 0) lies in the decoded quarter; north-west is transparent.
    EXPECT_FLOAT_EQ (LiveImagery::sampleRainAt (map, -40.0, 90.0), 1.0f);
    EXPECT_FLOAT_EQ (LiveImagery::sampleRainAt (map, 40.0, -90.0), 0.0f);
    EXPECT_FLOAT_EQ (LiveImagery::sampleRainAt (map, 40.0, 90.0), 0.0f);

    // No tile at all: no new map. (The server stands for the rain service alone here, so that
    // the request is classified as rain.)
    NetFetch::resetServiceBases();
    ASSERT_TRUE (NetFetch::setServiceBase (4, server.base()));
    netAllowedMask = 255 & ~(1 << 4);
    server.clearLog();
    EXPECT_FALSE (LiveImagery::fetchRainMap (2).valid);
    EXPECT_TRUE (server.requests().empty());
}

// Each case paints one pixel on an otherwise transparent frame, so any reading above zero must
// come from it. The expected value is (brightness * 0.65 + 0.35) * alpha * 1.4, capped at 1. The
// pixel two columns right and two rows up counts too, although it lies 2.8 pixels away in a
// straight line.
TEST (LiveImageryRain, SamplesTheBrightestPixelAroundThePlace)
{
    const double pi = juce::MathConstants<double>::pi;
    // Works out the frame row independently of the sampler, for 512 rows spanning -pi to pi with
    // north at the top. Latitude 0 gives y = 0 and row 256; latitude 85 gives y = 3.131 and 512 *
    // 0.0103 / 6.283 = 0.84, cut to row 0.
    const auto rowOf = [pi] (double latitude)
    {
        const double y = std::log (std::tan (pi / 4 + juce::degreesToRadians (latitude) / 2));
        return (int) (512 * (pi - y) / (2 * pi));
    };

    struct Case { juce::Colour pixel; int x, y; double latitude, longitude; float expected; };
    const Case cases[] = {
        // opaque red: (1 * 0.65 + 0.35) * 1 * 1.4, clamped
        { juce::Colours::red, 256, rowOf (0), 0.0, 0.0, 1.0f },
        // opaque black: 0.35 * 1.4
        { juce::Colours::black, 256, rowOf (0), 0.0, 0.0, 0.49f },
        // half-transparent red: 128/255 * 1.4
        { juce::Colours::red.withAlpha ((juce::uint8) 128), 256, rowOf (0), 0.0, 0.0, 0.7027f },
        // two pixels away still counts; three do not
        { juce::Colours::black, 258, rowOf (0) - 2, 0.0, 0.0, 0.49f },
        { juce::Colours::black, 259, rowOf (0), 0.0, 0.0, 0.0f },
        // latitude 89 samples as 85; longitude 180 is the last column
        { juce::Colours::black, 511, rowOf (85), 89.0, 180.0, 0.49f },
        { juce::Colours::black, 511, rowOf (85), 85.0, 179.9, 0.49f },
        // a place that is not a number
        { juce::Colours::black, 256, rowOf (0), std::nan (""), 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        LiveImagery::CloudData map;
        map.valid = true;
        map.frames.push_back (filled (512, 512, juce::Colours::transparentBlack));
        map.frames.back().setPixelAt (c.x, c.y, c.pixel);
        EXPECT_NEAR (LiveImagery::sampleRainAt (map, c.latitude, c.longitude), c.expected, 0.005)
            << c.x << "," << c.y << " at " << c.latitude << "," << c.longitude;
    }

    EXPECT_EQ (LiveImagery::sampleRainAt (LiveImagery::CloudData {}, 0.0, 0.0), 0.0f);
}

TEST_F (LiveImageryTest, SunPhotoIsUsedOnlyAt512By512)
{
    const auto photo = filled (512, 512, juce::Colour (200, 120, 40));
    server.set (sunPath, image (jpeg (photo), "image/jpeg"));
    const auto sun = LiveImagery::fetchSunImage();
    ASSERT_TRUE (sun.isValid());
    EXPECT_EQ (sun.getWidth(), 512);
    EXPECT_EQ (sun.getHeight(), 512);
    const auto centre = sun.getPixelAt (256, 256);
    EXPECT_NEAR (centre.getRed(), 200, 4);
    EXPECT_NEAR (centre.getGreen(), 120, 4);
    EXPECT_NEAR (centre.getBlue(), 40, 4);

    const auto good = jpeg (photo);
    // The position in this list matters: the check below accepts the entry at index 4, the PNG,
    // and no other. An entry added before it shifts that number.
    const std::string wrongAnswers[] = {
        jpeg (filled (256, 256, juce::Colours::orange)),       // wrong size
        jpeg (filled (4096, 512, juce::Colours::orange)),      // wrong size, larger
        good.substr (0, good.size() / 3),                      // cut short
        good.substr (0, 200) + std::string (4000, '\xff'),     // header then garbage
        png (photo),                                           // right size: a PNG is fine too
        "not an image",
    };
    for (size_t i = 0; i < std::size (wrongAnswers); ++i)
    {
        server.set (sunPath, image (wrongAnswers[i], "image/jpeg"));
        const auto decoded = LiveImagery::fetchSunImage();
        EXPECT_EQ (decoded.isValid(), i == 4) << i;
        if (decoded.isValid())
        {
            EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (512, 512));
        }
    }

    // The three services share one base until here, and an address alone cannot tell them apart.
    // After the reset just service 3 points at the server, so clearing bit 3 is sure to hit the
    // sun request.
    NetFetch::resetServiceBases();
    ASSERT_TRUE (NetFetch::setServiceBase (3, server.base()));
    netAllowedMask = 255 & ~(1 << 3);
    server.clearLog();
    EXPECT_FALSE (LiveImagery::fetchSunImage().isValid());
    EXPECT_TRUE (server.requests().empty());
}

// The feed rises from magnitude 2.50 to 6.20, so the largest sixty must be picked and put in
// falling order, not merely taken from the front. The fifteen smallest, i = 0 to 14, drop out,
// which leaves i = 15 with 2.5 + 0.75 = 3.25 as the last.
TEST_F (LiveImageryTest, QuakeFeedKeepsTheSixtyLargestAndSumsAll)
{
    std::vector<FeedQuake> feed;
    double energy = 0.0;
    for (int i = 0; i < 75; ++i)
    {
        const double mag = 2.5 + 0.05 * i;
        energy += std::pow (10.0, (mag - 5.0) * 1.5);
        feed.push_back ({ "10.5", "-20.25", juce::String (mag, 2), juce::String (1700000000000LL + i * 1000) });
    }
    server.set (quakePath, { 200, geoJson (feed) });

    const auto quakes = LiveImagery::fetchQuakes();
    ASSERT_TRUE (quakes.valid);
    ASSERT_EQ (quakes.quakes.size(), 60u);
    EXPECT_NEAR (quakes.quakes.front().magnitude, 2.5 + 0.05 * 74, 1e-4);
    EXPECT_NEAR (quakes.quakes.back().magnitude, 2.5 + 0.05 * 15, 1e-4);
    for (size_t i = 1; i < quakes.quakes.size(); ++i)
        EXPECT_GE (quakes.quakes[i - 1].magnitude, quakes.quakes[i].magnitude);
    EXPECT_DOUBLE_EQ (quakes.quakes.front().latitude, -20.25);
    EXPECT_DOUBLE_EQ (quakes.quakes.front().longitude, 10.5);
    EXPECT_EQ (quakes.quakes.front().timeMs, 1700000000000LL + 74 * 1000);
    // The energies add up to about 398, and log10(399) / 3 is about 0.867, below the cap of 1 that
    // the parsing test shows for an M8.
    EXPECT_NEAR (quakes.seismicity, std::log10 (1.0 + energy) / 3.0, 1e-5);

    netAllowedMask = 255 & ~(1 << 2);
    EXPECT_FALSE (LiveImagery::fetchQuakes().valid);
}

// Keeps two outcomes apart: valid is false when the answer as a whole is no feed, while an empty
// or fully skipped list is valid with no quakes. One bad quake is dropped without harming its
// neighbours, but text the JSON reader rejects loses the good quakes with it.
TEST (LiveImageryQuakes, ParsingValidatesTheAnswerAndEveryQuake)
{
    struct Case { std::string text; bool valid; size_t count; float seismicity; };
    // A missing or null magnitude reads as 0 and adds 10^-7.5, far below the tolerance of 1e-4, so
    // the quake is counted while the seismicity stays at 0.
    const Case cases[] = {
        { "", false, 0, 0.0f },
        { "not json", false, 0, 0.0f },
        { "[1,2]", false, 0, 0.0f },
        { "{\"type\":\"FeatureCollection\"}", false, 0, 0.0f },
        { "{\"features\":{}}", false, 0, 0.0f },
        { "{\"features\":[]}", true, 0, 0.0f },
        { geoJson ({ { "0", "0", "8", "1" } }), true, 1, 1.0f },                      // log10(1 + 10^4.5) / 3 > 1
        { geoJson ({ { "0", "0", "5", "1" } }), true, 1, 0.10034f },                  // log10(2) / 3
        { geoJson ({ { "0", "0", "", "1" } }), true, 1, 0.0f },                       // missing magnitude reads 0
        { geoJson ({ { "0", "0", "null", "1" } }), true, 1, 0.0f },
        // Skipped: out-of-range or non-numeric coordinates or magnitude.
        { geoJson ({ { "0", "91", "5", "1" }, { "181", "0", "5", "1" }, { "\"x\"", "0", "5", "1" },
                     { "0", "0", "\"5\"", "1" }, { "0", "0", "11", "1" }, { "0", "0", "5", "1" } }), true, 1, 0.10034f },
        // A number beyond a double: the answer is not JSON the reader takes.
        { geoJson ({ { "0", "0", "5", "1" }, { "0", "0", "1e400", "1" } }), false, 0, 0.0f },
        // A quake without a usable time is still a quake: it counts in the seismicity.
        { geoJson ({ { "0", "0", "5", "" } }), true, 1, 0.10034f },
        { geoJson ({ { "0", "0", "5", "\"soon\"" } }), true, 1, 0.10034f },
        { geoJson ({ { "0", "0", "5", "1e20" } }), true, 1, 0.10034f },
        { "{\"features\":[1,\"a\",{\"properties\":{\"mag\":5,\"time\":1}},"
          "{\"properties\":{\"mag\":5,\"time\":1},\"geometry\":{\"coordinates\":[1]}}]}", true, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto feed = LiveImagery::parseQuakes (juce::String::fromUTF8 (c.text.c_str()));
        EXPECT_EQ (feed.valid, c.valid) << c.text;
        EXPECT_EQ (feed.quakes.size(), c.count) << c.text;
        EXPECT_NEAR (feed.seismicity, c.seismicity, 1e-4) << c.text;
    }

    const auto timed = LiveImagery::parseQuakes (geoJson ({ { "0", "0", "5", "1" } }));
    const auto timeless = LiveImagery::parseQuakes (geoJson ({ { "0", "0", "5", "" } }));
    ASSERT_EQ (timed.quakes.size(), 1u);
    ASSERT_EQ (timeless.quakes.size(), 1u);
    EXPECT_TRUE (timed.quakes[0].hasTime);
    EXPECT_FALSE (timeless.quakes[0].hasTime);
}

// The expected numbers follow B = 10^(1.5 * (M - 4)), faded by age over 12 hours and by distance
// over 1500 km; rumble is log10(1 + B) / 2.2, capped at 1. Both results come back through the
// reference arguments.
TEST (LiveImageryQuakes, RumbleFollowsMagnitudeDistanceAndAge)
{
    const juce::int64 now = 1700000000000LL;
    float rumble = -1.0f, bright = -1.0f;

    LiveImagery::computeRumbleAt ({}, 0.0, 0.0, now, rumble, bright);
    EXPECT_EQ (rumble, 0.0f);
    EXPECT_EQ (bright, 0.3f);

    // M5 at the place, 0 hours old: B = 10^1.5, rumble = log10(1 + B) / 2.2, bright 1.6 -> 1.
    LiveImagery::computeRumbleAt ({ { 0.0, 0.0, 5.0f, now } }, 0.0, 0.0, now, rumble, bright);
    EXPECT_NEAR (rumble, std::log10 (1.0 + std::pow (10.0, 1.5)) / 2.2, 1e-5);
    EXPECT_NEAR (rumble, 0.688, 1e-3);
    EXPECT_EQ (bright, 1.0f);

    // M6 1000 km away, 2 hours old: B = 10^3 e^(-1/6) / (1 + (2/3)^2) = 586.0, rumble clamped,
    // bright = 1.6 / (1 + 1000/800) = 0.711.
    LiveImagery::computeRumbleAt ({ { 0.0, lonAtKm (1000.0), 6.0f, now - 2 * 3600000 } }, 0.0, 0.0, now, rumble, bright);
    EXPECT_EQ (rumble, 1.0f);
    EXPECT_NEAR (bright, 0.7111, 1e-3);

    // Of unknown age: no standing rumble.
    LiveImagery::computeRumbleAt ({ { 0.0, 0.0, 5.0f, 0, false } }, 0.0, 0.0, 0, rumble, bright);
    // Origin time and now are both 0, which would make the quake brand new and give 0.688; just
    // the false hasTime flag keeps the rumble at 0.
    EXPECT_EQ (rumble, 0.0f);

    // A quake stamped in the future counts as new, not as stronger.
    LiveImagery::computeRumbleAt ({ { 0.0, 0.0, 5.0f, now + 3600000 } }, 0.0, 0.0, now, rumble, bright);
    // An age of -1 hour used as it stands would raise B by e^(1/12) to 34.4 and the rumble to
    // 0.704, outside the tolerance.
    EXPECT_NEAR (rumble, 0.688, 1e-3);

    LiveImagery::computeRumbleAt ({ { 0.0, 0.0, 5.0f, now } }, std::nan (""), 0.0, now, rumble, bright);
    EXPECT_EQ (rumble, 0.0f);
    EXPECT_EQ (bright, 0.3f);
}

// The caller owns seen and primed, and the calls update them, so the steps build on one another
// and cannot be reordered. The origin time is a quake's identity in seen; the flag after primed
// tells whether the sky shows the present.
TEST (LiveImageryQuakes, NewQuakesAreAnnouncedOnlyOncePrimedAndAtThePresent)
{
    std::set<juce::int64> seen;
    bool primed = false;
    const LiveImagery::Quake far { 0.0, lonAtKm (10000.0), 6.0f, 100 };
    const LiveImagery::Quake near { 0.0, 0.0, 4.0f, 200 };

    // The first list never announces, however many quakes it holds.
    EXPECT_TRUE (LiveImagery::findNewQuakes ({ near }, seen, primed, true, 0.0, 0.0).empty());
    EXPECT_TRUE (primed);

    // One new quake 10000 km away with magnitude 6: (5.0, 2.0 s); the known one stays quiet, and
    // a second quake with the same origin time counts once.
    const auto events = LiveImagery::findNewQuakes ({ far, near, far }, seen, primed, true, 0.0, 0.0);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_NEAR (events[0].first, 5.0f, 1e-4);
    EXPECT_NEAR (events[0].second, 2.0f, 1e-4);

    // First seen while the sky shows a chosen moment: never announced later.
    const LiveImagery::Quake other { 10.0, 10.0, 5.0f, 300 };
    EXPECT_TRUE (LiveImagery::findNewQuakes ({ other }, seen, primed, false, 0.0, 0.0).empty());
    EXPECT_TRUE (LiveImagery::findNewQuakes ({ other }, seen, primed, true, 0.0, 0.0).empty());
    // The set now holds the times 200, 100 and 300: the last quake was recorded even though it was
    // not announced, which is why the second call stayed quiet.
    EXPECT_EQ (seen.size(), 3u);

    // Without a time a quake has no identity: it is never announced and never recorded.
    LiveImagery::Quake timeless { 0.0, 0.0, 6.0f, 0 };
    // Its timeMs is 0, which would be a new entry in the set if the flag were ignored, and the
    // size would grow to 4.
    timeless.hasTime = false;
    EXPECT_TRUE (LiveImagery::findNewQuakes ({ timeless }, seen, primed, true, 0.0, 0.0).empty());
    EXPECT_EQ (seen.size(), 3u);
}

TEST (LiveImageryBounds, DamagedImagesAndFeedsNeverGiveAWrongSizeOrBadNumbers)
{
    juce::Image picture (juce::Image::ARGB, 256, 256, true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue.withAlpha (0.3f), 256, 256, false));
        g.fillAll();
    }
    const std::string originals[] = { png (picture), jpeg (picture) };
    const auto quakeText = geoJson ({ { "10", "20", "5.5", "1700000000000" }, { "-170", "-60", "3", "1700000000500" } });

    // The fixed seed repeats the same damage on each run, so a failure can be reproduced. Both
    // loops draw from this one generator, so a change in the first also changes what the second
    // sees.
    juce::Random random (20240611);
    for (const auto& original : originals)
        for (int round = 0; round < 300; ++round)
        {
            auto damaged = original;
            // Overwrites 1 to 8 bytes: nextInt (8) gives 0 to 7, and with 2 drawn the loop runs
            // three times. The damage may miss what matters, so a valid image is allowed below as
            // long as its size is right.
            for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                damaged[(size_t) random.nextInt ((int) damaged.size())] = (char) random.nextInt (256);
            // About half the rounds also cut the data, to a length from 0 up to one less than
            // before, so empty input can occur.
            if (random.nextBool())
                damaged.resize ((size_t) random.nextInt ((int) damaged.size()));

            const auto decoded = LiveImagery::decodeImageOfSize (juce::MemoryBlock (damaged.data(), damaged.size()), 256, 256);
            if (decoded.isValid())
            {
                EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (256, 256));
            }
        }

    for (int round = 0; round < 300; ++round)
    {
        auto damaged = quakeText;
        // The table holds 21 characters, nearly all from JSON numbers and structure, so damaged
        // text can still parse and reach the range checks. The argument of nextInt must match that
        // length.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            damaged[(size_t) random.nextInt ((int) damaged.size())] = "0123456789.-e,:[]{}\"x"[random.nextInt (21)];

        const auto feed = LiveImagery::parseQuakes (juce::String (damaged));
        EXPECT_TRUE (feed.seismicity >= 0.0f && feed.seismicity <= 1.0f);
        for (const auto& q : feed.quakes)
        {
            EXPECT_TRUE (q.latitude >= -90.0 && q.latitude <= 90.0);
            EXPECT_TRUE (q.longitude >= -180.0 && q.longitude <= 180.0);
            EXPECT_TRUE (std::isfinite (q.magnitude));
        }
        float rumble = 0.0f, bright = 0.0f;
        LiveImagery::computeRumbleAt (feed.quakes, 0.0, 0.0, 1700000000000LL, rumble, bright);
        EXPECT_TRUE (rumble >= 0.0f && rumble <= 1.0f && bright >= 0.0f && bright <= 1.0f);
    }
}
