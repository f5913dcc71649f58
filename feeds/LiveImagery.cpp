/*
 * Fetches and decodes earthquake lists, a sun picture and a rain map, and turns quakes and rain
 * into small numbers for one place on Earth. Downloads go through NetFetch under a byte cap, and
 * an answer that arrives but cannot be used is reported to FeedLog. Images are accepted only at
 * the exact size asked for; quakes are checked one by one, so a bad entry does not spoil the list.
 * The calculations work only on their arguments: what findNewQuakes() remembers between calls is
 * held by its caller.
 */
#include "feeds/LiveImagery.h"

#include "common/OutsideText.h"

#include "feeds/FeedLog.h"
#include "feeds/NetFetch.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <limits>

#include <png.h>

extern "C"
{
#include <jpeglib.h>
}

namespace LiveImagery
{
namespace
{
// Service numbers, not masks: FeedLog::failure() uses the same number as an index into feedInfos.
constexpr int quakeBit = 2, sunBit = 3, rainBit = 4;
constexpr int requestTimeoutMs = 15000;

// Byte caps: a day of quakes is a few hundred kilobytes, a 512-pixel JPEG and a 256-pixel PNG
// tile well under one megabyte.
constexpr std::size_t quakeFeedMaxBytes = 8u << 20;
constexpr std::size_t sunImageMaxBytes = 2u << 20;
constexpr std::size_t rainTileMaxBytes = 1u << 20;

constexpr const char* quakePath = "/earthquakes/feed/v1.0/summary/2.5_day.geojson";
constexpr const char* sunPath = "/assets/img/latest/latest_512_0304.jpg";
// fetchRainMap() appends row, column and ".png". The closing 1 is the zoom level, at which the
// world is two tiles by two.
constexpr const char* rainTilePath =
    "/wmts/epsg3857/best/IMERG_Precipitation_Rate/default/default/GoogleMapsCompatible_Level6/1/";

// Origin times outside years 1..4000 are not real events.
constexpr juce::int64 earliestTimeMs = -62135596800000LL;   // 0001-01-01
constexpr juce::int64 latestTimeMs = 64092211200000LL;      // 4001-01-01

// Booleans and texts do not count, so a magnitude sent as "5.1" in quotes is refused rather than
// converted.
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

bool finiteIn (double v, double lo, double hi) { return std::isfinite (v) && v >= lo && v <= hi; }

// Reads one GeoJSON feature; false when it is not a usable quake.
bool readQuake (const juce::var& feature, Quake& quake)
{
    const auto* object = feature.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto& properties = object->getProperty ("properties");
    const auto& geometry = object->getProperty ("geometry");
    if (properties.getDynamicObject() == nullptr || geometry.getDynamicObject() == nullptr)
        return false;

    const auto coordinatesVar = geometry.getProperty ("coordinates", {});
    const auto* coordinates = coordinatesVar.getArray();
    if (coordinates == nullptr || coordinates->size() < 2
        || ! isNumber (coordinates->getReference (0)) || ! isNumber (coordinates->getReference (1)))
        return false;

    // GeoJSON puts longitude first: [142.4, 38.3] is latitude 38.3, longitude 142.4. Read the
    // other way round, 142.4 would fail the latitude check.
    const double lon = coordinates->getReference (0);
    const double lat = coordinates->getReference (1);
    if (! finiteIn (lat, -90.0, 90.0) || ! finiteIn (lon, -180.0, 180.0))
        return false;

    // A missing magnitude reads 0; anything else but a number is not a quake.
    const auto magnitude = properties.getProperty ("mag", {});
    if (! magnitude.isVoid() && ! isNumber (magnitude))
        return false;
    const double mag = magnitude.isVoid() ? 0.0 : (double) magnitude;
    if (! finiteIn (mag, -3.0, 10.0))
        return false;

    // The origin time is the quake's identity for the announcement. A quake without a usable
    // one is still a quake (it counts in the seismicity); it only cannot be told apart as new.
    const auto time = properties.getProperty ("time", {});
    const double timeMs = isNumber (time) ? (double) time : 0.0;
    // From here on nothing is refused, so the caller's quake is written only when the whole
    // feature is usable. The range check also keeps the conversion to a 64-bit integer below
    // within bounds.
    quake.hasTime = isNumber (time) && finiteIn (timeMs, (double) earliestTimeMs, (double) latestTimeMs);

    quake.latitude = lat;
    quake.longitude = lon;
    quake.magnitude = (float) mag;
    quake.timeMs = quake.hasTime ? (juce::int64) timeMs : 0;
    return true;
}

// The size is tested first so that the two marker bytes can be read. Anything without them is
// handed to the PNG decoder.
bool isJpeg (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const unsigned char*> (bytes.getData());
    return bytes.getSize() > 4 && b[0] == 0xff && b[1] == 0xd8;
}

// libjpeg's error_exit must not return: leave the decoder through longjmp, the documented way.
struct JpegErrors
{
    // Must stay the first member: libjpeg knows only the address of manager, and jpegFailed()
    // casts that address back to the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

// Replaces libjpeg's printing to stderr. Warnings are still counted in num_warnings, which
// decodeJpegRgb() reads at the end.
void jpegQuiet (j_common_ptr) {}

// Decodes a JPEG of exactly width x height into packed RGB rows. Only trivially destructible
// objects live in this frame, so the jump back from libjpeg skips no destructor.
bool decodeJpegRgb (const unsigned char* data, std::size_t size, int width, int height, unsigned char* rgb)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    // Set after jpeg_std_error(), which fills in the default handlers and would overwrite these
    // two.
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;

