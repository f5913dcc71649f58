/*
 * Turns a sky state into the panel's texts, keeping nothing between calls. composeReadout joins
 * the state's numbers with the X-ray class and the moon's name, and ends with driveLine, which
 * takes its sums from driveOf. Those sums are for influence 1 and are scaled only when driveLine
 * formats them. composeChart and composeStatus work independently of that path.
 */
#include "ui/world/SkyReadouts.h"

#include "sky/AstroEngine.h"
#include "sky/AstroState.h"
#include "ui/theme/ShownNumber.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::String degree = juce::String::fromUTF8 ("\xc2\xb0");
const juce::String retrogradeMark = juce::String::fromUTF8 ("\xe2\x84\x9e");   // ℞

juce::String g (double value) { return ShownNumber::general (value); }
juce::String f1 (double value) { return ShownNumber::fixed (value, 1); }
juce::String f2 (double value) { return ShownNumber::fixed (value, 2); }

// The sound pushes the read-out reports, scaled by the influence k.
juce::String driveLine (const float (&v)[AstroMapping::numFeeds], float k)
{
    const auto drive = SkyReadouts::driveOf (v);
    // Tension 0.3 at influence 1 gives 9.6 cents, shown as +9c. The plus is added by hand below,
    // since a String made from an int carries only a minus.
    const int detune = static_cast<int> (drive.detune * k);   // truncated toward zero

    return "sky drive:  cutoff " + ShownNumber::signedFixed (drive.cutoff * k, 1) + " oct"
           + "   reso " + ShownNumber::signedFixed (drive.resonance * k, 1)
           + "   det " + (detune >= 0 ? "+" : "") + juce::String (detune) + "c"
           + "   drift x" + f1 (drive.drift * k + 1.0f);
}
} // namespace

namespace SkyReadouts
{
Drive driveOf (const float (&v)[AstroMapping::numFeeds]) noexcept
{
    using F = AstroMapping::Feed;
    Drive d;
    // A sunAlt of 0.35 without wind or cloud leaves the cutoff alone. With sunAlt 0.85, solarWind
    // 0.5 and cloud 0.5 the shift is 1.4 + 0.9 - 0.35 = 1.95 octaves.
    d.cutoff = (v[F::sunAlt] - 0.35f) * 2.8f + v[F::solarWind] * 1.8f - 0.7f * v[F::cloud];
    d.resonance = 2.0f * v[F::f107] + 2.5f * v[F::tension];
    d.detune = 32.0f * v[F::tension];
    // At zero tension a kp of 0.2 is neutral; kp 0 gives -0.5, a drift factor of 0.5 at influence
    // 1.
    d.drift = 1.2f * v[F::tension] + (2.5f * v[F::kp] - 0.5f);
    return d;
}

juce::String xrayClass (float flux)
{
    // Without this test NaN, zero and negative fluxes would fail every band and read "A0", like a
    // weak but real flux.
    if (! std::isfinite (flux) || flux <= 0.0f)
        return ShownNumber::dash();

    struct Band
    {
        const char* letter;
        float threshold;
    };
    // Strongest first, because the first threshold reached wins. X has no upper limit, so 2e-3
    // reads "X20.0".
    static constexpr Band bands[] { { "X", 1e-4f }, { "M", 1e-5f }, { "C", 1e-6f }, { "B", 1e-7f }, { "A", 1e-8f } };

    for (const auto& band : bands)
        if (flux >= band.threshold)
            return band.letter + f1 (flux / band.threshold);
    return "A0";
}

juce::String moonPhaseName (float phase)
{
    static const char* const names[] { "New Moon",  "Waxing Crescent", "First Quarter", "Waxing Gibbous",
                                       "Full Moon", "Waning Gibbous",  "Last Quarter",  "Waning Crescent" };
    if (! std::isfinite (phase))
        return ShownNumber::dash();

    // Shifted by half an eighth, so each name covers the eighth centred on its phase.
    const auto eighth = std::floor (std::fmod (phase + 0.0625f, 1.0f) * 8.0f);
    // Phase 0.97 shifts to 1.0325, wraps to 0.0325 and lands in eighth 0, New Moon again. fmod
    // keeps a negative sign, so the clamp stops a negative phase from indexing before the table.
    return names[std::clamp (static_cast<int> (eighth), 0, 7)];
}

juce::String composeReadout (const AstroState& s, const float (&values)[AstroMapping::numFeeds], float influence)
{
    // Affects only the drive line; at 0 that line shows no push and a drift of x1.0.
    const auto k = ShownNumber::clamp (influence, 0.0f, 2.0f);

    return "wind " + g (s.solarWindSpeed) + "  Kp " + f1 (s.kp) + "  SSN " + g (s.sunspotNumber) + "  sun alt "
           + g (s.altitudeDeg[0]) + degree + "\n"
           + "X-ray " + xrayClass (s.xrayFluxLong) + "  cloud " + g (s.cloudCover) + "%  " + moonPhaseName (s.moonPhase) + "\n"
           + "harmony " + f2 (s.harmonyIndex) + "  tension " + f2 (s.tensionIndex)
           + (s.isLiveWeather ? "  [live wx]" : "  [modeled wx]") + "\n"
           + "tide " + f2 (s.tideIndex) + "  cape " + g (s.cape) + "  B " + g (s.fieldMicroTesla) + "uT" + "  dec "
           + g (s.declinationDeg) + degree + "  quakes " + f2 (s.seismicity) + "\n"
           + driveLine (values, k);
}

juce::String composeChart (const AstroState& s)
{
    auto text = "ASC " + f1 (s.ascendantDeg) + degree;

    // Collected first so that the mark appears once, and only when some body is retrograde.
    juce::String retrograde;
    for (int body = 0; body < AstroState::numBodies; ++body)
        if (s.retrograde[body])
            retrograde << " " << AstroState::bodyName (body);
    if (retrograde.isNotEmpty())
        text << "   " << retrogradeMark << retrograde;
    text << "\n";

    const auto shown = std::min<size_t> (3, s.aspects.size());
    for (size_t i = 0; i < shown; ++i)
    {
        const auto& aspect = s.aspects[i];
        text << AstroState::bodyName (aspect.a) << " " << AstroState::aspectName (aspect.type) << " "
             << AstroState::bodyName (aspect.b) << "  (" << f2 (aspect.strength) << ")\n";
    }
    return text;
}

juce::String composeStatus (int skyStatus, bool liveFollow, const juce::String& engineText)
{
    // liveFollow matters only while online. Sampling replaces the engine's text, and a status not
    // listed shows it without a prefix.
    switch (skyStatus)
    {
        case AstroEngine::offline:  return "offline | " + engineText;
        case AstroEngine::online:   return (liveFollow ? "live | " : "online | ") + engineText;
        case AstroEngine::sampling: return "sampling the sky...";
        default:                    return engineText;
    }
}
} // namespace SkyReadouts
