// The sixteen steps of the tour: a welcome, a clean sound, three places on the equator chosen
// from where the Sun stands now, a free move on the map, two places with strong world sounds,
// the next opposition, square and trine of the coming year, a free turn on the chart wheel, the
// FEEDS, influence and LOCKS demonstrations, and a farewell. The actions reach the instrument
// only through the host.

#include "ui/tour/Tour.h"

#include "sky/AstroMapping.h"
#include "sky/Brevarost.h"
#include "sky/SkyTime.h"
#include "ui/theme/KeyNames.h"
#include "ui/theme/ShownNumber.h"
#include "ui/world/SkyReadouts.h"

#include <cmath>

namespace
{
using Range = Tour::Range;
using Feed = AstroMapping::Feed;

constexpr std::int64_t sixHoursMs = 21600000;
constexpr int alignmentSamples = 1600;   // 400 days of six-hour samples
constexpr float strongAspect = 0.6f;
constexpr std::int64_t wheelMoveMs = 43200000;   // the wheel step wants the sky moved over 12 hours
constexpr double mapMoveDeg = 1.0;
constexpr double bentBodyDeg = 0.5;
constexpr double accentEverySeconds = 4.0;
constexpr int skyGroupBit = 1 << AstroMapping::sky;
constexpr int reverbLockBit = 1 << AstroMapping::rev;
constexpr int allFeedGroups = AstroMapping::allFeedGroupsMask;
constexpr int cavityReverb = 1;

// A longitude difference or position brought into -180 .. 180.
double wrapDegrees (double degrees)
{
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}

// The whole part of t / 2 is even: on for 0 <= t < 2, off for 2 <= t < 4, and so on.
bool inEvenTwoSecondSpan (double t)
{
    return static_cast<long long> (std::floor (t / 2.0)) % 2 == 0;
}

// Sets one bit of a mask through the host's getter and setter; an unchanged mask is not written.
void setMaskBit (const std::function<int()>& get, const std::function<void (int)>& set, int bit, bool on)
{
    const int mask = get();
    const int wanted = on ? (mask | bit) : (mask & ~bit);
    if (wanted != mask)
        set (wanted);
}
} // namespace

