#include "sky/AstroState.h"

#include "common/OutsideText.h"

#include "sky/AngleMath.h"
#include "sky/NameTable.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const bodyNames[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

// One code point each, no variation selector: U+2609, U+263D, U+263F, U+2640, U+2642 .. U+2646.
const char* const bodySymbols[] { "\xe2\x98\x89", "\xe2\x98\xbd", "\xe2\x98\xbf", "\xe2\x99\x80", "\xe2\x99\x82",
                                  "\xe2\x99\x83", "\xe2\x99\x84", "\xe2\x99\x85", "\xe2\x99\x86" };

const char* const aspectNames[] { "conjunct", "sextile", "square", "trine", "opposite" };

// The live values in member (and JSON) order, each with the range a real measurement can take.
// A value read from a file outside its range is clamped into it, which also keeps the narrowing
// to float well defined.
struct LiveField
{
    const char* key;
    float AstroState::*member;
    double lowest, highest;
};

const LiveField liveFields[] {
    { "solarWindSpeed", &AstroState::solarWindSpeed, 0.0, 5000.0 },
    { "solarWindDensity", &AstroState::solarWindDensity, 0.0, 1000.0 },
    { "bz", &AstroState::bz, -1000.0, 1000.0 },
    { "bt", &AstroState::bt, 0.0, 1000.0 },
    { "kp", &AstroState::kp, 0.0, 9.0 },
    { "sunspotNumber", &AstroState::sunspotNumber, 0.0, 1000.0 },
    { "f107", &AstroState::f107, 0.0, 2000.0 },
    { "xrayFluxLong", &AstroState::xrayFluxLong, 0.0, 1.0 },
    { "cloudCover", &AstroState::cloudCover, 0.0, 100.0 },
    { "temperature", &AstroState::temperature, -100.0, 100.0 },
    { "pressure", &AstroState::pressure, 0.0, 2000.0 },
    { "precipitation", &AstroState::precipitation, 0.0, 1000.0 },
    { "cape", &AstroState::cape, 0.0, 20000.0 },
    { "windSpeed10m", &AstroState::windSpeed10m, 0.0, 200.0 },
};

// The earthquake values, written only when finite; a missing one reads as its default.
struct QuakeField
{
    const char* key;
    float AstroState::*member;
    float fallback;
};

const QuakeField quakeFields[] {
    { "seismicity", &AstroState::seismicity, 0.0f },
    { "rainHere", &AstroState::rainHere, 0.0f },
    { "quakeRumble", &AstroState::quakeRumble, 0.0f },
    { "quakeRumbleBright", &AstroState::quakeRumbleBright, 0.3f },
};

using BodyArray = double[AstroState::numBodies];

//==============================================================================================
// Reading numbers from outside text. juce::var converts as JSON readers expect (a string is
// parsed, a boolean is 0 or 1, null is 0); on top of that nothing non-finite or out of range
// gets through, and no double is narrowed outside its target's range.

bool holdsValue (const juce::var& v) noexcept
{
    return ! v.isVoid() && ! v.isUndefined();
}

double toDouble (const juce::var& v)
{
    return static_cast<double> (v);
}

double finiteOr (double x, double fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

std::int64_t readTime (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return std::clamp (static_cast<std::int64_t> (static_cast<juce::int64> (v)), AstroState::earliestUtcMs, AstroState::latestUtcMs);

    const double x = toDouble (v);

    if (! std::isfinite (x))
        return 0;

    return static_cast<std::int64_t> (std::clamp (x, static_cast<double> (AstroState::earliestUtcMs),
                                                  static_cast<double> (AstroState::latestUtcMs)));
}

std::int32_t readInt (const juce::var& v)
{
    if (v.isInt() || v.isBool())
        return static_cast<int> (v);

    const double x = toDouble (v);   // int64, double and string alike

    if (! std::isfinite (x))
        return 0;

    return static_cast<std::int32_t> (std::clamp (x, -2147483648.0, 2147483647.0));
}

float readUnitFloat (const juce::var& v, float fallback)
{
    if (! holdsValue (v))
        return fallback;

    const double x = toDouble (v);
    return std::isfinite (x) ? static_cast<float> (std::clamp (x, 0.0, 1.0)) : fallback;
}

// A JSON array of up to nine numbers into a per-body array; each element passes `sanitise`.
template <typename Sanitise>
void readBodyArray (const juce::var& v, BodyArray& out, Sanitise sanitise)
{
    if (const auto* array = v.getArray())
        for (int i = 0; i < std::min (array->size(), AstroState::numBodies); ++i)
            out[i] = sanitise (toDouble (array->getReference (i)));
}

double clampLatitudeDegrees (double x) noexcept
{
    return std::clamp (finiteOr (x, 0.0), -90.0, 90.0);
}

//==============================================================================================
juce::var bodyArrayToVar (const BodyArray& values, double (*sanitise) (double) noexcept)
{
    juce::Array<juce::var> array;
    for (double x : values)
        array.add (sanitise (x));
    return array;
}

double writeAngle (double x) noexcept { return AngleMath::reduceDegrees (x); }
double writeFinite (double x) noexcept { return finiteOr (x, 0.0); }
} // namespace

