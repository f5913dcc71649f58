#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>
#include <utility>
#include <vector>

// Records of the imagery feeds that the sky engine keeps under its display lock, and the
// engine-independent readers and derivations of those feeds. The readers block the calling
// worker thread (the sky thread) and go through NetFetch, so a switched-off service makes no
// request; the derivations are pure and may run on any thread.
namespace LiveImagery
{
struct Quake
{
    double latitude = 0.0;     // degrees
    double longitude = 0.0;    // degrees
    float magnitude = 0.0f;
    juce::int64 timeMs = 0;    // event time, UTC milliseconds
    bool hasTime = true;       // false: the feed gave no usable time (timeMs is 0)
};

// At most 60 quakes, largest magnitude first.
using QuakeList = std::vector<Quake>;

// The world rain map: decoded frames (512 x 512, Web Mercator) with the UTC time of each frame
// and the vertical range of the map in Web-Mercator units (-pi .. pi).
struct CloudData
{
    bool valid = false;
    std::vector<juce::Image> frames;
    std::vector<juce::int64> frameTimesMs;
    double mercatorMin = -juce::MathConstants<double>::pi;
    double mercatorMax = juce::MathConstants<double>::pi;
};

// One reading of the earthquake feed. Not valid when nothing arrived or the answer was not a
// GeoJSON object with a "features" array; an empty array is a valid, empty list.
struct QuakeFeed
{
    bool valid = false;
    QuakeList quakes;          // the 60 largest, largest first
    float seismicity = 0.0f;   // 0..1, from every usable quake of the answer
};

// One new quake as the processor hears it: intensity (magnitude less one per 10000 km) and the
// delay in seconds (one second per 5000 km).
using QuakeEvent = std::pair<float, float>;

constexpr int maxQuakes = 60;
constexpr int rainMapSize = 512;
constexpr int rainTileSize = 256;
constexpr int sunImageSize = 512;
constexpr double earthRadiusKm = 6371.0;

// The earthquake feed (service row 2): fetch and parse. [sky thread]
QuakeFeed fetchQuakes();
// The parsing half of fetchQuakes: quakes with non-numeric, non-finite or out-of-range
// coordinates or magnitude are skipped; one without a usable time is kept (and counted in the
// seismicity) with hasTime false. [any thread]
QuakeFeed parseQuakes (const juce::String& geoJson);

// The latest sun photo (row 3), 512 x 512; an invalid image when it is switched off, did not
// arrive, has other dimensions or does not decode. [sky thread]
juce::Image fetchSunImage();

// The world rain map (row 4) composed from four 256 x 256 tiles, requested in the order
// r0c0, r1c0, r0c1, r1c1; a tile that fails or has other dimensions leaves its quarter
// transparent. Valid, with one frame stamped nowMs, when at least one tile decoded. [sky thread]
CloudData fetchRainMap (juce::int64 nowMs);

// Decodes a PNG or JPEG only when its header declares exactly width x height, so an oversized
// or malformed image from the network is never expanded. Invalid image otherwise. [any thread]
juce::Image decodeImageOfSize (const juce::MemoryBlock& bytes, int width, int height);

// Rain intensity 0..1 at a place from the newest frame of the map (or from one frame):
// the brightest of the 5 x 5 pixels around the place, alpha-weighted. 0 without a frame.
// [any thread; the frame is only read]
float sampleRainAt (const CloudData& map, double latitude, double longitude);
float sampleRainAt (const juce::Image& frame, double latitude, double longitude);

// The standing quake rumble (0..1) and its brightness (0..1) at a place and wall-clock time.
// An empty list gives rumble 0 and bright 0.3; a quake without a time adds nothing. [any thread]
void computeRumbleAt (const QuakeList& quakes, double latitude, double longitude, juce::int64 nowMs,
                      float& rumble, float& bright);

// Great-circle distance in km (law of cosines on a sphere of 6371 km). [any thread]
double greatCircleKm (double lat1, double lon1, double lat2, double lon2);

// New-quake announcement over the set of origin times already seen: every unseen time is added
// to seenTimes; it gives an event only when primed and atPresent are both true. primed becomes
// true afterwards, so the first list never announces. Quakes sharing an origin time count once;
// a quake without a time is never announced nor recorded.
// [sky thread: the caller owns seenTimes and primed]
std::vector<QuakeEvent> findNewQuakes (const QuakeList& quakes, std::set<juce::int64>& seenTimes,
                                       bool& primed, bool atPresent, double latitude, double longitude);
} // namespace LiveImagery