//==============================================================================================
void Tour::buildSteps()
{
    steps.clear();
    const auto add = [this] (Step step) { steps.push_back (std::move (step)); };
    const auto sounding = [this] { return soundingDone(); };
    const auto filterBars = [this] { return filterRange(); };
    const auto tensionBars = [this] { return tensionRanges(); };
    const auto influenceBars = [this] { return influenceRanges(); };

    add ({ "Welcome to the tour",
           "Sixteen short steps. At each one the tour changes where you are, or when it is, and then asks you to "
           "play so you can hear the difference. Nothing is lost: your location, your moment and your settings "
           "all come back when you leave.",
           "Press NEXT to begin. Escape leaves at any time.", "plate", {}, {}, {}, {} });

    add ({ "Starting from a clean sound",
           "The tour loads the default sound and lets every part of the world reach it: all feeds on, no locks, "
           "Influence at one, the Cavity reverb. Your own sound is one " + KeyNames::command() + "-Z away.",
           "Play a chord and remember how it sounds.", "plate",
           [this]
           {
               host.showPage (0);
               host.initPatch();
               host.setFeedMask (allFeedGroups);
               host.setLockMask (0);
               host.setInfluence (1.0f);
               host.setReverbMode (cavityReverb);
           },
           sounding, {}, {} });

    // Steps 3 to 5 stand on the equator where the Sun is overhead, opposite, and on the horizon.
    const auto equatorStep = [this, sounding, filterBars] (const char* title, const char* body, const char* prompt,
                                                           double offsetDeg, const char* place, const char* status)
    {
        return Step { title, body, prompt, "map", [this, offsetDeg, place, status] { moveAlongEquator (offsetDeg, place, status); },
                      sounding, filterBars, {} };
    };
    add (equatorStep ("Noon on the equator",
                      "You now stand right under the Sun. A high Sun opens the filter, so the sound is bright. "
                      "Daylight also damps the reverb, so it is short and dry. The bar below shows how far the Sun's "
                      "height can move the filter, from midnight to noon.",
                      "Play the same chord. Bright and dry.", 0.0, "the equator at noon", "tour: noon on the equator"));
    add (equatorStep ("Midnight, on the far side of the world",
                      "The same moment, on the opposite side of the planet. With the Sun below the horizon the filter "
                      "closes and the reverb opens wide. No knob has moved. Only where you stand.",
                      "Play the same chord. Dark and vast.", 180.0, "the equator at midnight",
                      "tour: midnight on the equator"));
    add (equatorStep ("Sunset",
                      "Now the Sun sits on the horizon. Half of the reverb is in daylight and half in night, so the "
                      "left and right sides decay differently.",
                      "Hold one note and listen to the stereo width.", 90.0, "the equator at sunset", "tour: sunset"));

    add ({ "Your turn on the map",
           "Click anywhere on the map while you play. The line under the wheel that begins with \"sky drive\" "
           "prints the push in numbers as you move.",
           "Move yourself somewhere on the map.", "map",
           [this]
           {
               const auto sky = host.getSkyState();
               mapStartLatitude = sky.latitude;
               mapStartLongitude = sky.longitude;
           },
           [this]
           {
               const auto sky = host.getSkyState();
               return std::abs (sky.latitude - mapStartLatitude) > mapMoveDeg
                      || std::abs (wrapDegrees (sky.longitude - mapStartLongitude)) > mapMoveDeg;
           },
           filterBars, {} });

    // Steps 7 and 8 stand where the world sounds loudest and accent it at once, then about every
    // four seconds; only a storm's first accent carries thunder.
    struct WorldSound
    {
        double latitude, longitude;
        const char* place;
        const char* status;
        float rain, quake, firstThunder;
    };
    const auto worldSoundStep = [this, sounding] (const char* title, const char* body, const char* prompt, WorldSound w)
    {
        return Step { title, body, prompt, "map",
                      [this, w]
                      {
                          host.setLocation (w.latitude, w.longitude, w.place);
                          lastAccentSeconds = -10.0;
                          host.showStatus (w.status);
                      },
                      sounding, {},
                      [this, w] (double t)
                      {
                          if (t - lastAccentSeconds > accentEverySeconds)
                          {
                              lastAccentSeconds = t;
                              host.accentWorld (w.rain, w.quake, t < 1.0 ? w.firstThunder : 0.0f);
                          }
                      } };
    };
    add (worldSoundStep ("Tokyo: a shaking ground",
                         "Where the Earth is restless, a low rumble sits under the sound and quakes arrive as thumps. "
                         "The QUAKE feed switches this on and off. The QUAKE fader on the WORLD page sets how loud it is.",
                         "Play low notes and let them ring.",
                         { 35.68, 139.69, "Tokyo", "tour: a shaking ground", 0.0f, 0.85f, 0.0f }));
    add (worldSoundStep ("Singapore: a rainy coast",
                         "Rain becomes a ringing texture under the sound. Clouds soften the reverb. A storm overhead "
                         "rolls thunder, near or far. The WX feed switches this on and off. The RAIN and STORM faders "
                         "on the WORLD page set how loud.",
                         "Play a chord and listen underneath it.",
                         { 1.35, 103.82, "Singapore", "tour: a rainy coast", 0.85f, 0.0f, 0.9f }));

    add (makeAlignmentStep ("The next opposition", 4,
                            "An opposition is the sky at its most tense. It raises resonance, detunes the second "
                            "oscillator and deepens drift."));
    add (makeAlignmentStep ("The next square", 2,
                            "A square is tension too, sharper and briefer than an opposition. Resonance and detune "
                            "rise with its strength."));
    add (makeAlignmentStep ("The next trine", 3, "A trine is the sky at ease. It widens the reverb and steadies the drift."));

    add ({ "Your turn on the wheel",
           "Drag any planet around the wheel. The sky jumps to the real date when that planet was there. Hold "
               + KeyNames::option()
               + " while dragging to bend it into an impossible sky instead. Double-click a planet to put it back.",
           "Drag a planet until the sky changes.", "wheel",
           [this] { wheelStartTime = host.getSkyTime(); },
           [this]
           {
               // A planet bent off its real place, or the sky moved by more than twelve hours.
               const auto sky = host.getSkyState();
               for (const auto offset : sky.bodyOffsetDeg)
                   if (std::abs (offset) > bentBodyDeg)
                       return true;
               return std::llabs (host.getSkyTime() - wheelStartTime) > wheelMoveMs;
           },
           tensionBars, {} });

    add ({ "Feeds: what is allowed in",
           "Each FEEDS button is one source of influence. SUN is space weather. SKY is the planets. WX is the "
           "weather. EARTH is tides and magnetism. QUAKE is tremors. The tour is switching SKY off and on every "
           "two seconds.",
           "Hold a chord and listen for the change.", "feeds",
           [this] { host.setFeedMask (allFeedGroups); },
           [this] { return soundingDone() && secondsInStep() > 8.0; },
           influenceBars,
           [this] (double t)
           {
               // SKY on, off, on, off in two-second spans, then on from 8 s.
               setMaskBit (host.getFeedMask, host.setFeedMask, skyGroupBit, inEvenTwoSecondSpan (t) || t > 8.0);
           } });

    add ({ "Influence: how hard the sky pushes",
           "One slider scales every push at once: nothing at zero, normal at one, double at two. The tour is "
           "sweeping it up to two and back down over twelve seconds.",
           "Hold a chord through the sweep.", "influence", {},
           [this] { return secondsInStep() > 12.5; },
           influenceBars,
           [this] (double t)
           {
               // Up from 0 to 2 over 6 s, back to 0 over 6 s, then 1.
               const double target = t < 6.0 ? t / 3.0 : (t < 12.0 ? 2.0 - (t - 6.0) / 3.0 : 1.0);
               if (std::abs (target - (double) host.getInfluence()) > 0.01)
                   host.setInfluence ((float) target);
           } });

    add ({ "Locks: what the sky may not touch",
           "A lit LOCKS button shields one part of the sound from the sky. The tour is locking and unlocking the "
           "reverb every two seconds. While it is locked, the reverb ignores day and night.",
           "Hold a chord and listen for the change.", "locks",
           [this] { host.setLockMask (0); },
           [this] { return soundingDone() && secondsInStep() > 8.0; },
           {},
           [this] (double t)
           {
               // The reverb lock lit for 2 <= t < 4 and 6 <= t < 8, off otherwise.
               setMaskBit (host.getLockMask, host.setLockMask, reverbLockBit, ! inEvenTwoSecondSpan (t) && t < 8.0);
           } });

    add ({ "The world is yours",
           "SAMPLE NOW returns you to the present. LIVE keeps following the sky as it turns. Every preset is a "
           "sound and a moment together. When you press FINISH, your location, your moment and your settings "
           "come back.",
           "Press FINISH.", "plate", {}, {}, {}, {} });
}