    jpeg_create_decompress (&info);
    // setjmp gives 0 when first called and 1 when jpegFailed() jumps back, so this branch is the
    // shared exit for errors raised in the decoding steps below.
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }

    jpeg_mem_src (&info, data, (unsigned long) size);
    // The size in the header is compared before any pixel is written, because rgb has room for
    // exactly width x height x 3 bytes.
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK
        || info.image_width != (JDIMENSION) width || info.image_height != (JDIMENSION) height)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }

    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    // Three components per pixel are what the row offset below counts on; more would run past the
    // end of each row.
    if (info.output_width != (JDIMENSION) width || info.output_height != (JDIMENSION) height
        || info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }

    while (info.output_scanline < info.output_height)
    {
        // jpeg_read_scanlines() moves output_scanline on, which both ends the loop and picks the
        // next row: at width 512, row 2 starts at byte 2 x 512 x 3 = 3072.
        JSAMPROW row = rgb + (std::size_t) info.output_scanline * (std::size_t) width * 3;
        jpeg_read_scanlines (&info, &row, 1);
    }
    jpeg_finish_decompress (&info);

    // libjpeg pads a cut-short or damaged stream with grey and only warns: such an image is
    // not the picture that was sent.
    const bool intact = errors.manager.num_warnings == 0;
    jpeg_destroy_decompress (&info);
    return intact;
}

// An image from packed 8-bit rows of RGB (3 channels) or straight-alpha RGBA (4 channels).
juce::Image imageFromPixels (const std::vector<unsigned char>& pixels, int width, int height, int channels)
{
    // The image is not cleared (false) because the loop below sets each pixel. Colour takes
    // straight alpha, and setPixelColour() does the premultiplying that an ARGB image needs.
    juce::Image image (channels == 4 ? juce::Image::ARGB : juce::Image::RGB, width, height, false,
                       juce::SoftwareImageType());
    const juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    const auto* source = pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, source += channels)
            target.setPixelColour (x, y, juce::Colour (source[0], source[1], source[2],
                                                       channels == 4 ? source[3] : (juce::uint8) 255));
    return image;
}

juce::Image decodeJpeg (const juce::MemoryBlock& bytes, int width, int height)
{
    // The buffer belongs to this function and not to decodeJpegRgb(), where a jump out of libjpeg
    // would skip the vector's destructor and leak it.
    std::vector<unsigned char> rgb ((std::size_t) width * (std::size_t) height * 3);
    if (! decodeJpegRgb (static_cast<const unsigned char*> (bytes.getData()), bytes.getSize(),
                         width, height, rgb.data()))
        return {};
    return imageFromPixels (rgb, width, height, 3);
}

