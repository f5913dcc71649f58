/*
 * Changes the displayed sky and publishes it. Each operation builds a full AstroState under
 * publishLock, re-derives its geometry and passes it to commitLocked, which sends out the sky
 * values, sets the status and stores the display. The returned serial then goes to deliverSkyState
 * after the lock is released. Chosen moments and snapshots pass through commitChoice, which raises
 * choiceEpoch so that older engine passes drop their result; relocation and geometry changes leave
 * epoch and status alone.
 */
#include "sky/AstroEngine.h"

#include "sky/AngleMath.h"
#include "sky/AstroMapping.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"
#include "sky/SolarCycle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int chosenMomentGlideMs = 30;
constexpr int relocationGlideMs = 30;
constexpr int geometryGlideMs = 20;
constexpr int snapshotGlideMs = 50;

// False also when no message manager exists, so setLocation then only stores the place.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

double wrapLongitude (double lon) noexcept
{
    // Values already in range are returned untouched, so 180 stays 180 and does not become -180.
    // Outside it the turn is folded: 190 gives reduceDegrees (370) = 10, then -170.
    return (lon < -180.0 || lon > 180.0) ? AngleMath::reduceDegrees (lon + 180.0) - 180.0 : lon;
}

std::int64_t clampMoment (std::int64_t utcMs) noexcept
{
    return std::clamp (utcMs, AstroState::earliestUtcMs, AstroState::latestUtcMs);
}
} // namespace

juce::String AstroEngine::timeOfDayText (std::int64_t utcMs)
{
    const auto t = SkyTime::civilTimeOf (utcMs);
    return juce::String (t.hour) + ":" + juce::String (t.minute).paddedLeft ('0', 2);
}

juce::String AstroEngine::dateTimeText (std::int64_t utcMs)
{
    static const char* const months[] { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const auto t = SkyTime::civilTimeOf (utcMs);
    return juce::String (t.date.day) + " " + months[t.date.month - 1] + " " + juce::String (t.date.year) + " "
           + timeOfDayText (utcMs);
}

void AstroEngine::setSkyTime (std::int64_t utcMs)
{
    utcMs = clampMoment (utcMs);
    // Both flags change before commitChoice raises the epoch. Were the request cleared after that,
    // the engine thread could read the new epoch, still take the request and publish a present
    // sample over this choice.
    atPresent.store (false);
    // A sample of the present that was asked for before this choice is withdrawn with it.
    resampleRequested.store (false);

    AstroState s;
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        // Read inside publishLock, so no engine publication can slip in between this copy and its
        // store and be overwritten with older values.
        s = getDisplayState();
        s.skyTimeUtcMs = utcMs;
        s.fetchTimeUtcMs = services.nowMs();
        copyPlaceAndOffsets (s);
        {
            const juce::ScopedLock sl (displayLock);
            s.locationName = placeName;
        }
        Brevarost::computeAll (s);
        SolarCycle::applyModel (s);
        serial = commitChoice (s, chosenMomentGlideMs, "sky of " + dateTimeText (utcMs) + " UTC");
    }
    // Called after publishLock is released: onSkyState runs at once on this thread, and a callback
    // that changes the sky again would lock the non-recursive mutex twice.
    deliverSkyState (s, serial);
}

void AstroEngine::applySnapshot (const AstroState& snapshot)
{
    auto s = snapshot;
    // The finite test comes first because std::clamp passes a NaN through.
    s.latitude = std::clamp (std::isfinite (s.latitude) ? s.latitude : 0.0, -90.0, 90.0);
    s.longitude = wrapLongitude (std::isfinite (s.longitude) ? s.longitude : 0.0);
    s.skyTimeUtcMs = clampMoment (s.skyTimeUtcMs);
    for (auto& offset : s.bodyOffsetDeg)
        offset = std::isfinite (offset) ? offset : 0.0;

    // The engine's own place and offsets follow the snapshot; otherwise the next setSkyTime or
    // sample would copy the old ones back over it.
    latitude.store (s.latitude);
    longitude.store (s.longitude);
    for (int i = 0; i < AstroState::numBodies; ++i)
        bodyOffsetDeg[i].store (s.bodyOffsetDeg[i]);
    {
        const juce::ScopedLock sl (displayLock);
        placeName = s.locationName;
    }
    atPresent.store (false);
    resampleRequested.store (false);

    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        Brevarost::finalizeGeometry (Brevarost::dayNumber (s.skyTimeUtcMs), s);
        serial = commitChoice (s, snapshotGlideMs, "restored sky of " + dateTimeText (s.skyTimeUtcMs) + " UTC");
    }
    deliverSkyState (s, serial);
}

// With publishLock held: a new epoch (passes that began earlier will not publish), the
// chosen-time status and the publication.
std::uint64_t AstroEngine::commitChoice (const AstroState& s, int glideMs, const juce::String& text)
{
    choiceEpoch.fetch_add (1);
    return commitLocked (s, glideMs, chosenTime, &text);
}