Tour::Step Tour::makeAlignmentStep (const juce::String& title, int aspectType, const juce::String& body)
{
    return { title, body, "Play a chord and hold it.", "wheel",
             [this, aspectType, body] { seekAlignment (aspectType, body); },
             [this] { return soundingDone(); },
             [this] { return tensionRanges(); },
             {} };
}

bool Tour::soundingDone() const
{
    return host.isInstrumentSounding ? host.isInstrumentSounding() : false;
}

//==============================================================================================
void Tour::moveAlongEquator (double offsetDeg, const juce::String& placeName, const juce::String& status)
{
    double subsolarLatitude = 0.0, subsolarLongitude = 0.0;
    Brevarost::subsolarPoint (host.getSkyTime(), subsolarLatitude, subsolarLongitude);
    host.setLocation (0.0, wrapDegrees (subsolarLongitude + offsetDeg), placeName);
    host.showStatus (status);
}

AstroState::Aspect Tour::strongestAspectOf (const AstroState& sky, int aspectType)
{
    AstroState::Aspect best;
    best.type = -1;
    for (const auto& aspect : sky.aspects)
        if (aspect.type == aspectType && (best.type < 0 || aspect.strength > best.strength))
            best = aspect;
    return best;
}

int Tour::strongestOfFirstRun (int count, const std::function<float (int)>& strengthAt)
{
    float best = 0.0f;
    int bestSample = -1;
    bool inRun = false;
    for (int sample = 0; sample < count; ++sample)
    {
        const float strength = strengthAt (sample);
        if (strength >= strongAspect)
        {
            inRun = true;
            if (strength > best)
            {
                best = strength;
                bestSample = sample;
            }
        }
        else if (inRun)
        {
            break;
        }
    }
    return bestSample;
}

juce::String Tour::peakText (std::int64_t utcMs)
{
    const auto civil = SkyTime::civilTimeOf (utcMs);
    return juce::String (civil.date.day) + " " + SkyTime::monthName (civil.date.month) + " "
           + juce::String (civil.date.year) + ", " + juce::String (civil.hour).paddedLeft ('0', 2) + ":"
           + juce::String (civil.minute).paddedLeft ('0', 2) + " UTC";
}