// libpng's simplified reader keeps its error jumps to itself and answers failure for a damaged
// stream (the framework's PNG reader does not survive one).
juce::Image decodePng (const juce::MemoryBlock& bytes, int width, int height)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, bytes.getData(), bytes.getSize()) == 0)
        return {};

    std::vector<unsigned char> rgba;
    bool decoded = false;
    // Only the header has been read so far, so an image of another size is turned away before
    // memory is taken for its pixels.
    if (png.width == (png_uint_32) width && png.height == (png_uint_32) height)
    {
        // The format must be set before PNG_IMAGE_SIZE, which works from it: 256 x 256 pixels in
        // RGBA need 262144 bytes.
        png.format = PNG_FORMAT_RGBA;
        rgba.resize (PNG_IMAGE_SIZE (png));
        decoded = png_image_finish_read (&png, nullptr, rgba.data(), 0, nullptr) != 0;
    }
    // Needed when the size did not match and the read was never finished; otherwise libpng's
    // reading state would leak.
    png_image_free (&png);
    return decoded ? imageFromPixels (rgba, width, height, 4) : juce::Image();
}

juce::String serviceUrl (int bit, const juce::String& path)
{
    return NetFetch::serviceBase (bit) + path;
}
} // namespace

// An image of the expected size from a service, or an invalid image; an answer that is no such
// image is logged as the service's failure.
static juce::Image fetchImage (int bit, const juce::String& path, std::size_t maxBytes, int width, int height)
{
    const auto bytes = NetFetch::fetchUrl (serviceUrl (bit, path), requestTimeoutMs, maxBytes);
    auto image = decodeImageOfSize (bytes, width, height);
    // Empty bytes mean that nothing came to decode, so they are not logged here as a wrong image.
    if (! bytes.isEmpty() && ! image.isValid())
        FeedLog::failure (bit, "the answer was not the expected image");
    return image;
}

QuakeFeed parseQuakes (const juce::String& geoJson)
{
    QuakeFeed feed;
    const auto root = OutsideText::parseJson (geoJson);
    if (root.getDynamicObject() == nullptr)
        return feed;
    const auto featuresVar = root.getProperty ("features", {});
    const auto* features = featuresVar.getArray();
    if (features == nullptr)
        return feed;

    // A features array is enough to be valid, even an empty one: a day without quakes is an
    // answer, not a failure.
    feed.valid = true;
    double energy = 0.0;
    for (const auto& feature : *features)
    {
        Quake quake;
        if (! readQuake (feature, quake))
            continue;
        feed.quakes.push_back (quake);
        // Relative energy, where magnitude 5 counts 1 and each further step about 31.6 times more.
        // Quakes later cut from the list are included, since the sum is made before the cut.
        energy += std::pow (10.0, ((double) quake.magnitude - 5.0) * 1.5);
    }

    // Sorting comes before the cut so that the strongest maxQuakes remain; equal magnitudes keep
    // the order of the feed.
    std::stable_sort (feed.quakes.begin(), feed.quakes.end(),
                      [] (const Quake& a, const Quake& b) { return a.magnitude > b.magnitude; });
    if (feed.quakes.size() > (std::size_t) maxQuakes)
        feed.quakes.resize ((std::size_t) maxQuakes);

    // The logarithm brings the sum into 0..1: a single magnitude 5 gives log10 (2) / 3 = 0.10, a
    // magnitude 6 about 0.50, and a magnitude 7 reaches the limit of 1.
    feed.seismicity = (float) juce::jlimit (0.0, 1.0, std::log10 (1.0 + energy) / 3.0);
    return feed;
}

