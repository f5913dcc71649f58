#include "sound/AdsrEnvelope.h"

#include "sound/OnePole.h"

#include <algorithm>
#include <iterator>

namespace
{
// max (x, floor) that also maps NaN to the floor, so a bad setting cannot reach a coefficient.
float atLeast (float x, float floor) noexcept { return x > floor ? x : floor; }
} // namespace

void AdsrEnvelope::setParameters (float attackSeconds, float decaySeconds, float sustainLevel,
                                  float releaseSeconds) noexcept
{
    const float settings[4] { attackSeconds, decaySeconds, sustainLevel, releaseSeconds };
    if (std::equal (std::begin (settings), std::end (settings), std::begin (settingsFor)) && sampleRate == sampleRateFor)
        return;
    std::copy (std::begin (settings), std::end (settings), std::begin (settingsFor));
    sampleRateFor = sampleRate;

    // The attack aims at 1.3: 1.3 (1 - exp(-t / tau)) reaches 1 at t = tau ln (1.3 / 0.3) =
    // 1.466 tau, so tau = attack / 1.466. Decay and release get three time constants.
    attackCoef = (float) OnePole::timeCoefficient (atLeast (attackSeconds, 0.0005f) / 1.466 * sampleRate);
    decayCoef = (float) OnePole::timeCoefficient (atLeast (decaySeconds, 0.001f) / 3.0 * sampleRate);
    releaseCoef = (float) OnePole::timeCoefficient (atLeast (releaseSeconds, 0.001f) / 3.0 * sampleRate);
    // NaN counts as 0.
    sustain = sustainLevel > 0.0f ? (sustainLevel < 1.0f ? sustainLevel : 1.0f) : 0.0f;
}
