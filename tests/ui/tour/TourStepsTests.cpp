// The sixteen steps over a fake host: their texts and targets, what each enter does, each done
// test met and not met, the ticks of the world-sound, feeds, influence and locks steps, the
// alignment search, and the bars.

#include "tests/ui/tour/FakeTourHost.h"

#include "sky/AstroMapping.h"
#include "ui/theme/KeyNames.h"
#include "ui/world/SkyReadouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Runs each test on a tour already started over a fresh fake. A test enters a step by its card
// number, then either calls that step's done and tick itself with chosen times, or goes through
// doneAfter, which moves the step's start back and lets the tour's own clock handler do the work.
// No test has to wait for real time, and results are read from the fake's fields and log or from
// the tour's card.
class TourSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tour is started here, so what start() logs is already in the log when a test begins.
        // Tests therefore note the log's size before they act and look only at what follows.
        tour = std::make_unique<Tour> (fake.host());
        tour->start();
    }

    // Enters step n as the card counts them (1 to 16).
    Tour::Step& enter (int n)
    {
        // goTo counts from 0, so enter (7) goes to index 6. It ignores an index outside the steps,
        // so n must stay within 1 to 16. Entering the current step again runs its entry afresh,
        // which the loops below rely on.
        tour->goTo (n - 1);
        return tour->steps[(size_t) n - 1];
    }

    // Pretends the current step was entered `seconds` ago, then runs one beat of the clock.
    bool doneAfter (double seconds)
    {
        // Moving the start back makes the clock see the elapsed time at once. advance() also runs
        // the step's tick with that time, so a call may change masks or influence as well as
        // card.done. The result is worked out anew at each beat and can go from true back to
        // false.
        tour->stepStartSeconds = Tour::nowSeconds() - seconds;
        tour->advance();
        return tour->card.done;
    }

    // Members are destroyed in reverse order, so the tour goes first, while the fake its callbacks
    // point to is still alive.
    FakeTourHost fake;
    std::unique_ptr<Tour> tour;
};

// The longitude of the point under the Sun at a moment.
double subsolarLongitude (std::int64_t utcMs)
{
    // subsolarPoint fills both values by reference. Only the longitude is passed on.
    double latitude = 0.0, longitude = 0.0;
    Brevarost::subsolarPoint (utcMs, latitude, longitude);
    return longitude;
}
} // namespace