QuakeFeed fetchQuakes()
{
    const auto bytes = NetFetch::fetchUrl (serviceUrl (quakeBit, quakePath), requestTimeoutMs, quakeFeedMaxBytes);
    if (bytes.isEmpty())
        return {};
    auto feed = parseQuakes (OutsideText::fromBytes (bytes.getData(), bytes.getSize()));
    if (! feed.valid)
        FeedLog::failure (quakeBit, "the answer could not be read");
    return feed;
}

juce::Image decodeImageOfSize (const juce::MemoryBlock& bytes, int width, int height)
{
    // The decoders turn these into unsigned sizes, where a negative number would become a huge
    // one.
    if (width <= 0 || height <= 0)
        return {};

    if (isJpeg (bytes))
        return decodeJpeg (bytes, width, height);

    return decodePng (bytes, width, height);
}

juce::Image fetchSunImage()
{
    return fetchImage (sunBit, sunPath, sunImageMaxBytes, sunImageSize, sunImageSize);
}

CloudData fetchRainMap (juce::int64 nowMs)
{
    // Cleared to transparent (true), so the place of a tile that did not come reads as no rain in
    // sampleRainAt(). The tiles are independent: one that arrives is enough for a valid map.
    juce::Image map (juce::Image::ARGB, rainMapSize, rainMapSize, true, juce::SoftwareImageType());
    bool anyTile = false;
    {
        // The Graphics lives in its own block so that drawing has ended before the map is handed
        // on.
        juce::Graphics g (map);
        static constexpr int order[4][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };   // row, column
        for (const auto& [row, column] : order)
        {
            // Looked at before each tile because a fetch may block for a long time. Tiles already
            // drawn are still returned.
            if (juce::Thread::currentThreadShouldExit())
                break;

            const auto tile = fetchImage (rainBit, rainTilePath + juce::String (row) + "/" + juce::String (column) + ".png",
                                          rainTileMaxBytes, rainTileSize, rainTileSize);
            if (! tile.isValid())
                continue;
            // The column gives x and the row gives y, the reverse of their order in the address: {
            // 1, 0 } is the lower left quarter.
            g.drawImageAt (tile, rainTileSize * column, rainTileSize * row);
            anyTile = true;
        }
    }

    CloudData rain;
    if (! anyTile)
        return rain;
    rain.valid = true;
    rain.frames.push_back (map);
    rain.frameTimesMs.push_back (nowMs);
    return rain;
}

float sampleRainAt (const CloudData& map, double latitude, double longitude)
{
    if (! map.valid || map.frames.empty())
        return 0.0f;
    return sampleRainAt (map.frames.back(), latitude, longitude);
}

float sampleRainAt (const juce::Image& frame, double latitude, double longitude)
{
    if (! frame.isValid() || ! std::isfinite (latitude) || ! std::isfinite (longitude))
        return 0.0f;

    const double pi = juce::MathConstants<double>::pi;
    const int width = frame.getWidth(), height = frame.getHeight();
    // Web Mercator stretches without end towards the poles, and the square map stops near 85
    // degrees, so latitudes beyond that read the edge rows.
    const double phi = juce::degreesToRadians (juce::jlimit (-85.0, 85.0, latitude));
    const double mercatorY = std::log (std::tan (pi / 4.0 + phi / 2.0));

    // Limited as doubles first so that a far-out longitude cannot overflow the conversion.
    const auto column = juce::jlimit (0.0, (double) (width - 1), std::trunc (width * (longitude + 180.0) / 360.0));
    // Row 0 is the north edge. Latitude 0 gives mercatorY 0 and so half the height; longitude 0
    // likewise gives half the width.
    const auto row = juce::jlimit (0.0, (double) (height - 1), std::trunc (height * (pi - mercatorY) / (2.0 * pi)));
    const int px = (int) column, py = (int) row;

    // Takes the strongest of the 5 x 5 pixels around the place, so rain just beside it counts too.
    // Near an edge the limits repeat the border pixels.
    float strongest = 0.0f;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const auto c = frame.getPixelAt (juce::jlimit (0, width - 1, px + dx), juce::jlimit (0, height - 1, py + dy));
            const auto brightest = (float) std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            // Alpha decides whether there is rain and brightness how much: a transparent pixel
            // gives 0, an opaque black one 0.35 and an opaque one with a full channel 1. After the
            // factor 1.4 below, these become 0, 0.49 and 1.
            strongest = std::max (strongest, (brightest / 255.0f * 0.65f + 0.35f) * (float) c.getAlpha() / 255.0f);
        }

    return juce::jlimit (0.0f, 1.0f, strongest * 1.4f);
}

