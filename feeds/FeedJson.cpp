/*
 * Turns feed answers into JSON values and single floats, with NaN standing for a value that gives
 * no usable number. fetch() passes the downloaded body through parse(), while property() looks up
 * one member and leaves its conversion to toFloat(), which ends in the range check of narrow(). No
 * state is kept between calls.
 */
#include "feeds/FeedJson.h"

#include "common/OutsideText.h"

#include "feeds/FeedLog.h"
#include "feeds/NetFetch.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float notAvailable = std::numeric_limits<float>::quiet_NaN();

float narrow (double x)
{
    // Checked as a double first, because converting a value beyond the float range is undefined:
    // 1e39 gives NaN here.
    if (! std::isfinite (x) || std::abs (x) > (double) std::numeric_limits<float>::max())
        return notAvailable;
    return (float) x;
}
} // namespace

juce::var FeedJson::parse (const juce::MemoryBlock& body)
{
    const auto* data = static_cast<const char*> (body.getData());
    const auto size = body.getSize();
    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return {};
    return OutsideText::parseJson (data, size);
}

juce::var FeedJson::fetch (const juce::String& url, std::size_t maxBytes)
{
    const auto body = NetFetch::fetchUrl (url, requestTimeoutMs, maxBytes);
    auto parsed = parse (body);
    // Only an answer that arrived but did not parse is logged here, not an empty body.
    if (! body.isEmpty() && parsed.isVoid())
        FeedLog::failure (NetFetch::serviceForUrl (url), "the answer could not be read");
    return parsed;
}

float FeedJson::toFloat (const juce::var& value)
{
    // Caught before the conversion below, where a void var would become 0 and pass for a real
    // reading.
    if (value.isVoid() || value.isUndefined() || value.isArray() || value.isObject()
        || value.isMethod() || value.isBinaryData())
        return notAvailable;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || text.equalsIgnoreCase ("null"))
            return notAvailable;
        return narrow (text.getDoubleValue());
    }

    return narrow ((double) value);
}

float FeedJson::property (const juce::var& object, const juce::Identifier& key)
{
    const auto* obj = object.getDynamicObject();
    if (obj == nullptr || ! obj->hasProperty (key))
        return notAvailable;
    return toFloat (obj->getProperty (key));
}