TEST_F (TourSteps, TitlesTextsTargetsAndPromptsInOrder)
{
    struct Expected
    {
        const char* title;
        juce::String body;
        const char* focus;
        const char* prompt;
        // Whether the step has a done test, bars and a tick at all. What they do is left to the
        // tests below.
        bool hasDone, hasRanges, hasTick;
    };
    // The table takes its key names from KeyNames, as a text built the same way would, so it
    // cannot notice a wrong spelling. The two checks after the loop compare with the literal names
    // for that reason.
    const auto undoKey = KeyNames::command() + "-Z", bendKey = KeyNames::option();
    const Expected expected[16] {
        { "Welcome to the tour",
          "Sixteen short steps. At each one the tour changes where you are, or when it is, and then asks you to play "
          "so you can hear the difference. Nothing is lost: your location, your moment and your settings all come back "
          "when you leave.",
          "plate", "Press NEXT to begin. Escape leaves at any time.", false, false, false },
        { "Starting from a clean sound",
          "The tour loads the default sound and lets every part of the world reach it: all feeds on, no locks, "
          "Influence at one, the Cavity reverb. Your own sound is one " + undoKey + " away.",
          "plate", "Play a chord and remember how it sounds.", true, false, false },
        { "Noon on the equator",
          "You now stand right under the Sun. A high Sun opens the filter, so the sound is bright. Daylight also damps "
          "the reverb, so it is short and dry. The bar below shows how far the Sun's height can move the filter, from "
          "midnight to noon.",
          "map", "Play the same chord. Bright and dry.", true, true, false },
        { "Midnight, on the far side of the world",
          "The same moment, on the opposite side of the planet. With the Sun below the horizon the filter closes and "
          "the reverb opens wide. No knob has moved. Only where you stand.",
          "map", "Play the same chord. Dark and vast.", true, true, false },
        { "Sunset",
          "Now the Sun sits on the horizon. Half of the reverb is in daylight and half in night, so the left and right "
          "sides decay differently.",
          "map", "Hold one note and listen to the stereo width.", true, true, false },
        { "Your turn on the map",
          "Click anywhere on the map while you play. The line under the wheel that begins with \"sky drive\" prints "
          "the push in numbers as you move.",
          "map", "Move yourself somewhere on the map.", true, true, false },
        { "Tokyo: a shaking ground",
          "Where the Earth is restless, a low rumble sits under the sound and quakes arrive as thumps. The QUAKE feed "
          "switches this on and off. The QUAKE fader on the WORLD page sets how loud it is.",
          "map", "Play low notes and let them ring.", true, false, true },
        { "Singapore: a rainy coast",
          "Rain becomes a ringing texture under the sound. Clouds soften the reverb. A storm overhead rolls thunder, "
          "near or far. The WX feed switches this on and off. The RAIN and STORM faders on the WORLD page set how loud.",
          "map", "Play a chord and listen underneath it.", true, false, true },
        { "The next opposition",
          "An opposition is the sky at its most tense. It raises resonance, detunes the second oscillator and deepens "
          "drift.",
          "wheel", "Play a chord and hold it.", true, true, false },
        { "The next square",
          "A square is tension too, sharper and briefer than an opposition. Resonance and detune rise with its "
          "strength.",
          "wheel", "Play a chord and hold it.", true, true, false },
        { "The next trine", "A trine is the sky at ease. It widens the reverb and steadies the drift.",
          "wheel", "Play a chord and hold it.", true, true, false },
        { "Your turn on the wheel",
          "Drag any planet around the wheel. The sky jumps to the real date when that planet was there. Hold " + bendKey
              + " while dragging to bend it into an impossible sky instead. Double-click a planet to put it back.",
          "wheel", "Drag a planet until the sky changes.", true, true, false },
        { "Feeds: what is allowed in",
          "Each FEEDS button is one source of influence. SUN is space weather. SKY is the planets. WX is the weather. "
          "EARTH is tides and magnetism. QUAKE is tremors. The tour is switching SKY off and on every two seconds.",
          "feeds", "Hold a chord and listen for the change.", true, true, true },
        { "Influence: how hard the sky pushes",
          "One slider scales every push at once: nothing at zero, normal at one, double at two. The tour is sweeping it "
          "up to two and back down over twelve seconds.",
          "influence", "Hold a chord through the sweep.", true, true, true },
        { "Locks: what the sky may not touch",
          "A lit LOCKS button shields one part of the sound from the sky. The tour is locking and unlocking the reverb "
          "every two seconds. While it is locked, the reverb ignores day and night.",
          "locks", "Hold a chord and listen for the change.", true, false, true },
        { "The world is yours",
          "SAMPLE NOW returns you to the present. LIVE keeps following the sky as it turns. Every preset is a sound and "
          "a moment together. When you press FINISH, your location, your moment and your settings come back.",
          "plate", "Press FINISH.", false, false, false },
    };
    // An assertion rather than an expectation: the loop indexes sixteen steps and must not run on
    // a shorter list.
    ASSERT_EQ (tour->steps.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
    {
        const auto& step = tour->steps[i];
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (step.title, expected[i].title);
        EXPECT_EQ (step.body, expected[i].body);
        EXPECT_EQ (step.focus, expected[i].focus);
        EXPECT_EQ (step.prompt, expected[i].prompt);
        // An empty std::function converts to false, so this compares whether a callback is set
        // without calling it.
        EXPECT_EQ ((bool) step.done, expected[i].hasDone);
        EXPECT_EQ ((bool) step.ranges, expected[i].hasRanges);
        EXPECT_EQ ((bool) step.tick, expected[i].hasTick);
    }

    // Key names are this platform's.
    EXPECT_TRUE (tour->steps[1].body.endsWith ("Your own sound is one Ctrl-Z away."));
    EXPECT_TRUE (tour->steps[11].body.contains ("Hold Alt while dragging to bend it"));
}

TEST_F (TourSteps, TheCleanSoundLetsTheWholeWorldIn)
{
    // Each setting starts away from the value the step wants, so a setter that was skipped would
    // show. These direct writes leave no log entries.
    fake.feedMask = 2;
    fake.lockMask = 1023;
    fake.influence = 0.2f;
    const auto before = fake.log.size();
    auto& step = enter (2);
    // The whole list is compared, so a missing call, an extra one or a changed order fails. The
    // reverb mode already differs, as the fake starts at 0.
    EXPECT_EQ (fake.logSince (before), (std::vector<std::string> { "showPage 0", "initPatch", "setFeedMask 31",
                                                                   "setLockMask 0", "setInfluence 1.00",
                                                                   "setReverbMode 1" }));
    fake.sounding = false;
    EXPECT_FALSE (step.done());
    fake.sounding = true;
    // Here the answer travels through advance() to the card, whereas the check above asks the step
    // itself. A tenth of a second is enough once the instrument sounds.
    EXPECT_TRUE (doneAfter (0.1));
}

TEST_F (TourSteps, TheEquatorStepsStandWhereTheSunIsOverheadOppositeAndOnTheHorizon)
{
    // 04:00 and 18:40 UTC: the Sun overhead east of 90 and west of -90.
    for (const auto moment : { FakeTourHost::startTime - 8 * 3600000LL, FakeTourHost::startTime + 6 * 3600000LL + 40 * 60000LL })
    {
        // Written straight into the record, so the derived values are stale until the step calls
        // setLocation, which recomputes them for the new place and this moment.
        fake.sky.skyTimeUtcMs = moment;
        const double s = subsolarLongitude (moment);
        SCOPED_TRACE (s);
        // The Sun moves 15 degrees of longitude an hour, so 04:00 UTC puts it near 120 and 18:40
        // near -100. The two moments make the wrap at 180 happen in different cases: from 120,
        // sunset lies at 210, which must become -150, while from -100 midnight lies at 80.
        const bool east = s > 90.0;
        // If the moments were changed so that the Sun stood between -90 and 90, the expected
        // longitudes below would no longer cover both sides, so the test stops here.
        ASSERT_TRUE (east || s < -90.0);

        // The Sun's height there: overhead but for its declination, as far below, and on the horizon.
        double subsolarLatitude = 0.0, unused = 0.0;
        Brevarost::subsolarPoint (moment, subsolarLatitude, unused);
        // On the equator the noon Sun misses the zenith by its declination. With the subsolar
        // point 6 degrees south, noon stands at 84 degrees and midnight at -84. A quarter turn
        // away the height is 0 whatever the declination.
        const double highest = 90.0 - std::abs (subsolarLatitude);

        const struct
        {
            int step;
            double longitude;
            const char* place;
            const char* status;
            double sunAltitude;
        } cases[] {
            { 3, s, "the equator at noon", "tour: noon on the equator", highest },
            { 4, east ? s - 180.0 : s + 180.0, "the equator at midnight", "tour: midnight on the equator", -highest },
            { 5, east ? s + 90.0 - 360.0 : s + 90.0, "the equator at sunset", "tour: sunset", 0.0 },
        };
        for (const auto& c : cases)
        {
            enter (c.step);
            EXPECT_EQ (fake.sky.latitude, 0.0);
            EXPECT_NEAR (fake.sky.longitude, c.longitude, 1e-9);
            EXPECT_GE (fake.sky.longitude, -180.0);
            EXPECT_LE (fake.sky.longitude, 180.0);
            EXPECT_EQ (fake.sky.locationName, c.place);
            // The step may change only the place. The next case reads the same moment again.
            EXPECT_EQ (fake.sky.skyTimeUtcMs, moment);
            EXPECT_EQ (fake.statuses.back(), c.status);
            // Index 0 is the Sun. The height comes from computeAll and not from the subsolar
            // point, so this compares two calculations and allows half a degree between them.
            EXPECT_NEAR (fake.sky.altitudeDeg[0], c.sunAltitude, 0.5);
        }
    }
}

TEST_F (TourSteps, TheMapStepWantsAMoveOfMoreThanOneDegree)
{
    // Each axis is judged by itself: 0.9 degree of latitude together with 0.9 of longitude is
    // about 1.3 degrees of travel, yet it does not count. Longitude is taken the short way round,
    // since 179.5 to -179.8 differs by 359.3 as plain numbers.
    const struct
    {
        double fromLat, fromLon, toLat, toLon;
        bool done;
    } cases[] {
        { 10.0, 179.5, 10.0, -179.8, false },   // 0.7 degree across the date line
        { 10.0, 179.5, 10.0, -178.9, true },    // 1.6 degree across it
        { 10.0, 20.0, 11.2, 20.0, true },       // latitude alone
        { 10.0, 20.0, 10.9, 20.9, false },
        { 10.0, 20.0, 10.0, 21.0, false },      // exactly one degree is not more
    };
    for (const auto& c : cases)
    {
        fake.sky.latitude = c.fromLat;
        fake.sky.longitude = c.fromLon;
        // The starting place has to be set before the step is entered, because entering is what
        // makes it the reference. The first done check shows that standing still is not a move.
        auto& step = enter (6);
        EXPECT_FALSE (step.done());
        fake.sky.latitude = c.toLat;
        fake.sky.longitude = c.toLon;
        EXPECT_EQ (step.done(), c.done) << c.fromLon << " to " << c.toLon;
    }
}

TEST_F (TourSteps, TheWorldSoundStepsMoveAndAccentEveryFourSeconds)
{
    auto& tokyo = enter (7);
    EXPECT_EQ (fake.sky.locationName, "Tokyo");
    EXPECT_DOUBLE_EQ (fake.sky.latitude, 35.68);
    EXPECT_DOUBLE_EQ (fake.sky.longitude, 139.69);
    EXPECT_EQ (fake.statuses.back(), "tour: a shaking ground");

    std::vector<double> at;
    for (int i = 1; i <= 90; ++i)
    {
        const auto count = fake.accents.size();
        // The tick gets its time as an argument, so nine seconds pass at once. Times are made as i
        // / 10.0 and not by adding 0.1, so they equal the literals below exactly instead of
        // drifting.
        tokyo.tick (i / 10.0);
        if (fake.accents.size() > count)
            at.push_back (i / 10.0);
    }
    // The first beat accents at once. The beat at 4.1 is still silent and the one at 4.2 accents,
    // so on this grid the gap is 4.1 seconds and the third accent falls at 8.3.
    ASSERT_EQ (at, (std::vector<double> { 0.1, 4.2, 8.3 }));
    for (const auto& accent : fake.accents)
    {
        EXPECT_EQ (accent.rain, 0.0f);
        EXPECT_EQ (accent.quake, 0.85f);
        EXPECT_EQ (accent.thunder, 0.0f);
    }

    fake.accents.clear();
    auto& singapore = enter (8);
    EXPECT_EQ (fake.sky.locationName, "Singapore");
    EXPECT_DOUBLE_EQ (fake.sky.latitude, 1.35);
    EXPECT_DOUBLE_EQ (fake.sky.longitude, 103.82);
    EXPECT_EQ (fake.statuses.back(), "tour: a rainy coast");
    for (int i = 1; i <= 90; ++i)
        singapore.tick (i / 10.0);
    ASSERT_EQ (fake.accents.size(), 3u);
    // Thunder comes with the first accent only, while rain comes with each of the three.
    EXPECT_EQ (fake.accents[0].thunder, 0.9f);
    EXPECT_EQ (fake.accents[1].thunder, 0.0f);
    EXPECT_EQ (fake.accents[2].thunder, 0.0f);
    for (const auto& accent : fake.accents)
        EXPECT_EQ (accent.rain, 0.85f);

    // Entering again accents again at once.
    fake.accents.clear();
    enter (8);
    // The last accent before this was more than eight seconds into the step. Had entering kept
    // that time, a beat at 0.1 would stay silent.
    singapore.tick (0.1);
    EXPECT_EQ (fake.accents.size(), 1u);

    fake.sounding = false;
    // Time does not finish this step: five silent seconds leave it open, and a tenth of a second
    // with sound closes it.
    EXPECT_FALSE (doneAfter (5.0));
    fake.sounding = true;
    EXPECT_TRUE (doneAfter (0.1));
}

TEST_F (TourSteps, TheFirstRunOfStrongSamplesGivesItsStrongestSample)
{
    const struct
    {
        std::vector<float> strengths;
        int expected;
        // How many samples may be read. In the first case the run covers samples 1 to 3, sample 4
        // at 0.5 ends it, and the search stops after five reads with sample 2, the 0.9, as its
        // answer.
        size_t asked;
    } cases[] {
        { { 0.5f, 0.7f, 0.9f, 0.8f, 0.5f, 0.95f }, 2, 5 },   // the later 0.95 is never looked at
        { { 0.7f, 0.7f, 0.5f }, 0, 3 },                      // the earliest of equal strengths
        { { 0.1f, 0.59f, 0.0f }, -1, 3 },
        { { 0.2f, 0.6f }, 1, 2 },                            // exactly 0.6 counts; a run may end with the samples
        { {}, -1, 0 },
    };
    for (const auto& c : cases)
    {
        size_t asked = 0;
        // The count and a callback are all the search gets, so it can work out samples one at a
        // time. With a count of 0 the callback must not be called, as there is no element to
        // return. A result of -1 means that no sample reached 0.6.
        const int found = Tour::strongestOfFirstRun ((int) c.strengths.size(), [&] (int sample)
        {
            ++asked;
            return c.strengths[(size_t) sample];
        });
        EXPECT_EQ (found, c.expected);
        EXPECT_EQ (asked, c.asked);
    }
}

TEST_F (TourSteps, AnAlignmentStepMovesTheSkyToThePeakOfTheNextAspect)
{
    EXPECT_EQ (Tour::peakText (1804230240000), "5 March 2027, 07:04 UTC");

    const struct
    {
        // The type number is what strongestAspectOf and seekAlignment take, and the name is the
        // word the card puts between the two bodies.
        int step, type;
        const char* name;
    } cases[] { { 9, 4, "opposite" }, { 10, 2, "square" }, { 11, 3, "trine" } };

    for (const auto& c : cases)
    {
        // Each search starts from the same moment and not from the peak the previous case moved
        // to.
        fake.sky.skyTimeUtcMs = FakeTourHost::startTime;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        enter (c.step);
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
        SCOPED_TRACE (c.name);

        const auto peak = fake.sky.skyTimeUtcMs;
        const auto moved = peak - FakeTourHost::startTime;
        EXPECT_GT (moved, 0);
        // A sample is 21600000 ms, or six hours, so 1600 of them reach 400 days ahead.
        EXPECT_LE (moved, 1600LL * 21600000);
        // The peak is one of the samples, a whole number of six-hour steps after the start, and
        // not a moment refined between them.
        EXPECT_EQ (moved % 21600000, 0);

        // The card names the aspect that is strong at the peak and dates it.
        const auto aspect = Tour::strongestAspectOf (fake.sky, c.type);
        EXPECT_GE (aspect.strength, 0.6f);
        EXPECT_EQ (tour->card.titleLabel.getText(), juce::String (AstroState::bodyName (aspect.a)) + " " + c.name + " "
                                                          + AstroState::bodyName (aspect.b));
        // The step's own text stays as it was. The date and the closing sentence are added only in
        // what the card shows.
        const auto& body = tour->steps[(size_t) c.step - 1].body;
        EXPECT_EQ (tour->card.bodyLabel.getText(),
                   Tour::peakText (peak) + ". " + body + " The red line across the wheel is this alignment.");

        // The sample before the peak is weaker or below the run.
        auto before = fake.sky;
        before.skyTimeUtcMs = peak - 21600000;
        Brevarost::computeAll (before);
        EXPECT_LE (Tour::strongestAspectOf (before, c.type).strength, aspect.strength);

        // Printed for information. The time depends on the machine, so no check is made on it.
        std::cout << "[ search ] " << c.name << " found " << (moved / 3600000) << " h ahead in " << elapsedMs
                  << " ms" << std::endl;
    }

    // An aspect type that never occurs: the sky stays, the card says so.
    const auto before = fake.log.size();
    const auto skyTime = fake.sky.skyTimeUtcMs;
    // Entering another step clears the title and text left by the trine search, so what is checked
    // next comes from the failed search alone. Step 3 changes only the place, so the moment should
    // still be the one noted above.
    tour->goTo (2);
    tour->seekAlignment (7, "Body text.");
    EXPECT_TRUE (tour->titleOverride.isEmpty());
    EXPECT_EQ (tour->bodyOverride, "There is no such alignment in the coming year. Body text.");
    for (const auto& entry : fake.logSince (before))
        EXPECT_NE (entry.rfind ("setSkyTime", 0), 0u) << entry;
    EXPECT_EQ (fake.sky.skyTimeUtcMs, skyTime);
}

TEST_F (TourSteps, TheWheelStepWantsAPlanetBentOrTheSkyMovedOverTwelveHours)
{
    // Twelve hours in milliseconds. The limit itself does not count, one millisecond more does,
    // and the direction does not matter. An offset works the same way: 0.5 degree is not enough,
    // 0.6 either way is.
    const std::int64_t twelveHours = 43200000;
    const struct
    {
        std::int64_t shift;
        double offset;
        bool done;
    } cases[] {
        { 0, 0.0, false },
        { twelveHours, 0.0, false },
        { twelveHours + 1, 0.0, true },
        { -twelveHours - 1, 0.0, true },
        { 0, 0.5, false },
        { 0, -0.6, true },
    };
    for (const auto& c : cases)
    {
        fake.sky.skyTimeUtcMs = FakeTourHost::startTime;
        // The previous case may have left a planet bent, which would finish this one by itself.
        for (auto& offset : fake.sky.bodyOffsetDeg)
            offset = 0.0;
        auto& step = enter (12);
        // Entering notes the moment that later moves are measured from, so the shift is added only
        // afterwards.
        EXPECT_EQ (tour->wheelStartTime, FakeTourHost::startTime);
        fake.sky.skyTimeUtcMs += c.shift;
        // One planet bent is enough. The shift and the offset are written directly, as a drag
        // would leave them, without a call to setSkyTime.
        fake.sky.bodyOffsetDeg[4] = c.offset;
        EXPECT_EQ (step.done(), c.done) << c.shift << " ms, " << c.offset << " deg";
    }
}

TEST_F (TourSteps, TheFeedsStepBlinksSkyAndLeavesItOn)
{
    // Starting from nothing shows that entering the step switches the feeds on.
    fake.feedMask = 0;
    auto& step = enter (13);
    EXPECT_EQ (fake.feedMask, 31);

    fake.feedMask = 31 & ~8;   // the listener switched EARTH off: the tour leaves it off
    const struct
    {
        double t;
        // SKY is off in every second stretch of two seconds: 3.9 lies in the second and 6.0 in the
        // fourth. From 8 seconds on it stays on. The case at 30.0 proves that, as the pattern
        // carried on would have it off there.
        bool skyOn;
    } cases[] { { 0.0, true }, { 1.9, true }, { 2.0, false }, { 3.9, false }, { 4.0, true }, { 5.9, true },
                { 6.0, false }, { 7.9, false }, { 8.0, true }, { 8.1, true }, { 30.0, true } };
    for (const auto& c : cases)
    {
        step.tick (c.t);
        EXPECT_EQ ((fake.feedMask & 2) != 0, c.skyOn) << c.t;
        // The tick must change bit 2 of the mask it finds and keep the rest. Writing a mask
        // remembered from the entry would switch EARTH back on.
        EXPECT_EQ (fake.feedMask & ~2, 31 & ~8 & ~2) << c.t;
    }

    // Unchanged masks are not written again.
    const auto writes = fake.log.size();
    step.tick (31.0);
    EXPECT_EQ (fake.log.size(), writes);

    fake.sounding = true;
    EXPECT_FALSE (doneAfter (7.5));
    // This step needs both time and sound: 7.5 seconds is too early with sound, 8.5 is enough, and
    // 20 silent seconds are not.
    EXPECT_TRUE (doneAfter (8.5));
    fake.sounding = false;
    EXPECT_FALSE (doneAfter (20.0));
}

TEST_F (TourSteps, TheInfluenceStepSweepsUpAndDownThenHoldsOne)
{
    auto& step = enter (14);
    const struct
    {
        double t;
        // The sweep climbs by one every three seconds to 2 at 6 seconds and falls at the same
        // rate, so 9 seconds gives (12 - 9) / 3 = 1 and 11.9 gives 0.0333. At 12 it jumps from
        // nearly 0 to the normal 1 and stays there.
        float influence;
    } cases[] { { 0.0, 0.0f }, { 3.0, 1.0f }, { 6.0, 2.0f }, { 9.0, 1.0f }, { 11.9, 0.0333f }, { 12.0, 1.0f }, { 40.0, 1.0f } };
    for (const auto& c : cases)
    {
        step.tick (c.t);
        EXPECT_NEAR (fake.influence, c.influence, 0.001f) << c.t;
    }

    // Within 0.01 of the target nothing is written.
    fake.influence = 1.005f;
    const auto writes = fake.log.size();
    step.tick (3.0);
    EXPECT_EQ (fake.log.size(), writes);

    // Done by time alone.
    fake.sounding = false;
    // The limit lies between these two times, just after the sweep has ended, and silence does not
    // hold it back.
    EXPECT_FALSE (doneAfter (12.4));
    EXPECT_TRUE (doneAfter (12.6));
}

TEST_F (TourSteps, TheLocksStepBlinksTheReverbLockAndLeavesItOff)
{
    // Entering must clear existing locks, or the reverb might be locked already and the blinking
    // could not be heard.
    fake.lockMask = 1023;
    auto& step = enter (15);
    EXPECT_EQ (fake.lockMask, 0);

    fake.lockMask = 1;   // the listener locked the cutoff: the tour leaves it locked
    const struct
    {
        double t;
        // The phase is the same as for the feeds but the sense is reversed: the bit is set in the
        // second and fourth stretches of two seconds and clear from 8 seconds on. At 30.0 the
        // pattern carried on would light it.
        bool lit;
    } cases[] { { 0.0, false }, { 1.9, false }, { 2.0, true }, { 3.9, true }, { 4.0, false },
                { 6.0, true }, { 7.9, true }, { 8.0, false }, { 9.0, false }, { 30.0, false } };
    for (const auto& c : cases)
    {
        step.tick (c.t);
        EXPECT_EQ ((fake.lockMask & 256) != 0, c.lit) << c.t;
        // 256 is the reverb's bit. The others must come through each tick unchanged, here the 1
        // set by the listener.
        EXPECT_EQ (fake.lockMask & ~256, 1) << c.t;
    }

    fake.sounding = true;
    EXPECT_FALSE (doneAfter (7.5));
    EXPECT_TRUE (doneAfter (8.5));
}

//==============================================================================================
TEST_F (TourSteps, TheBarsShowThePushesTheSoundHears)
{
    fake.influence = 1.5f;
    fake.feedMask = 31;
    float v[AstroMapping::numFeeds];
    // The expected numbers are built from the same normalised feeds the bars use, so the test does
    // not depend on the weather values in the record.
    AstroMapping::normalize (fake.sky, v);
    const float k = 1.5f;
    // The cutoff push in octaves before influence. With the Sun's normalised height at 0 the first
    // term is -0.35 x 2.8 = -0.98, and at 1 it is 0.65 x 2.8 = 1.82. These are the two ends of the
    // filter bar, while wind and cloud shift both ends alike.
    const float cut = (v[AstroMapping::sunAlt] - 0.35f) * 2.8f + 1.8f * v[AstroMapping::solarWind]
                      - 0.7f * v[AstroMapping::cloud];

    const auto filter = tour->filterRange();
    ASSERT_EQ (filter.size(), 1u);
    EXPECT_EQ (filter[0].label, "filter");
    EXPECT_EQ (filter[0].unit, " oct");
    EXPECT_NEAR (filter[0].low, (1.8f * v[AstroMapping::solarWind] - 0.98f - 0.7f * v[AstroMapping::cloud]) * k, 1e-5f);
    EXPECT_NEAR (filter[0].high, (1.8f * v[AstroMapping::solarWind] + 1.82f - 0.7f * v[AstroMapping::cloud]) * k, 1e-5f);
    EXPECT_NEAR (filter[0].value, cut * k, 1e-5f);

    const float T = v[AstroMapping::tension], F = v[AstroMapping::f107];
    const auto tension = tour->tensionRanges();
    ASSERT_EQ (tension.size(), 2u);
    EXPECT_EQ (tension[0].label, "detune");
    EXPECT_NEAR (tension[0].high, 32.0f * k, 1e-4f);
    EXPECT_NEAR (tension[0].value, 32.0f * T * k, 1e-4f);
    EXPECT_EQ (tension[1].label, "resonance");
    // Solar flux gives resonance a floor that tension cannot lower, so the bar starts at 2F and
    // not at zero. Tension adds up to 2.5 on top.
    EXPECT_NEAR (tension[1].low, 2.0f * F * k, 1e-5f);
    EXPECT_NEAR (tension[1].high, (2.0f * F + 2.5f) * k, 1e-5f);
    EXPECT_NEAR (tension[1].value, (2.0f * F + 2.5f * T) * k, 1e-5f);

    // The change of drift around its normal factor of 1. It can be negative: with no tension and a
    // kp of 0 it is -0.5, so influence 2 brings the factor down to 0.
    const float d = 1.2f * T + 2.5f * v[AstroMapping::kp] - 0.5f;
    const auto influence = tour->influenceRanges();
    ASSERT_EQ (influence.size(), 3u);
    // These bars span influence 0 to 2, so one end is no push and the other is twice the push. A
    // negative push, as at night, puts the doubled end below zero, hence min and max.
    EXPECT_NEAR (influence[0].low, std::min (0.0f, 2.0f * cut), 1e-5f);
    EXPECT_NEAR (influence[0].high, std::max (0.0f, 2.0f * cut), 1e-5f);
    EXPECT_NEAR (influence[1].high, 64.0f * T, 1e-4f);
    EXPECT_EQ (influence[2].label, "drift");
    EXPECT_EQ (influence[2].unit, " x");
    EXPECT_NEAR (influence[2].low, std::min (1.0f, 1.0f + 2.0f * d), 1e-5f);
    EXPECT_NEAR (influence[2].value, 1.0f + d * k, 1e-5f);
}

TEST_F (TourSteps, BarsFollowTheFeedMaskAndCollapseAtZeroInfluence)
{
    // A stormy sun: with SUN off the filter bar uses the neutral solar wind.
    fake.sky.solarWindSpeed = 900.0f;
    fake.sky.kp = 8.0f;
    fake.sky.f107 = 250.0f;
    float live[AstroMapping::numFeeds], neutral[AstroMapping::numFeeds];
    AstroMapping::normalize (fake.sky, live);
    AstroMapping::normalize (fake.sky, neutral);
    // 31 & ~1 leaves out SUN. Masking replaces the values of a feed that is off with neutral ones,
    // so the bars must match this array and not the live one.
    AstroMapping::applyFeedMask (neutral, 31 & ~1);
    // Without a real difference between the two, the checks below would pass even if the mask were
    // ignored.
    ASSERT_NE (live[AstroMapping::solarWind], neutral[AstroMapping::solarWind]);

    fake.feedMask = 31 & ~1;
    const auto masked = tour->filterRange()[0];
    // Influence is still the fake's 1, so the bar's value equals the plain cutoff push without
    // scaling.
    EXPECT_NEAR (masked.value, SkyReadouts::driveOf (neutral).cutoff, 1e-5f);
    EXPECT_NEAR (tour->tensionRanges()[1].low, 2.0f * neutral[AstroMapping::f107], 1e-5f);

    // Influence 0: filter and tension bars are all zero; the influence bars keep their spans.
    fake.feedMask = 31;
    fake.influence = 0.0f;
    for (const auto& bar : tour->filterRange())
        EXPECT_TRUE (bar.low == 0.0f && bar.high == 0.0f && bar.value == 0.0f) << bar.label;
    for (const auto& bar : tour->tensionRanges())
        EXPECT_TRUE (bar.low == 0.0f && bar.high == 0.0f && bar.value == 0.0f) << bar.label;
    const auto spans = tour->influenceRanges();
    EXPECT_EQ (spans[0].value, 0.0f);
    EXPECT_EQ (spans[1].value, 0.0f);
    // Drift is a factor and not an amount, so no push reads as 1 where the other two bars read 0.
    EXPECT_EQ (spans[2].value, 1.0f);
    EXPECT_GT (spans[1].high, 0.0f);
    EXPECT_LT (spans[0].low, spans[0].high);

    // An influence out of range (or not a number) is held within 0 .. 2.
    fake.influence = 7.0f;
    // 7 is held at 2, which gives 32 x 2 = 64 cents at full tension.
    EXPECT_NEAR (tour->tensionRanges()[0].high, 64.0f, 1e-4f);
    fake.influence = std::nanf ("");
    // Not a number has to end up as 0. Comparisons with it are false, so a limit made of two plain
    // comparisons would let it through to the bars.
    EXPECT_EQ (tour->tensionRanges()[0].high, 0.0f);
}