double greatCircleKm (double lat1, double lon1, double lat2, double lon2)
{
    const double phi1 = juce::degreesToRadians (lat1), phi2 = juce::degreesToRadians (lat2);
    const double deltaLambda = juce::degreesToRadians (lon2 - lon1);
    const double cosine = std::sin (phi1) * std::sin (phi2) + std::cos (phi1) * std::cos (phi2) * std::cos (deltaLambda);
    // Rounding can push the cosine of two equal or opposite points just past 1 or -1, where acos
    // gives NaN; hence the limit.
    return earthRadiusKm * std::acos (juce::jlimit (-1.0, 1.0, cosine));
}

void computeRumbleAt (const QuakeList& quakes, double latitude, double longitude, juce::int64 nowMs,
                      float& rumble, float& bright)
{
    // Both outputs are set before the early return, so an empty list or a place that is not finite
    // leaves silence and a brightness of 0.3.
    rumble = 0.0f;
    bright = 0.3f;
    if (quakes.empty() || ! std::isfinite (latitude) || ! std::isfinite (longitude))
        return;

    double sum = 0.0, weighted = 0.0;
    for (const auto& q : quakes)
    {
        if (! q.hasTime)
            continue;   // of unknown age: it adds no standing rumble
        const double d = greatCircleKm (latitude, longitude, q.latitude, q.longitude);
        // A quake stamped later than nowMs counts as age 0 instead of being amplified by a
        // negative age.
        const double ageHours = std::max (0.0, (double) (nowMs - q.timeMs) / 3600000.0);
        // Strength grows with magnitude, fades with age and halves at 1500 km. Magnitude 5, 12
        // hours old, at 1500 km: 31.6 x 0.368 / 2 = 5.8, which alone gives a rumble of about 0.38.
        const double strength = std::pow (10.0, ((double) q.magnitude - 4.0) * 1.5) * std::exp (-ageHours / 12.0)
                                / (1.0 + (d / 1500.0) * (d / 1500.0));
        sum += strength;
        weighted += strength / (1.0 + d / 800.0);
    }

    rumble = (float) juce::jlimit (0.0, 1.0, std::log10 (1.0 + sum) / 2.2);
    // A mean over the quakes weighted by strength, so nearness sets it and not size: one quake at
    // 1500 km gives 1.6 / 2.875 = 0.56. The 1e-9 prevents 0 / 0 when no quake had a time, and the
    // result is then 0.
    bright = (float) juce::jlimit (0.0, 1.0, 1.6 * weighted / (1e-9 + sum));
}

std::vector<QuakeEvent> findNewQuakes (const QuakeList& quakes, std::set<juce::int64>& seenTimes,
                                       bool& primed, bool atPresent, double latitude, double longitude)
{
    std::vector<QuakeEvent> events;
    for (const auto& q : quakes)
    {
        // The time is marked as seen even when nothing is announced, so a quake met on the first
        // call or while atPresent is false is not announced later. Two quakes with the same
        // millisecond count as one.
        if (! q.hasTime || ! seenTimes.insert (q.timeMs).second)
            continue;
        if (primed && atPresent)
        {
            const double d = greatCircleKm (latitude, longitude, q.latitude, q.longitude);
            // A place that is not finite makes the distance NaN; the quake is then dropped, though
            // it stays marked as seen.
            if (std::isfinite (d))
                events.emplace_back ((float) (q.magnitude - d / 10000.0), (float) (d / 5000.0));
        }
    }
    // Set after the loop, so the first call only records what is already in the list; set earlier,
    // it would announce the whole backlog. An empty first list primes as well.
    primed = true;
    return events;
}
} // namespace LiveImagery