void Tour::seekAlignment (int aspectType, const juce::String& body)
{
    // Six-hour samples of the coming 400 days on a copy of the sky (the place and the body
    // offsets stay the copy's); nothing is published until the peak is known.
    auto sky = host.getSkyState();
    const auto from = host.getSkyTime();
    const auto sampleTime = [from] (int sample) { return from + (std::int64_t) (sample + 1) * sixHoursMs; };
    const auto strengthOfTypeAt = [&] (int sample)
    {
        sky.skyTimeUtcMs = sampleTime (sample);
        Brevarost::computeAll (sky);
        return strongestAspectOf (sky, aspectType).strength;
    };

    const int peak = strongestOfFirstRun (alignmentSamples, strengthOfTypeAt);
    if (peak < 0)
    {
        titleOverride.clear();
        bodyOverride = "There is no such alignment in the coming year. " + body;
        return;
    }

    const auto peakTime = sampleTime (peak);
    sky.skyTimeUtcMs = peakTime;
    Brevarost::computeAll (sky);
    const auto aspect = strongestAspectOf (sky, aspectType);

    host.setSkyTime (peakTime);
    titleOverride = juce::String (AstroState::bodyName (aspect.a)) + " " + AstroState::aspectName (aspectType) + " "
                    + AstroState::bodyName (aspect.b);
    bodyOverride = peakText (peakTime) + ". " + body + " The red line across the wheel is this alignment.";
}

//==============================================================================================
namespace
{
// The sky values as the sound hears them now (a switched-off group at its neutral values) and
// the influence within 0 .. 2.
struct HeardSky
{
    float values[AstroMapping::numFeeds] {};
    float influence = 0.0f;
};

HeardSky heardSky (const Tour::Host& host)
{
    HeardSky heard;
    AstroMapping::normalize (host.getSkyState(), heard.values);
    AstroMapping::applyFeedMask (heard.values, host.getFeedMask());
    heard.influence = ShownNumber::clamp (host.getInfluence(), 0.0f, 2.0f);
    return heard;
}

// The drive with one sky value replaced: a push at either end of what that value can do.
SkyReadouts::Drive driveWith (const HeardSky& heard, Feed feed, float value)
{
    float values[AstroMapping::numFeeds];
    std::copy (std::begin (heard.values), std::end (heard.values), std::begin (values));
    values[feed] = value;
    return SkyReadouts::driveOf (values);
}
} // namespace

// The filter push from the Sun at its lowest to its highest, and where it is now.
std::vector<Tour::Range> Tour::filterRange() const
{
    const auto heard = heardSky (host);
    const float k = heard.influence;
    return { { "filter", driveWith (heard, Feed::sunAlt, 0.0f).cutoff * k, driveWith (heard, Feed::sunAlt, 1.0f).cutoff * k,
               SkyReadouts::driveOf (heard.values).cutoff * k, " oct" } };
}

// Detune and resonance from no tension to full tension, and where they are now.
std::vector<Tour::Range> Tour::tensionRanges() const
{
    const auto heard = heardSky (host);
    const float k = heard.influence;
    const auto calm = driveWith (heard, Feed::tension, 0.0f), tense = driveWith (heard, Feed::tension, 1.0f);
    const auto now = SkyReadouts::driveOf (heard.values);
    return { { "detune", calm.detune * k, tense.detune * k, now.detune * k, " c" },
             { "resonance", calm.resonance * k, tense.resonance * k, now.resonance * k, {} } };
}

// Filter, detune and drift from influence 0 to influence 2, and at the influence now.
std::vector<Tour::Range> Tour::influenceRanges() const
{
    const auto heard = heardSky (host);
    const float k = heard.influence;
    const auto drive = SkyReadouts::driveOf (heard.values);
    return { { "filter", std::min (0.0f, 2.0f * drive.cutoff), std::max (0.0f, 2.0f * drive.cutoff), drive.cutoff * k, " oct" },
             { "detune", 0.0f, 2.0f * drive.detune, drive.detune * k, " c" },
             { "drift", std::min (1.0f, 1.0f + 2.0f * drive.drift), std::max (1.0f, 1.0f + 2.0f * drive.drift),
               1.0f + drive.drift * k, " x" } };
}
