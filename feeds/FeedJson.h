#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>

// Small helpers shared by the JSON feed readers (space weather, weather): fetching and parsing a
// product with the checks every network answer gets, and reading one value as a float.
namespace FeedJson
{
// Every feed request waits at most this long (plus the fetcher's own margin).
constexpr int requestTimeoutMs = 15000;

// Parses a response body with OutsideText::parseJson. Gives a void var when the body is empty,
// is not valid UTF-8, or is not JSON that reader takes. [any thread, may allocate]
juce::var parse (const juce::MemoryBlock& body);

// NetFetch::fetchUrl (url, requestTimeoutMs, maxBytes), then parse(). A refused or failed request
// gives a void var. Blocks. [worker thread, may allocate]
juce::var fetch (const juce::String& url, std::size_t maxBytes);

// One JSON value as a float. NaN for a missing value (void, undefined, JSON null), for a text
// that is empty or "null" (any case), for an array or object, and for anything that is not
// finite or does not fit a float. Other texts give their leading decimal number (0 when they
// start with none); booleans give 0 or 1. [any thread]
float toFloat (const juce::var& value);

// toFloat of a property; NaN when `object` is not an object or lacks the property. [any thread]
float property (const juce::var& object, const juce::Identifier& key);

inline bool isFinite (float x) noexcept { return std::isfinite (x); }
} // namespace FeedJson
