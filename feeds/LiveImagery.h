#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Records of the imagery feeds that the sky engine keeps under its display lock.
namespace LiveImagery
{
struct Quake
{
    double latitude = 0.0;     // degrees
    double longitude = 0.0;    // degrees
    float magnitude = 0.0f;
    juce::int64 timeMs = 0;    // event time, UTC milliseconds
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
} // namespace LiveImagery