//==============================================================================================
const char* AstroState::bodyName (int index) noexcept { return nameAt (bodyNames, index); }
const char* AstroState::bodySymbol (int index) noexcept { return nameAt (bodySymbols, index); }
const char* AstroState::aspectName (int index) noexcept { return nameAt (aspectNames, index); }

juce::String AstroState::toJson() const
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);

    // Only finite numbers are written: a NaN that reached a member by accident must not turn the
    // whole text into something no JSON reader accepts.
    object->setProperty ("skyTimeUtcMs", static_cast<juce::int64> (skyTimeUtcMs));
    object->setProperty ("latitude", finiteOr (latitude, 51.4779));
    object->setProperty ("longitude", finiteOr (longitude, 0.0));
    object->setProperty ("locationName", locationName);
    object->setProperty ("fetchTimeUtcMs", static_cast<juce::int64> (fetchTimeUtcMs));
    object->setProperty ("isLiveWeather", isLiveWeather);

    for (const auto& field : liveFields)
        if (const float x = this->*field.member; std::isfinite (x))
            object->setProperty (field.key, static_cast<double> (x));

    object->setProperty ("weatherCode", weatherCode);
    object->setProperty ("moonPhase", static_cast<double> (std::isfinite (moonPhase) ? moonPhase : 0.0f));

    for (const auto& field : quakeFields)
        if (const float x = this->*field.member; std::isfinite (x))
            object->setProperty (field.key, static_cast<double> (x));

    object->setProperty ("harmonyIndex", static_cast<double> (std::isfinite (harmonyIndex) ? harmonyIndex : 0.0f));
    object->setProperty ("tensionIndex", static_cast<double> (std::isfinite (tensionIndex) ? tensionIndex : 0.0f));

    object->setProperty ("eclLongDeg", bodyArrayToVar (eclLongDeg, writeAngle));
    object->setProperty ("naturalLongDeg", bodyArrayToVar (naturalLongDeg, writeAngle));
    object->setProperty ("bodyOffsetDeg", bodyArrayToVar (bodyOffsetDeg, writeFinite));
    object->setProperty ("eclLatDeg", bodyArrayToVar (eclLatDeg, writeFinite));
    object->setProperty ("altitudeDeg", bodyArrayToVar (altitudeDeg, writeFinite));

    object->setProperty ("ascendantDeg", AngleMath::reduceDegrees (ascendantDeg));

    juce::Array<juce::var> retro;
    for (bool r : retrograde)
        retro.add (r);
    object->setProperty ("retrograde", retro);

    juce::Array<juce::var> aspectList;
    for (const auto& aspect : aspects)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("a", aspect.a);
        entry->setProperty ("b", aspect.b);
        entry->setProperty ("t", aspect.type);
        entry->setProperty ("s", static_cast<double> (std::isfinite (aspect.strength) ? aspect.strength : 0.0f));
        aspectList.add (juce::var (entry));
    }
    object->setProperty ("aspects", aspectList);

    return juce::JSON::toString (root, true, 15);
}