void AstroEngine::setLocation (double lat, double lon, const juce::String& name, bool resample)
{
    if (! std::isfinite (lat) || ! std::isfinite (lon))
        return;

    lat = std::clamp (lat, -90.0, 90.0);
    lon = wrapLongitude (lon);
    // From here on, a sample or live pass computed for other coordinates fails the comparison in
    // commitFromEngine and is dropped.
    latitude.store (lat);
    longitude.store (lon);
    {
        const juce::ScopedLock sl (displayLock);
        placeName = name;
    }

    if (! onMessageThread())
        return;

    AstroState s;
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        // The sky keeps its moment and its live values; what depends on the place is derived anew
        // below.
        s = getDisplayState();
        s.latitude = lat;
        s.longitude = lon;
        s.locationName = name;
        s.rainHere = sampleRainAt (lat, lon);
        computeRumbleAt (lat, lon, s.quakeRumble, s.quakeRumbleBright);
        copyBodyOffsets (s);
        Brevarost::finalizeGeometry (Brevarost::dayNumber (s.skyTimeUtcMs), s);
        const juce::String text = "relocated to " + name;
        // Status -1 leaves skyStatus and displayShowsPresent as they are, so a chosen moment stays
        // a chosen moment after a move.
        serial = commitLocked (s, relocationGlideMs, -1, &text);
    }
    deliverSkyState (s, serial);

    if (resample && atPresent.load())
    {
        atPresent.store (true);
        // The flag is raised before notify, so the woken thread finds it.
        resampleRequested.store (true);
        notify();
    }
}

void AstroEngine::rerenderGeometry()
{
    AstroState s;
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (publishLock);
        s = getDisplayState();
        copyBodyOffsets (s);
        Brevarost::finalizeGeometry (Brevarost::dayNumber (s.skyTimeUtcMs), s);
        // The null text keeps the status line that is showing.
        serial = commitLocked (s, geometryGlideMs, -1, nullptr);
    }
    deliverSkyState (s, serial);
}

AstroState AstroEngine::getDisplayState() const
{
    const juce::ScopedLock sl (displayLock);
    return displayState;
}

void AstroEngine::storeAndNotify (const AstroState& state, const juce::String& status)
{
    // The display is stored before delivery, but no sky values are published and the status code
    // stays.
    deliverSkyState (state, storeDisplay (state, &status));
}

std::uint64_t AstroEngine::storeDisplay (const AstroState& state, const juce::String* status)
{
    const juce::ScopedLock sl (displayLock);
    if (&state != &displayState)
        displayState = state;
    if (status != nullptr)
        statusText = *status;
    // Counted while displayLock is held, so serials follow the order of the stores. fetch_add
    // returns the old count: from 6 this store gets 7.
    return publicationSerial.fetch_add (1) + 1;
}

std::uint64_t AstroEngine::commitLocked (const AstroState& s, int glideMs, int status, const juce::String* text)
{
    mapAndPublishValues (s, glideMs);
    if (status >= 0)
    {
        skyStatus.store (status);
        // online and offline both mean a sky of the present, modelled or not; fillFallbacks reads
        // this to decide whether displayed values may be carried on.
        displayShowsPresent.store (status != chosenTime);
    }
    return storeDisplay (s, text);
}

void AstroEngine::mapAndPublishValues (const AstroState& s, int glideMs)
{
    float values[AstroMapping::numFeeds];
    AstroMapping::normalize (s, values);
    publishSkyValues (values, glideMs, s.aspects);
}

void AstroEngine::deliverSkyState (const AstroState& state, std::uint64_t serial)
{
    if (onMessageThread())
    {
        if (onSkyState)
        {
            // A caller may pass displayState itself; the callback then gets a copy taken under the
            // lock, since the engine thread can write the original meanwhile.
            if (&state == &displayState)
                onSkyState (getDisplayState());
            else
                onSkyState (state);
        }
        return;
    }

    postToMessageThread ([copy = state, serial] (AstroEngine& engine)
    {
        // A newer store (made on the message thread, or posted after this one) overtook this
        // state: it reaches the callback itself, and this older one must not land after it.
        if (engine.publicationSerial.load() == serial && engine.onSkyState)
            engine.onSkyState (copy);
    });
}

void AstroEngine::fillFallbacks (AstroState& state) const
{
    struct Fallback
    {
        float AstroState::* member;
        float fixed;   // NaN: no fixed default
    };
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    static constexpr Fallback fallbacks[] {
        { &AstroState::solarWindSpeed, 400.0f }, { &AstroState::solarWindDensity, 5.0f },
        { &AstroState::bz, 0.0f },               { &AstroState::bt, 5.0f },
        { &AstroState::kp, 2.0f },               { &AstroState::sunspotNumber, 120.0f },
        { &AstroState::f107, 150.0f },           { &AstroState::xrayFluxLong, 1.0e-7f },
        { &AstroState::cloudCover, 30.0f },      { &AstroState::temperature, 15.0f },
        { &AstroState::pressure, 1013.0f },      { &AstroState::precipitation, none },
        { &AstroState::cape, none },             { &AstroState::windSpeed10m, none },
    };

    // A sample of today after a visit to another year must not inherit that year's modelled
    // solar cycle: the values of a chosen or restored moment stay with it.
    const auto modelOfItsOwnMoment = [&state]
    {
        // The model is applied to a copy, so live values that did arrive in state are not
        // overwritten; only its gaps are filled from here.
        auto model = state;
        SolarCycle::applyModel (model);
        return model;
    };
    const auto previous = displayShowsPresent.load() ? getDisplayState() : modelOfItsOwnMoment();

    for (const auto& f : fallbacks)
    {
        auto& value = state.*f.member;
        // A finite value is kept. A missing kp takes the previous one, say 5, and only if that is
        // missing too the fixed 2. Precipitation, missing in both, stays NaN, so readers must
        // expect it.
        if (! std::isfinite (value) && std::isfinite (previous.*f.member))
            value = previous.*f.member;
        if (! std::isfinite (value))
            value = f.fixed;
    }
}
