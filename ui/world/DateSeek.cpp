/*
 * Carries out the wheel's gestures on the engine along two separate paths. Moving through time
 * switches live off and then calls setSkyTime; bending writes bodyOffsetDeg and then calls
 * rerenderGeometry. scrub and dragBody start from the display state, so their steps and offsets
 * are relative to the sky as last shown.
 */
#include "ui/world/DateSeek.h"

#include "sky/AngleMath.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"
#include "ui/theme/KeyNames.h"

#include <algorithm>
#include <cmath>

namespace
{
// Must pass before body is used as an index into naturalLongDeg or bodyOffsetDeg.
bool isBody (int body) noexcept
{
    return body >= 0 && body < AstroState::numBodies;
}

juce::String bodyName (int body)
{
    return juce::String::fromUTF8 (AstroState::bodyName (body));
}

std::int64_t shownSkyTime (AstroEngine& engine)
{
    // The lock covers this one read and is released before the caller goes on to setSkyTime.
    const juce::ScopedLock sl (engine.displayLock);
    return engine.displayState.skyTimeUtcMs;
}

double naturalLongitude (AstroEngine& engine, int body)
{
    const juce::ScopedLock sl (engine.displayLock);
    return engine.displayState.naturalLongDeg[body];
}
} // namespace

void DateSeek::leaveLive (juce::RangedAudioParameter& live)
{
    if (live.convertFrom0to1 (live.getValue()) <= 0.5f)
        return;
    live.beginChangeGesture();
    live.setValueNotifyingHost (live.convertTo0to1 (0.0f));
    live.endChangeGesture();
}

void DateSeek::scrub (AstroEngine& engine, juce::RangedAudioParameter& live, double days)
{
    // A NaN would pass through the clamp below, and converting it to an integer is undefined.
    if (! std::isfinite (days))
        return;

    leaveLive (live);

    // The whole span of the instrument's calendar is about 4e15 ms; a larger step lands at an end
    // of it all the same, and keeping the step within that stays clear of int64 overflow.
    constexpr double widest = 1.0e16;
    const auto step = static_cast<std::int64_t> (std::clamp (days * static_cast<double> (SkyTime::msPerDay), -widest, widest));
    engine.setSkyTime (shownSkyTime (engine) + step);
}

juce::String DateSeek::dragBody (AstroEngine& engine, juce::RangedAudioParameter& live, int body, double longitudeDeg,
                                 bool bend)
{
    if (! isBody (body) || ! std::isfinite (longitudeDeg))
        return {};

    if (bend)
    {
        // The difference wraps: a natural place of 350 and a pointer at 10 give +20, not -340.
        const double offset = AngleMath::signedDifference (longitudeDeg, naturalLongitude (engine, body));
        // Stored before the rerender, so that the geometry is derived from the new offset.
        engine.bodyOffsetDeg[body].store (offset);
        engine.rerenderGeometry();
        return bodyName (body) + " displaced " + juce::String (offset) + juce::String::fromUTF8 ("\xc2\xb0")
               + "  (double-click to restore)";
    }

    // Live is left before the search, so it stays off even when no moment is found.
    leaveLive (live);

    // The seek looks for the natural place under the pointer: the bend is taken out.
    const double target = longitudeDeg - engine.bodyOffsetDeg[body].load();
    bool found = false;
    const auto moment = Brevarost::solveTimeForBodyLongitude (body, target, shownSkyTime (engine), found);
    if (! found)
        return bodyName (body) + " can never stand there (hold " + KeyNames::option() + " to bend reality)";

    engine.setSkyTime (moment);
    return bodyName (body) + " leads the sky through time";
}

juce::String DateSeek::restoreBody (AstroEngine& engine, int body)
{
    if (! isBody (body))
        return {};

    engine.bodyOffsetDeg[body].store (0.0);
    engine.rerenderGeometry();
    return bodyName (body) + " restored to the true sky";
}