AstroState AstroState::fromJson (const juce::String& text)
{
    AstroState s;
    const auto root = OutsideText::parseJson (text);
    auto* object = root.getDynamicObject();

    if (object == nullptr)
        return s;

    const auto& props = object->getProperties();

    s.skyTimeUtcMs = readTime (props["skyTimeUtcMs"]);

    // A present key is converted whatever it holds (null gives 0); what is not a finite number
    // keeps the default, the latitude stays on Earth and the longitude is wrapped into -180..180.
    if (props.contains ("latitude"))
        s.latitude = std::clamp (finiteOr (toDouble (props["latitude"]), s.latitude), -90.0, 90.0);

    if (props.contains ("longitude"))
    {
        const double lon = finiteOr (toDouble (props["longitude"]), 0.0);
        s.longitude = (lon < -180.0 || lon > 180.0) ? AngleMath::reduceDegrees (lon + 180.0) - 180.0 : lon;
    }

    if (props.contains ("locationName"))
        s.locationName = OutsideText::boundedName (props["locationName"].toString());

    s.fetchTimeUtcMs = readTime (props["fetchTimeUtcMs"]);
    s.isLiveWeather = static_cast<bool> (props["isLiveWeather"]);

    if (s.skyTimeUtcMs == 0)
        s.skyTimeUtcMs = s.fetchTimeUtcMs;

    // Live values: missing, null or non-finite is "not available" (NaN).
    for (const auto& field : liveFields)
    {
        const auto& v = props[field.key];
        if (! holdsValue (v))
            continue;

        const double x = toDouble (v);
        if (std::isfinite (x))
            s.*field.member = static_cast<float> (std::clamp (x, field.lowest, field.highest));
    }

    s.weatherCode = readInt (props["weatherCode"]);

    {
        const auto& v = props["moonPhase"];
        s.moonPhase = holdsValue (v) ? AngleMath::turnFraction (finiteOr (toDouble (v), 0.0) * 360.0) : 0.0f;
    }

    for (const auto& field : quakeFields)
        s.*field.member = readUnitFloat (props[field.key], field.fallback);

    s.harmonyIndex = readUnitFloat (props["harmonyIndex"], 0.0f);
    s.tensionIndex = readUnitFloat (props["tensionIndex"], 0.0f);

    const auto offset = [] (double x) { return std::isfinite (x) ? std::fmod (x, 360.0) : 0.0; };
    readBodyArray (props["eclLongDeg"], s.eclLongDeg, AngleMath::reduceDegrees);
    readBodyArray (props["naturalLongDeg"], s.naturalLongDeg, AngleMath::reduceDegrees);
    readBodyArray (props["bodyOffsetDeg"], s.bodyOffsetDeg, offset);
    readBodyArray (props["eclLatDeg"], s.eclLatDeg, clampLatitudeDegrees);
    readBodyArray (props["altitudeDeg"], s.altitudeDeg, clampLatitudeDegrees);

    s.ascendantDeg = AngleMath::reduceDegrees (toDouble (props["ascendantDeg"]));

    if (const auto* array = props["retrograde"].getArray())
        for (int i = 0; i < std::min (array->size(), numBodies); ++i)
            s.retrograde[i] = static_cast<bool> (array->getReference (i));

    // A text written before natural longitudes were kept: they are the written longitudes.
    if (std::all_of (std::begin (s.naturalLongDeg), std::end (s.naturalLongDeg), [] (double x) { return x == 0.0; }))
        std::copy (std::begin (s.eclLongDeg), std::end (s.eclLongDeg), std::begin (s.naturalLongDeg));

    // Aspects index the body tables, so an entry whose bodies or type are not in their tables is
    // dropped here, before any reader sees it; the strength is kept within 0..1.
    if (const auto* array = props["aspects"].getArray())
    {
        for (const auto& element : *array)
        {
            auto* entry = element.getDynamicObject();
            if (entry == nullptr)
                continue;

            const auto& e = entry->getProperties();
            Aspect aspect;
            aspect.a = readInt (e["a"]);
            aspect.b = readInt (e["b"]);
            aspect.type = readInt (e["t"]);
            aspect.strength = readUnitFloat (e["s"], 0.0f);

            const auto isBody = [] (int i) { return i >= 0 && i < numBodies; };
            if (isBody (aspect.a) && isBody (aspect.b) && aspect.a != aspect.b
                && aspect.type >= 0 && aspect.type < numAspectTypes)
                s.aspects.push_back (aspect);
        }
    }

    return s;
}
