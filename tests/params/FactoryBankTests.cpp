/*
 * Checks the factory bank that getFactoryPresets() returns against expectations written out here.
 * The bank position is the key that ties titles, categories, sky moments, patterns and change
 * lists together, so inserting or moving an entry shifts the indexes in all those tables.
 * soundFields() turns the members of a preset into a list of named readers; the range test,
 * changedFields() and the pairwise comparison all walk that one list. split() and utcMs() decode
 * text from the tables and the patterns. The tests only read the bank, so they need no particular
 * order.
 */
#include "tests/params/ParamTestHost.h"

#include "params/FactoryPresets.h"
#include "sky/SkyTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// One sound field of an entry: its name in the record, the parameter whose range it must keep,
// and how to read it.
struct Field
{
    // Doubles as the key in changedFields() and as the spelling used in the table of given
    // entries. The check that keeps orbit settings to the ORBITS entries goes by the prefix
    // "orbit", so a new orbit field has to start with it.
    std::string name;
    // Looked up in the test host's parameter tree by the range test; an ID that is not there fails
    // that test at once.
    std::string paramID;
    // Gives the stored value in the parameter's own units, not normalised to 0..1. Integers and
    // floats both come out as double, and widening a float is exact, so readings of equal fields
    // can be compared with ==.
    std::function<double (const FactoryPreset&)> read;
};

// Deduces the member's type from the pointer, so that integer and float members can share one
// list. Array elements cannot be named by such a pointer, which is why orbitLevel is added by hand
// in soundFields().
template <typename T>
Field field (const char* name, const char* paramID, T FactoryPreset::* member)
{
    // The pointer to member is captured by value, because the reader lives on in the list long
    // after this call has returned.
    return { name, paramID, [member] (const FactoryPreset& e) { return static_cast<double> (e.*member); } };
}

// Every field that an entry may change, i.e. all but the title, category, pattern text and sky
// moment. Pulse and world levels are included: the bank carries them in their parameters' units.
const std::vector<Field>& soundFields()
{
    // Built once, on the first call, and never changed afterwards, so references to the list and
    // to its elements stay valid for the whole run. fieldNamed() relies on this.
    static const std::vector<Field> fields = [] {
        // A sound member that is not listed here goes unseen: its range is not checked,
        // changedFields() does not report it, and it does not count as a difference between two
        // entries. A new member of the preset record therefore needs its line here. The order has
        // no effect on the results.
        std::vector<Field> f {
            field ("osc1Wave", "osc1_wave", &FactoryPreset::osc1Wave),
            field ("osc2Wave", "osc2_wave", &FactoryPreset::osc2Wave),
            field ("osc1Octave", "osc1_octave", &FactoryPreset::osc1Octave),
            field ("osc2Octave", "osc2_octave", &FactoryPreset::osc2Octave),
            field ("osc2Fine", "osc2_fine", &FactoryPreset::osc2Fine),
            field ("osc1Level", "osc1_level", &FactoryPreset::osc1Level),
            field ("osc2Level", "osc2_level", &FactoryPreset::osc2Level),
            field ("pulseWidth", "osc1_pw", &FactoryPreset::pulseWidth),
            field ("filterDrive", "filt_drive", &FactoryPreset::filterDrive),
            field ("ring", "osc_ring", &FactoryPreset::ring),
            field ("noise", "osc_noise", &FactoryPreset::noise),
            field ("sub", "osc_sub", &FactoryPreset::sub),
            field ("pitchEnvAmount", "pitch_env_amt", &FactoryPreset::pitchEnvAmount),
            field ("filterType", "filt_type", &FactoryPreset::filterType),
            field ("cutoff", "filt_cutoff", &FactoryPreset::cutoff),
            field ("resonance", "filt_reso", &FactoryPreset::resonance),
            field ("filterEnvAmount", "filt_env_amt", &FactoryPreset::filterEnvAmount),
            field ("ampAttack", "aenv_attack", &FactoryPreset::ampAttack),
            field ("ampDecay", "aenv_decay", &FactoryPreset::ampDecay),
            field ("ampSustain", "aenv_sustain", &FactoryPreset::ampSustain),
            field ("ampRelease", "aenv_release", &FactoryPreset::ampRelease),
            field ("filterAttack", "fenv_attack", &FactoryPreset::filterAttack),
            field ("filterDecay", "fenv_decay", &FactoryPreset::filterDecay),
            field ("filterSustain", "fenv_sustain", &FactoryPreset::filterSustain),
            field ("filterRelease", "fenv_release", &FactoryPreset::filterRelease),
            field ("driftRate", "drift_rate", &FactoryPreset::driftRate),
            field ("driftPitch", "drift_pitch", &FactoryPreset::driftPitch),
            field ("driftCutoff", "drift_cutoff", &FactoryPreset::driftCutoff),
            field ("voiceMode", "voice_mode", &FactoryPreset::voiceMode),
            field ("glideTime", "glide_time", &FactoryPreset::glideTime),
            field ("chordMode", "chord_mode", &FactoryPreset::chordMode),
            field ("chordStrum", "chord_strum", &FactoryPreset::chordStrum),
            field ("unisonVoices", "uni_voices", &FactoryPreset::unisonVoices),
            field ("unisonDetune", "uni_detune", &FactoryPreset::unisonDetune),
            field ("unisonSpread", "uni_spread", &FactoryPreset::unisonSpread),
            field ("pulseRate", "pulse_rate", &FactoryPreset::pulseRate),
            field ("pulseDepth", "pulse_depth", &FactoryPreset::pulseDepth),
            field ("pulseTarget", "pulse_target", &FactoryPreset::pulseTarget),
            field ("rainLevel", "rain_level", &FactoryPreset::rainLevel),
            field ("quakeLevel", "quake_level", &FactoryPreset::quakeLevel),
            field ("stormLevel", "storm_level", &FactoryPreset::stormLevel),
            field ("engineMode", "engine_mode", &FactoryPreset::engineMode),
            field ("drumTone", "drum_tone", &FactoryPreset::drumTone),
            field ("drumDecay", "drum_decay", &FactoryPreset::drumDecay),
            field ("drumTune", "drum_tune", &FactoryPreset::drumTune),
            field ("drumLevel", "drum_level", &FactoryPreset::drumLevel),
            field ("kickPitch", "drum_kick_pitch", &FactoryPreset::kickPitch),
            field ("kickPunch", "drum_kick_punch", &FactoryPreset::kickPunch),
            field ("kickClick", "drum_kick_click", &FactoryPreset::kickClick),
            field ("snareBody", "drum_snare_body", &FactoryPreset::snareBody),
            field ("snareSnap", "drum_snare_snap", &FactoryPreset::snareSnap),
            field ("hatTone", "drum_hat_tone", &FactoryPreset::hatTone),
            field ("drumDrive", "drum_drive", &FactoryPreset::drumDrive),
            field ("drumCrush", "drum_crush", &FactoryPreset::drumCrush),
            field ("drumWobble", "drum_wobble", &FactoryPreset::drumWobble),
            field ("seqOn", "seq_on", &FactoryPreset::seqOn),
            field ("seqSwing", "seq_swing", &FactoryPreset::seqSwing),
            field ("seqBpm", "seq_bpm", &FactoryPreset::seqBpm),
            field ("seqRoot", "seq_root", &FactoryPreset::seqRoot),
            field ("delayOn", "dly_on", &FactoryPreset::delayOn),
            field ("delayTimeL", "dly_time_l", &FactoryPreset::delayTimeL),
            field ("delayTimeR", "dly_time_r", &FactoryPreset::delayTimeR),
            field ("delayFeedback", "dly_feedback", &FactoryPreset::delayFeedback),
            field ("delayTone", "dly_tone", &FactoryPreset::delayTone),
            field ("delayMix", "dly_mix", &FactoryPreset::delayMix),
            field ("reverbOn", "rev_on", &FactoryPreset::reverbOn),
            field ("reverbSize", "rev_size", &FactoryPreset::reverbSize),
            field ("reverbMix", "rev_mix", &FactoryPreset::reverbMix),
            field ("skyInfluence", "astro_influence", &FactoryPreset::skyInfluence),
            field ("synthTrim", "synth_trim", &FactoryPreset::synthTrim),
            field ("orbitTonic", "orbit_tonic", &FactoryPreset::orbitTonic),
            field ("orbitFold", "orbit_fold", &FactoryPreset::orbitFold),
            field ("orbitFrame", "orbit_frame", &FactoryPreset::orbitFrame),
            field ("orbitLaw", "orbit_law", &FactoryPreset::orbitLaw),
            field ("orbitSoften", "orbit_soften", &FactoryPreset::orbitSoften),
            field ("orbitEcc", "orbit_ecc", &FactoryPreset::orbitEcc),
            field ("orbitSky", "orbit_sky", &FactoryPreset::orbitSky),
            field ("orbitWidth", "orbit_width", &FactoryPreset::orbitWidth),
        };
        // One field for each element of the array: body 3 becomes "orbitLevel[3]", read from
        // orbitLevel[3] and checked against the parameter "orbit_lvl3". The index is captured by
        // value, since the loop variable is gone when the reader runs.
        for (int body = 0; body < 9; ++body)
            f.push_back ({ "orbitLevel[" + std::to_string (body) + "]", "orbit_lvl" + std::to_string (body),
                           [body] (const FactoryPreset& e) { return static_cast<double> (e.orbitLevel[body]); } });
        return f;
    }();
    return fields;
}

// Finds a field by its exact, case-sensitive name. An unknown name throws instead of returning a
// null or default field, and GoogleTest reports the escaped exception as a failure of the running
// test.
const Field& fieldNamed (const std::string& name)
{
    const auto& fields = soundFields();
    const auto it = std::find_if (fields.begin(), fields.end(), [&] (const Field& f) { return f.name == name; });
    if (it == fields.end())
        throw std::runtime_error ("no field " + name);
    // The reference points into the static list of soundFields(), so it outlives this call.
    return *it;
}

// The fields in which an entry differs from the template, with the entry's values.
std::map<std::string, double> changedFields (const FactoryPreset& e)
{
    // A default-constructed preset is the template: its member initialisers are the values that an
    // entry keeps unless it sets its own.
    const FactoryPreset templ;
    std::map<std::string, double> changed;
    // The comparison is exact, with no tolerance. A field that an entry sets to the very value the
    // template holds is not reported, so expected lists must leave such fields out as well.
    for (const auto& f : soundFields())
        if (f.read (e) != f.read (templ))
            changed[f.name] = f.read (e);
    return changed;
}

// Cuts the text at every occurrence of the whole separator and returns the parts without it. There
// is always at least one part: an empty text gives one empty string, and a trailing separator
// gives an empty last part. The separator must not be empty, because the search would then never
// move forward.
std::vector<std::string> split (const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        // For "a/bc" cut at "/", the first pass finds position 1, stores "a" and moves the start
        // to 2; the second finds nothing, stores "bc" and returns.
        const auto at = text.find (separator, start);
        parts.push_back (text.substr (start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        // Skips the full length of the separator, so that cutting at ", " leaves no leading space
        // on the next part.
        start = at + separator.size();
    }
}

// "YYYY-MM-DD HH:MM", the year optionally negative, to UTC milliseconds.
juce::int64 utcMs (const std::string& text)
{
    // The sign is taken off first, so that the fixed character positions below hold for negative
    // years too. The year must always have four digits: 44 BC is written "-0043", because year 0
    // stands for 1 BC in this count.
    const bool negative = text[0] == '-';
    const auto body = text.substr (negative ? 1 : 0);
    // std::stoll reads base 10 by default, so the leading zeros of "0043" or "0536" do not turn
    // the number into octal.
    const juce::int64 year = std::stoll (body.substr (0, 4)) * (negative ? -1 : 1);
    const int month = std::stoi (body.substr (5, 2));
    const int day = std::stoi (body.substr (8, 2));
    const int hour = std::stoi (body.substr (11, 2));
    const int minute = std::stoi (body.substr (14, 2));
    // Days become hours, then minutes, then milliseconds, and moments before 1970 come out
    // negative. For "1969-07-16 13:32" the day number is -169: -169 * 24 + 13 = -4043 hours, -4043
    // * 60 + 32 = -242548 minutes, times 60000 = -14552880000. The time of day is added to the
    // negative day number, not subtracted from it.
    return ((SkyTime::daysFromCivil (year, month, day) * 24 + hour) * 60 + minute) * 60000;
}

// The expected category at each bank position, ten to a row, so that the second row starts at
// index 10. Categories need not be contiguous: index 1 belongs to OMENS & ANOMALIES although PADS
// surround it, and the rest of that category starts at 36.
constexpr const char* const categoryOf[78] {
    "PADS", "OMENS & ANOMALIES", "PADS", "PADS", "PADS", "PADS", "KEYS", "KEYS", "KEYS", "BASS",
    "BASS", "BASS", "DRONES", "DRONES", "DRONES", "DRONES", "DRONES", "TEXTURES", "TEXTURES", "TEXTURES",
    "TEXTURES", "TEXTURES", "TEXTURES", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS",
    "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "DRUM KITS", "OMENS & ANOMALIES", "OMENS & ANOMALIES", "OMENS & ANOMALIES", "OMENS & ANOMALIES",
    "OMENS & ANOMALIES", "OMENS & ANOMALIES", "OMENS & ANOMALIES", "TURNING POINTS", "TURNING POINTS", "TURNING POINTS", "TURNING POINTS", "OLD BATTLES", "OLD BATTLES", "OLD BATTLES",
    "OLD BATTLES", "OLD BATTLES", "OLD BATTLES", "CATACLYSMS", "CATACLYSMS", "CATACLYSMS", "CATACLYSMS", "CATACLYSMS", "CATACLYSMS", "REVOLUTIONS",
    "REVOLUTIONS", "REVOLUTIONS", "REVOLUTIONS", "REVOLUTIONS", "CORONATIONS", "CORONATIONS", "CORONATIONS", "CORONATIONS", "FIRSTS", "FIRSTS",
    "FIRSTS", "ORBITS", "ORBITS", "ORBITS", "ORBITS", "ORBITS", "ORBITS", "ORBITS",
};

// The expected title at each bank position, five to a row, so that row n (counted from 0) starts
// at index 5n: "Occult Motorik" is second in row 6, thus 31. Use this table to resolve the bare
// indexes in the other tests. The fixed size rejects a surplus title when compiling, but a
// shortfall would only leave null pointers at the end.
constexpr const char* const titles[78] {
    "Solar Corona", "Sunquake", "Reykjavik Aurora Storm", "Full Moon Over Kyoto", "Stonehenge Solstice",
    "Mariana Deep", "Harvest Keys", "Tokyo Rain Keys", "Venice Dawn", "Tectonic Mono",
    "Ring of Fire", "Perihelion Growl", "Carrington Event", "Tunguska Morning", "Apollo 11 Launch",
    "Eclipse Totality", "Deep Arctic Winter", "Storm Chaser", "Monsoon Temple", "Schumann Meditation",
    "Seismograph", "Tin Roof Rain", "Now, Here", "Dusty Tape Kit", "Boom Bap Kit",
    "Geogaddi Broadcast", "808 Observatory", "Cavern Doom Kit", "Radio Static Kit", "Funeral Doom Kit",
    "Winterheart Doom", "Occult Motorik", "Frostbitten Kit", "Insect Telegraph", "Sunken Cathedral",
    "Clockwork Orrery", "Nuremberg Sky Battle", "Basel Black Spheres", "The Omen of 1066", "Wow! Signal",
    "Dancing Plague", "Mary Celeste", "Dust Veil of 536", "Dealey Plaza", "Ides of March",
    "Sarajevo, 1914", "Armistice", "Hastings, 1066", "Agincourt", "Trafalgar",
    "Waterloo", "The Divine Wind", "Eclipse Over Constantinople", "Black Death Landfall", "Great Fire of London",
    "Lisbon, All Saints' Day", "Krakatoa", "Year Without a Summer", "Valdivia, 1960", "Bastille",
    "Philadelphia, 1776", "Winter Palace", "Defenestration of Prague", "Boston Tea Party", "Rome, Christmas 800",
    "Coronation, 1559", "Coronation, 1804", "Coronation, 1953", "Kitty Hawk", "Trinity",
    "Pale Blue Dot", "Rose of Venus", "Music of the Spheres", "Great Conjunction", "Opposition of Mars",
    "Mercury Glass", "Year Bell", "Neptune Found",
};
} // namespace

// Fixes the order of the bank twice: position by position through the two tables, and again as a
// summary of categories and their sizes, so that a slip in one long table shows up against the
// short one.
TEST (FactoryBank, HoldsTheTitlesInBankOrderAndTheCategorySizes)
{
    const auto& bank = getFactoryPresets();
    // Has to be an ASSERT: the loop below indexes both 78-element tables with the bank's own size
    // and would read past their ends if the bank were larger.
    ASSERT_EQ (bank.size(), 78u);
    // Compares addresses, not contents. A function that built a new vector for each call would
    // fail here, and references taken from separate calls would then not refer to the same
    // entries.
    EXPECT_EQ (&bank, &getFactoryPresets()) << "every call returns the one bank";

    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_STREQ (bank[i].name, titles[i]) << i;
        EXPECT_STREQ (bank[i].category, categoryOf[i]) << i;
    }

    // Categories in order of first appearance, with their sizes.
    std::vector<std::pair<std::string, int>> seen;
    // Collected in a vector of pairs because a map would sort the names and lose the order in
    // which the categories first appear.
    for (const auto& e : bank)
    {
        // The left side is a std::string, so this compares the text of the category and not the
        // address of a literal.
        auto it = std::find_if (seen.begin(), seen.end(), [&] (const auto& s) { return s.first == e.category; });
        if (it == seen.end())
            seen.emplace_back (e.category, 1);
        else
            ++it->second;
    }
    // The sizes add up to 78, the size of the bank. OMENS & ANOMALIES comes second because the
    // entry at index 1 carries it, and its 8 are that entry plus indexes 36 to 42.
    const std::vector<std::pair<std::string, int>> expected {
        { "PADS", 5 }, { "OMENS & ANOMALIES", 8 }, { "KEYS", 3 }, { "BASS", 3 }, { "DRONES", 5 },
        { "TEXTURES", 6 }, { "DRUM KITS", 13 }, { "TURNING POINTS", 4 }, { "OLD BATTLES", 6 },
        { "CATACLYSMS", 6 }, { "REVOLUTIONS", 5 }, { "CORONATIONS", 4 }, { "FIRSTS", 3 }, { "ORBITS", 7 },
    };
    // The vectors are compared element by element, so a changed order fails just as a changed
    // count does.
    EXPECT_EQ (seen, expected);
}

// Walks every field over every entry and holds the stored value to the range of the parameter it
// is meant for. Values are taken as the record holds them; nothing is loaded into a processor
// here.
TEST (FactoryBank, EveryValueLiesInTheRangeOfItsParameter)
{
    ParamTestHost host;
    for (const auto& f : soundFields())
    {
        // getParameter() returns null for an ID that the tree does not know. The ASSERT below
        // stops the test there, because the range could not be read.
        auto* param = host.apvts.getParameter (f.paramID);
        ASSERT_NE (param, nullptr) << f.paramID;
        const auto& range = param->getNormalisableRange();
        // Choice, switch and integer parameters are not AudioParameterFloat, so the failed cast
        // marks them as whole. A float parameter counts as whole too once its range has a positive
        // interval, whatever the size of that interval.
        const bool whole = dynamic_cast<juce::AudioParameterFloat*> (param) == nullptr || range.interval > 0.0f;

        for (size_t i = 0; i < getFactoryPresets().size(); ++i)
        {
            // The range's ends are floats and are widened for the comparisons below, as the float
            // fields are here, so a value that sits exactly on a limit passes without a tolerance.
            const double v = f.read (getFactoryPresets()[i]);
            EXPECT_TRUE (std::isfinite (v)) << i << " " << f.name;
            EXPECT_GE (v, range.start) << i << " " << f.name;
            EXPECT_LE (v, range.end) << i << " " << f.name;
            if (whole)
            {
                // Catches a fractional value given to a field that picks an item: 2.5 could lie
                // within the range of a choice and still name none of its items.
                EXPECT_EQ (v, std::round (v)) << i << " " << f.name << " must be a whole item, switch or step";
            }
        }
    }
}

// Holds each entry either to a fixed moment and place or to the set of entries without a fixed
// moment. The moments are given both as a date and as milliseconds, so that a mistake in one of
// them shows up against the other.
TEST (FactoryBank, SkyMomentsAndPlaces)
{
    const auto& bank = getFactoryPresets();
    // The bank indexes of the entries that store 0 as their moment. They are all checked against
    // one and the same place at the end of this test. An entry that is given a date has to move
    // from this set to the table below.
    std::set<int> live { 0, 19, 22, 23, 24, 25, 26, 27, 28, 29, 33, 35, 72 };

    // The date is for the reader and the milliseconds are what the bank stores; the loop below
    // checks that they agree. Latitude and longitude are doubles that have to match the bank's
    // exactly.
    struct Moment { int index; const char* utc; juce::int64 ms; double latitude, longitude; const char* place; };
    // Dates before October 1582 are converted from the calendar of their time: the battle of
    // Hastings, 14 October 1066 by the Julian calendar, stands here as 20 October, six days later.
    // Entering a historical date unconverted would move the sky by days.
    const Moment moments[] {
        { 1, "2003-11-04 19:45", 1067975100000, 28.29, -16.63, "Tenerife, ES" },
        { 2, "2024-05-10 22:00", 1715378400000, 64.15, -21.94, "Reykjavik, IS" },
        { 3, "2026-01-03 15:00", 1767452400000, 35.01, 135.77, "Kyoto, JP" },
        { 4, "2026-12-21 10:00", 1797847200000, 51.18, -1.83, "Stonehenge, GB" },
        { 5, "2026-03-01 14:00", 1772373600000, 11.35, 142.2, "Mariana Trench" },
        { 6, "2025-10-06 23:30", 1759793400000, 44.98, -93.27, "Minneapolis, US" },
        { 7, "2025-06-15 09:00", 1749978000000, 35.68, 139.69, "Tokyo, JP" },
        { 8, "2026-04-12 04:45", 1775969100000, 45.44, 12.32, "Venice, IT" },
        { 9, "2026-08-01 12:00", 1785585600000, 38.3, 142.37, "Tohoku coast, JP" },
        { 10, "2026-06-15 03:00", 1781492400000, -8.65, 115.22, "Bali, ID" },
        { 11, "2026-01-03 17:00", 1767459600000, -33.87, 151.21, "Sydney, AU" },
        { 12, "1859-09-01 12:00", -3481790400000, 51.48, 0, "Greenwich, GB" },
        { 13, "1908-06-30 00:14", -1940975160000, 60.89, 101.9, "Tunguska, RU" },
        { 14, "1969-07-16 13:32", -14552880000, 28.6, -80.6, "Cape Canaveral, US" },
        { 15, "2017-08-21 18:26", 1503339960000, 36.97, -87.66, "Hopkinsville, US" },
        { 16, "2026-01-15 12:00", 1768478400000, 78.22, 15.63, "Svalbard, NO" },
        { 17, "2025-05-20 22:00", 1747778400000, 35.22, -97.44, "Norman, Oklahoma, US" },
        { 18, "2025-07-15 06:30", 1752561000000, 19.08, 72.88, "Mumbai, IN" },
        { 20, "2026-08-01 00:00", 1785542400000, -33.45, -70.67, "Santiago, CL" },
        { 21, "2025-09-12 16:00", 1757692800000, 3.14, 101.69, "Kuala Lumpur, MY" },
        { 30, "2026-12-21 14:00", 1797861600000, 62.89, 27.68, "Kuopio, FI" },
        { 31, "2026-02-17 01:00", 1771290000000, 48.400001525878906, 2.700000047683716, "Fontainebleau, FR" },
        { 32, "2026-01-12 02:00", 1768183200000, 69.65, 18.96, "Tromso, NO" },
        { 34, "2026-03-03 04:30", 1772512200000, 11.35, 142.2, "Mariana Trench" },
        { 36, "1561-04-24 04:00", -12897000000000, 49.45, 11.08, "Nuremberg, DE" },
        { 37, "1566-08-17 04:50", -12729294600000, 47.56, 7.59, "Basel, CH" },
        { 38, "1066-04-30 20:30", -28517110200000, 51.5, -0.1, "England, 1066" },
        { 39, "1977-08-16 03:16", 240549360000, 40.25, -83.07, "Delaware, Ohio" },
        { 40, "1518-07-24 14:00", -14246100000000, 48.57, 7.75, "Strasbourg, FR" },
        { 41, "1872-12-04 14:00", -3063348000000, 38.33, -17.25, "mid-Atlantic" },
        { 42, "0536-03-24 12:00", -45245476800000, 41.01, 28.98, "Constantinople, 536" },
        { 43, "1963-11-22 18:30", -192778200000, 32.78, -96.81, "Dallas, TX" },
        // The Ides (15 March) of the Julian calendar then in use, which is 13 March in the
        // proleptic Gregorian calendar that all moments here are written in.
        { 44, "-0043-03-13 11:00", -63517957200000, 41.89, 12.48, "Rome, 44 BC" },
        { 45, "1914-06-28 09:45", -1751811300000, 43.86, 18.41, "Sarajevo" },
        { 46, "1918-11-11 11:00", -1613826000000, 49.43, 2.91, "Compiegne, FR" },
        { 47, "1066-10-20 09:00", -28502204400000, 50.91, 0.49, "Senlac Hill, GB" },
        { 48, "1415-11-03 10:55", -17487666300000, 50.46, 2.14, "Azincourt, FR" },
        { 49, "1805-10-21 12:00", -5181537600000, 36.18, -6.03, "Cape Trafalgar" },
        { 50, "1815-06-18 11:10", -4876807800000, 50.68, 4.41, "Waterloo, BE" },
        { 51, "1281-08-22 15:00", -21722461200000, 33.62, 130.35, "Hakata Bay, JP" },
        { 52, "1453-05-31 19:00", -16301883600000, 41.01, 28.98, "Constantinople, 1453" },
        { 53, "1347-10-18 10:00", -19634882400000, 38.19, 15.55, "Messina, IT" },
        { 54, "1666-09-12 01:00", -9571302000000, 51.51, -0.09, "Pudding Lane, GB" },
        { 55, "1755-11-01 10:17", -6758430180000, 38.71, -9.14, "Lisbon, PT" },
        { 56, "1883-08-27 02:55", -2724872700000, -6.1, 105.42, "Krakatoa, ID" },
        { 57, "1815-04-10 11:00", -4882770000000, -8.25, 118, "Mount Tambora, ID" },
        { 58, "1960-05-22 19:11", -303281340000, -38.24, -73.05, "Valdivia, CL" },
        { 59, "1789-07-14 15:20", -5694914400000, 48.85, 2.37, "Paris, FR" },
        { 60, "1776-07-04 19:00", -6105992400000, 39.95, -75.15, "Philadelphia, US" },
        { 61, "1917-11-07 19:40", -1645676400000, 59.94, 30.31, "Petrograd" },
        { 62, "1618-05-23 08:00", -11095718400000, 50.09, 14.4, "Prague Castle, CZ" },
        { 63, "1773-12-16 23:45", -6186413700000, 42.36, -71.05, "Boston Harbor, US" },
        { 64, "0800-12-29 09:00", -36890262000000, 41.9, 12.46, "Rome, 800" },
        { 65, "1559-01-25 12:00", -12967819200000, 51.5, -0.13, "Westminster, GB" },
        { 66, "1804-12-02 11:50", -5209445400000, 48.85, 2.35, "Notre-Dame, Paris" },
        { 67, "1953-06-02 11:34", -523283160000, 51.5, -0.13, "Westminster, GB" },
        { 68, "1903-12-17 15:35", -2084084700000, 36.02, -75.67, "Kitty Hawk, US" },
        { 69, "1945-07-16 11:30", -771942600000, 33.68, -106.48, "Jornada del Muerto" },
        { 70, "1990-02-14 04:48", 634970880000, 0, -160, "the Pacific, from afar" },
        { 71, "2012-06-06 01:30", 1338946200000, 21.3069, -157.8583, "Honolulu, US" },
        { 73, "2020-12-21 18:20", 1608574800000, 51.4779, 0, "Greenwich, GB" },
        { 74, "2003-08-27 09:51", 1061977860000, -33.8688, 151.2093, "Sydney, AU" },
        { 75, "2019-11-11 15:20", 1573485600000, 40.7128, -74.006, "New York, US" },
        { 76, "1977-09-05 12:56", 242312160000, 28.3922, -80.6077, "Cape Canaveral, US" },
        { 77, "1846-09-23 23:00", -3890077200000, 52.52, 13.405, "Berlin, DE" },
    };
    // 65 dated rows and 13 undated entries make 78. A new entry that is added to neither list
    // fails here instead of going unchecked.
    ASSERT_EQ (std::size (moments) + live.size(), bank.size());

    for (const auto& m : moments)
    {
        // Names the entry in every failure message of this pass, since the checks below do not
        // print the index themselves.
        SCOPED_TRACE (m.index);
        const auto& e = bank[(size_t) m.index];
        // The stored millisecond value and the calendar date must name the same moment.
        EXPECT_EQ (utcMs (m.utc), m.ms);
        EXPECT_EQ (e.skyTimeUtcMs, m.ms);
        // Exact comparison of doubles: a coordinate rounded to other decimals in the bank fails,
        // even if the place is practically the same.
        EXPECT_EQ (e.latitude, m.latitude);
        EXPECT_EQ (e.longitude, m.longitude);
        EXPECT_STREQ (e.place, m.place);
    }
    for (const int i : live)
    {
        const auto& e = bank[(size_t) i];
        // Zero marks an entry without a fixed moment. The first instant of 1970 has the same
        // millisecond value, so an entry could not be given that moment and still be told apart.
        EXPECT_EQ (e.skyTimeUtcMs, 0) << i;
        EXPECT_EQ (e.latitude, 51.4779) << i;
        EXPECT_EQ (e.longitude, 0.0) << i;
        EXPECT_STREQ (e.place, "Greenwich, GB") << i;
    }
    // Occult Motorik holds the single-precision place widened to double.
    EXPECT_EQ (bank[31].latitude, static_cast<double> (48.4f));
    // The float suffix matters: 2.7f widened to double is about 2.70000005, which is not equal to
    // the double 2.7.
    EXPECT_EQ (bank[31].longitude, static_cast<double> (2.7f));
}

// Checks the patterns from both sides: the listed entries must hold exactly the given text and
// sequencer settings, and a pass over the whole bank makes sure that no other entry has a pattern
// or switches the sequencer on.
TEST (FactoryBank, DrumPatternsAreWellFormedAndSwitchTheSequencerOn)
{
    // The numbers are floats like the values they are compared with, so a decimal such as 0.12f
    // matches exactly. Written as a double without the suffix, it would differ from the stored
    // single-precision value.
    struct Expected { int index; int engineMode; float bpm, root, swing; const char* pattern; };
    // A pattern and drum mode do not imply each other. Entries 40, 47, 48 and 59 have a pattern
    // with engine mode 0, while the kits at 26 to 29 and 34 are absent here because they have
    // none.
    const Expected withPattern[] {
        { 23, 1, 84, 36, 0.12f, "9000000700800000/0000000000000000/0000900000009000/0000000000000000/7050705070507050/0000000000000000/0000000000000060/0000000000000000" },
        { 24, 1, 90, 36, 0.16f, "9000009000900000/0000000000000000/0000900000009000/0000000000000000/8060806080608060/0000000000000000/0000000000000000/0000000000000000" },
        { 25, 1, 78, 33, 0.1f, "9000000008000000/0000000000000000/0000000090000000/0000000000000000/6000600060006000/0000000000000000/0000000000000050/7000006000007000/0000003000007000" },
        { 30, 1, 66, 36, 0, "9000000000009000/0000000000000000/0000000090000000/0000000000000067/0000000000000000/0000000000000000/7000000000000000/0000000000000000" },
        { 31, 1, 132, 36, 0, "9000900090909000/0000000000000000/0000800000008000/0000000000000000/9070907090709070/0000000000000000/0000000000000000/7070707070707070/0000000300007050" },
        { 32, 1, 180, 36, 0, "9090909090909090/0000000000000000/0909090909090909/0000000000000000/6666666666666666/0000000000000000/0000000000000000/0000000000000000" },
        { 33, 1, 140, 36, 0, "0000000000000000/9009009009009009/0000000000000000/0000000000000000/0060060060060060/0000000000000000/0000000000000000/0000000000000000" },
        { 35, 1, 120, 36, 0, "9000900090009000/0090009000900090/0000000000000000/0000000000000000/5555555555555555/0000000000000000/0000000000000000/0000000000000000" },
        { 40, 0, 126, 45, 0.08f, "9000900090009000/0090009000900090/0000000000000000/0000000000000000/7070707070707070/0000000000000000/0000000000000000/6060606060606060/0307030703070307" },
        { 47, 0, 92, 33, 0, "9000000090000000/0000000000000000/0000000000000000/0000800000008000/0000000000000000/0000000000700000/0000000000000000/7000000070000000" },
        { 48, 0, 104, 36, 0, "9000000090000000/3030303030303030/0000009000000080/0000000000000000/0000000000000000/0000000000000000/0000000000000000/0000000000000000" },
        { 59, 0, 116, 36, 0, "9000900090009000/0000000000000000/0000900000009000/0000000000000000/5050505050505050/0000000000000000/0000000000000000/0000000000000000" },
    };

    const auto& bank = getFactoryPresets();
    // Filled from the table so that the second loop can check the reverse direction: which entries
    // of the bank are allowed to have a pattern.
    std::set<int> patterned;
    for (const auto& x : withPattern)
    {
        SCOPED_TRACE (x.index);
        patterned.insert (x.index);
        const auto& e = bank[(size_t) x.index];
        // Stops the test at a missing pattern; the second loop would otherwise only report the
        // same entry again.
        ASSERT_NE (e.pattern, nullptr);
        EXPECT_STREQ (e.pattern, x.pattern);
        EXPECT_EQ (e.seqOn, 1);
        EXPECT_EQ (e.engineMode, x.engineMode);
        EXPECT_EQ (e.seqBpm, x.bpm);
        EXPECT_EQ (e.seqRoot, x.root);
        EXPECT_EQ (e.seqSwing, x.swing);
    }

    std::set<int> withNotes;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = bank[i];
        // Only a null pointer means "no pattern". An empty string would go on to the row checks
        // and fail there, because split() returns one empty row for it and not eight or nine.
        if (e.pattern == nullptr)
        {
            // Together with the opposite check further down, this makes the set of patterned
            // entries equal to the table: an entry that lost its pattern fails here, one that
            // gained a pattern fails there.
            EXPECT_EQ (patterned.count ((int) i), 0u);
            EXPECT_EQ (e.seqOn, 0);
            continue;
        }
        EXPECT_EQ (patterned.count ((int) i), 1u);
        // Eight rows are required and a ninth is optional. The separators are not part of a row,
        // so a pattern of eight rows is 8 * 16 + 7 = 135 characters long.
        const auto rows = split (e.pattern, "/");
        ASSERT_TRUE (rows.size() == 8 || rows.size() == 9) << rows.size();
        for (size_t r = 0; r < rows.size(); ++r)
        {
            // Every row has exactly 16 characters. The ASSERT ends the whole test at the first row
            // of another length, so later entries are not checked in that run.
            ASSERT_EQ (rows[r].size(), 16u) << "row " << r;
            for (const char c : rows[r])
            {
                // The first eight rows (r from 0 to 7) take digits only. The ninth (r = 8) also
                // takes the capital letters A to O, so a letter in an earlier row fails, and so
                // does a lower-case letter anywhere.
                const bool ok = r < 8 ? (c >= '0' && c <= '9') : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'O'));
                EXPECT_TRUE (ok) << "row " << r << " holds '" << c << "'";
            }
        }
        if (rows.size() == 9)
            withNotes.insert ((int) i);
    }
    // The only entries whose pattern has the optional ninth row. Adding such a row to another
    // entry means adding its index here as well as the text in the table above.
    EXPECT_EQ (withNotes, (std::set<int> { 25, 31, 40 }));

    // Every kit plays in drum mode; nothing else does.
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i].engineMode, std::string (bank[i].category) == "DRUM KITS" ? 1 : 0) << i;
}

// The entries whose every differing field is fixed: the bank must hold exactly these changes.
TEST (FactoryBank, GivenEntriesDifferFromTheTemplateInExactlyTheirFields)
{
    // Each text lists "name value" pairs joined by a comma and a space, with the names as
    // soundFields() spells them. Only differences from the template belong here: a zero is listed
    // where the template holds something else, as in entry 74's "delayMix 0", and a field that
    // keeps the template's value must be left out.
    const std::map<int, std::string> given {
        { 0, "osc1Wave 3, osc2Wave 3, osc2Octave -1, filterDrive 0.1, noise 0.04, sub 0.24, cutoff 900, filterEnvAmount 0.25, ampAttack 0.8, ampSustain 0.9, ampRelease 2.5, filterAttack 1.5, filterSustain 0.7, unisonVoices 5, unisonDetune 14, unisonSpread 0.9, delayMix 0.15, reverbSize 0.8, reverbMix 0.4, synthTrim -9.2" },
        { 1, "osc1Wave 4, osc2Wave 3, osc2Octave -1, osc1Level 0.85, osc2Level 0.25, filterDrive 0.16, sub 0.18, cutoff 2600, resonance 1.2, filterEnvAmount 0.15, ampAttack 0.12, ampDecay 0.3, ampSustain 0.75, ampRelease 2.2, driftRate 0.3, driftPitch 3, driftCutoff 0.15, chordMode 7, chordStrum 0.045, unisonVoices 1, pulseDepth 0.15, delayTimeL 0.42, delayTimeR 0.58, delayFeedback 0.42, delayTone 3200, delayMix 0.28, reverbSize 0.72, reverbMix 0.32, synthTrim -7.7" },
        { 6, "osc1Wave 3, osc2Wave 2, osc2Level 0.4, pulseWidth 0.3, filterDrive 0.18, sub 0.16, cutoff 2200, filterEnvAmount 0.45, ampAttack 0.003, ampDecay 0.35, ampSustain 0.45, ampRelease 0.5, filterDecay 0.4, filterSustain 0.2, unisonVoices 2, unisonDetune 7, delayMix 0.18, reverbMix 0.22, synthTrim -4" },
        { 9, "osc2Wave 2, osc1Octave -2, osc2Octave -1, pulseWidth 0.35, filterDrive 0.45, sub 0.15, pitchEnvAmount -3, cutoff 350, resonance 2.5, filterEnvAmount 0.55, ampAttack 0.002, ampDecay 0.2, ampSustain 0.9, ampRelease 0.12, filterDecay 0.18, filterSustain 0, voiceMode 1, glideTime 0.08, unisonVoices 1, quakeLevel 1.5, delayOn 0, reverbMix 0.08, synthTrim 4.5" },
        { 12, "osc1Wave 3, osc2Wave 3, osc2Octave -1, osc2Fine 12, filterDrive 0.22, noise 0.1, sub 0.2, cutoff 1100, ampAttack 2.5, ampSustain 1, ampRelease 5, driftPitch 18, driftCutoff 0.8, unisonVoices 7, unisonDetune 22, unisonSpread 1, pulseDepth 0.6, reverbSize 0.95, reverbMix 0.45, skyInfluence 2, synthTrim -13.2" },
        { 19, "osc1Wave 1, osc2Wave 1, osc1Octave -1, osc2Octave -2, osc2Level 0.6, sub 0.2, cutoff 900, ampAttack 2, ampSustain 1, ampRelease 5, driftPitch 2, unisonVoices 1, pulseDepth 0.85, pulseTarget 3, delayOn 0, reverbSize 0.9, reverbMix 0.4, synthTrim -16.7" },
        { 25, "filterDrive 0.26, noise 0.1, sub 0.22, stormLevel 0.6, engineMode 1, drumTone 3400, drumDecay 0.75, drumTune -2, kickPitch 52, kickClick 0.25, snareBody 195, snareSnap 0.6, hatTone 4200, drumDrive 0.55, drumCrush 0.4, drumWobble 0.45, seqOn 1, seqSwing 0.1, seqBpm 78, seqRoot 33, delayTimeL 0.375, delayFeedback 0.32, delayTone 2500, delayMix 0.16, reverbMix 0.14, synthTrim -2.2" },
        { 26, "filterDrive 0.18, sub 0.34, rainLevel 0, stormLevel 0, engineMode 1, drumTone 9000, drumDecay 2, kickPitch 36, kickPunch 0.9, kickClick 0.1, snareBody 220, snareSnap 0.8, hatTone 9000, drumDrive 0.25, drumWobble 0.05, delayOn 0, reverbSize 0.3, reverbMix 0.08, synthTrim -2" },
        { 33, "filterDrive 0.2, ring 0.32, sub 0.12, engineMode 1, drumTone 12000, drumDecay 0.3, drumTune 7, kickPitch 85, kickPunch 0.95, kickClick 0.8, snareBody 380, snareSnap 1, hatTone 12000, drumDrive 0.3, drumCrush 0.5, drumWobble 0.85, seqOn 1, seqBpm 140, delayTimeL 0.09, delayTimeR 0.13, delayFeedback 0.6, delayTone 6000, delayMix 0.35, reverbSize 0.3, reverbMix 0.1, synthTrim -1.6" },
        { 40, "osc1Wave 2, osc2Wave 3, osc2Level 0.4, pulseWidth 0.25, filterDrive 0.28, sub 0.14, pitchEnvAmount 2, cutoff 2400, filterEnvAmount 0.5, ampAttack 0.002, ampDecay 0.3, ampSustain 0.2, ampRelease 0.3, filterDecay 0.3, filterSustain 0.1, seqOn 1, seqSwing 0.08, seqBpm 126, seqRoot 45, delayTimeL 0.24, delayTimeR 0.36, delayMix 0.2, reverbSize 0.55, synthTrim -5" },
        { 45, "osc1Wave 2, osc2Wave 3, osc2Octave -1, pulseWidth 0.3, filterDrive 0.22, sub 0.18, cutoff 1100, ampAttack 0.003, ampDecay 0.5, ampSustain 0.3, ampRelease 0.9, delayMix 0.2, reverbSize 0.55, reverbMix 0.22, synthTrim -5.2" },
        { 47, "osc1Octave -1, osc2Octave -2, osc2Fine 5, filterDrive 0.38, sub 0.25, pitchEnvAmount -2.5, cutoff 450, filterEnvAmount 0.6, ampAttack 0.002, ampSustain 0.9, ampRelease 0.2, filterDecay 0.2, filterSustain 0.05, voiceMode 1, glideTime 0.04, drumTone 3200, kickPunch 0.5, seqOn 1, seqBpm 92, seqRoot 33, delayOn 0, reverbSize 0.6, synthTrim 2.2" },
        { 56, "osc1Octave -1, osc2Octave -2, osc2Fine 8, filterDrive 0.48, noise 0.24, sub 0.26, pitchEnvAmount 3, cutoff 700, filterEnvAmount 0.7, ampAttack 0.001, ampSustain 0.9, ampRelease 1.5, filterDecay 0.5, filterSustain 0.1, unisonVoices 5, quakeLevel 1.8, reverbSize 0.9, reverbMix 0.4, synthTrim -12.1" },
        { 59, "osc1Wave 2, osc2Octave -1, pulseWidth 0.35, filterDrive 0.3, sub 0.18, cutoff 2000, filterEnvAmount 0.5, ampAttack 0.002, ampDecay 0.35, ampSustain 0.4, ampRelease 0.4, filterDecay 0.3, filterSustain 0.15, seqOn 1, seqBpm 116, delayMix 0.18, reverbSize 0.55, reverbMix 0.22, synthTrim -5.2" },
        { 67, "osc1Wave 3, osc2Wave 1, osc2Octave 1, osc2Level 0.3, filterDrive 0.1, sub 0.18, cutoff 1900, ampAttack 0.6, ampSustain 0.85, ampRelease 2, unisonVoices 4, unisonDetune 10, delayMix 0.18, reverbSize 0.7, reverbMix 0.3, synthTrim -6.7" },
        { 69, "osc1Wave 3, osc2Wave 3, osc2Octave -2, filterDrive 0.4, ring 0.14, noise 0.18, sub 0.3, cutoff 480, resonance 2.2, ampAttack 0.004, ampSustain 1, ampRelease 4, unisonVoices 7, unisonDetune 24, unisonSpread 1, quakeLevel 1.6, reverbSize 0.95, reverbMix 0.5, skyInfluence 1.7, synthTrim -15.1" },
        { 71, "osc1Wave 5, osc2Wave 1, osc1Level 0.85, osc2Level 0, sub 0.15, cutoff 2400, resonance 0.8, filterEnvAmount 0.2, ampAttack 0.9, ampDecay 0.6, ampSustain 0.85, ampRelease 2.8, filterAttack 1.8, filterSustain 0.7, filterRelease 2, driftPitch 3, unisonVoices 1, delayMix 0.12, reverbSize 0.8, reverbMix 0.38, synthTrim -9.4, orbitTonic 3, orbitLaw 2.5, orbitSoften 0.3, orbitLevel[0] 0, orbitLevel[1] 0.15, orbitLevel[2] 0.35, orbitLevel[4] 0.5, orbitLevel[5] 0.25, orbitLevel[6] 0.25, orbitLevel[7] 0.2, orbitLevel[8] 0.2" },
        { 72, "osc1Wave 5, osc2Wave 1, osc1Level 0.85, osc2Level 0, cutoff 1800, resonance 0.7, filterEnvAmount 0.15, ampAttack 1.4, ampDecay 1, ampSustain 0.9, ampRelease 3.5, filterAttack 2.5, filterSustain 0.8, filterRelease 3, unisonVoices 1, delayMix 0.1, reverbSize 0.9, reverbMix 0.45, synthTrim -9.5, orbitFold 1, orbitSoften 0.45" },
        { 73, "osc1Wave 5, osc2Wave 1, osc1Level 0.85, osc2Level 0, cutoff 3200, resonance 0.8, filterEnvAmount 0.3, ampAttack 0.004, ampDecay 1.6, ampSustain 0.35, ampRelease 1.8, filterDecay 1.2, filterSustain 0.3, filterRelease 1.5, unisonVoices 1, delayMix 0.18, reverbSize 0.7, reverbMix 0.3, synthTrim -4.3, orbitTonic 0, orbitFrame 0, orbitLaw 1, orbitSoften 0.1, orbitSky 0.5, orbitLevel[0] 0.8, orbitLevel[1] 0, orbitLevel[2] 0, orbitLevel[3] 0, orbitLevel[4] 0, orbitLevel[7] 0, orbitLevel[8] 0" },
        { 74, "osc1Wave 5, osc2Wave 1, osc1Octave -1, osc1Level 0.85, osc2Level 0, filterDrive 0.3, sub 0.3, cutoff 700, resonance 2.2, filterEnvAmount 0.5, ampAttack 0.003, ampDecay 0.3, ampRelease 0.2, filterDecay 0.35, filterSustain 0.25, voiceMode 1, glideTime 0.06, unisonVoices 1, delayMix 0, reverbMix 0.08, synthTrim 5.1, orbitTonic 4, orbitLaw 4, orbitSoften 0.12, orbitEcc 2, orbitSky 0.6, orbitLevel[0] 0, orbitLevel[1] 0, orbitLevel[2] 0, orbitLevel[3] 0.2, orbitLevel[5] 0.3, orbitLevel[6] 0, orbitLevel[7] 0, orbitLevel[8] 0" },
        { 75, "osc1Wave 5, osc2Wave 1, osc1Level 0.85, osc2Level 0, cutoff 1500, filterEnvAmount 0.55, ampAttack 0.002, ampDecay 0.9, ampSustain 0, ampRelease 0.9, filterDecay 0.5, filterSustain 0, filterRelease 0.6, unisonVoices 1, delayMix 0.2, reverbSize 0.6, reverbMix 0.28, synthTrim -4, orbitTonic 2, orbitLaw 3, orbitSoften 0.2, orbitSky 0.4, orbitLevel[0] 0, orbitLevel[1] 0.45, orbitLevel[3] 0.3, orbitLevel[4] 0, orbitLevel[5] 0, orbitLevel[6] 0, orbitLevel[7] 0, orbitLevel[8] 0" },
        { 76, "osc1Wave 5, osc2Wave 1, osc1Level 0.85, osc2Level 0, cutoff 5200, resonance 0.7, filterEnvAmount 0.1, ampAttack 0.002, ampDecay 2.4, ampSustain 0, ampRelease 2.4, filterDecay 1.5, filterSustain 0.2, filterRelease 2, unisonVoices 1, delayMix 0.1, reverbSize 0.85, reverbMix 0.4, synthTrim -4.1, orbitTonic 0, orbitFrame 0, orbitLaw 1.5, orbitSoften 0.35, orbitSky 0.5, orbitLevel[1] 0.2, orbitLevel[2] 0.45, orbitLevel[3] 0.6, orbitLevel[4] 0.5, orbitLevel[5] 0, orbitLevel[6] 0, orbitLevel[7] 0, orbitLevel[8] 0" },
        { 77, "osc1Wave 5, osc2Wave 1, osc1Octave -1, osc1Level 0.85, osc2Level 0, cutoff 900, resonance 0.8, filterEnvAmount 0.1, ampAttack 2.5, ampDecay 1, ampSustain 1, ampRelease 5, filterAttack 4, filterSustain 0.8, filterRelease 4, unisonVoices 1, delayMix 0.1, reverbSize 0.95, reverbMix 0.5, synthTrim -10.6, orbitTonic 8, orbitLaw 1, orbitSoften 0.2, orbitSky 0.3, orbitLevel[0] 0, orbitLevel[1] 0, orbitLevel[2] 0, orbitLevel[3] 0, orbitLevel[4] 0, orbitLevel[5] 0.3, orbitLevel[6] 0.5, orbitLevel[7] 0.8" },
    };
    // A map drops a second row with the same index without a word, so a mistyped index that
    // repeats another one shows up here as a count below 23.
    ASSERT_EQ (given.size(), 23u);

    // The text is decoded into the same kind of map that changedFields() returns, so the two can
    // be compared as a whole.
    for (const auto& [index, text] : given)
    {
        SCOPED_TRACE (index);
        // Starts empty for each entry; otherwise fields of an earlier entry would be expected of
        // the next one as well.
        std::map<std::string, double> expected;
        for (const auto& item : split (text, ", "))
        {
            // The last space parts the name from the value. In "osc1Wave 3" it is at position 8:
            // the first 8 characters are the name, and the value is read from position 9.
            const auto space = item.rfind (' ');
            // Values are single-precision fields written as decimals; widen the same way.
            expected[item.substr (0, space)] = static_cast<double> (std::stof (item.substr (space + 1)));
        }
        // Runs before the comparison so that a wrong name is reported as an unknown field and not
        // merely as a mismatch between two long maps. The result is not needed, only the exception
        // that an unknown name throws.
        for (const auto& [name, value] : expected)
            (void) fieldNamed (name);   // a misspelt name in this table would otherwise pass silently
        // Map equality works both ways: a field the entry changes without being listed fails, and
        // so does a listed field that still has the template's value.
        EXPECT_EQ (changedFields (getFactoryPresets()[(size_t) index]), expected);
    }
}

// Checks rules that hold across the bank, which the exact lists of the given entries cannot show
// for the rest. Where a feature belongs to a few entries, the test pins exactly which ones, so
// giving it to another entry means changing the index or set here.
TEST (FactoryBank, AuthoredEntriesFollowTheBankRules)
{
    const auto& bank = getFactoryPresets();

    // Collected over the whole loop and compared once at the end, so that a failure shows the
    // complete set instead of single entries.
    std::set<int> mono, delayOff;
    // Starting from zero works only because the bank has trims on both sides of it. If every trim
    // were negative, the highest would stay at 0, which no entry holds.
    float lowestTrim = 0.0f, highestTrim = 0.0f;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (std::to_string (i) + " " + bank[i].name);
        const auto& e = bank[i];
        const auto changed = changedFields (e);
        // Each orbitLevel element counts as a field of its own. Entry 74 reaches the upper bound:
        // 26 single fields and 8 of the nine levels make 34, so one more change to it would fail.
        EXPECT_GE (changed.size(), 14u);
        EXPECT_LE (changed.size(), 34u);

        if (e.voiceMode == 1) mono.insert ((int) i);
        if (e.delayOn == 0) delayOff.insert ((int) i);
        // Holds for every entry, so the filter type never shows up among the changed fields as
        // anything but 0, and no entry may switch the reverb off.
        EXPECT_EQ (e.filterType, 0);
        EXPECT_EQ (e.reverbOn, 1);
        // Comparing two truth values makes this "if and only if": entry 1 must use a chord mode,
        // and every other entry must not. The strum and orbitFold checks below work the same way,
        // the latter for entry 72.
        EXPECT_EQ (e.chordMode != 0, i == 1);
        EXPECT_EQ (e.chordStrum != 0.0f, i == 1);
        EXPECT_EQ (e.orbitFold != 0, i == 72);

        // The Orbit wave belongs to the ORBITS entries, which silence oscillator 2.
        const bool orbits = std::string (e.category) == "ORBITS";
        // Again in both directions: an ORBITS entry without wave 5 fails, and so does an entry of
        // another category that uses it.
        EXPECT_EQ (e.osc1Wave == 5, orbits);
        EXPECT_NE (e.osc2Wave, 5);
        if (orbits)
        {
            // Equal to the stored float only because of the suffix; 0.85 as a double is a
            // different number.
            EXPECT_EQ (e.osc1Level, 0.85f);
            EXPECT_EQ (e.osc2Level, 0.0f);
            EXPECT_EQ (e.osc2Wave, 1);
        }
        else
        {
            // rfind() with position 0 can match only at the very start, so the result is 0 for a
            // name that begins with "orbit" and npos for any other. This covers "orbitTonic" as
            // well as "orbitLevel[3]".
            for (const auto& [name, value] : changed)
                EXPECT_NE (name.rfind ("orbit", 0), 0u) << "only ORBITS entries shape the Orbit oscillator: " << name;
        }

        // Every entry sets its own trim, within the span from the quietest to the loudest entry.
        EXPECT_NE (e.synthTrim, 0.0f);
        // Tracks the extremes as floats, the type of the field, so that the comparisons after the
        // loop can be exact.
        lowestTrim = std::min (lowestTrim, e.synthTrim);
        highestTrim = std::max (highestTrim, e.synthTrim);
    }
    // Entry 11, for example, is in this set and in the next: it uses voice mode 1 and has its
    // delay switched off. The two sets are independent, though, since 44 and 74 are mono but keep
    // the delay.
    EXPECT_EQ (mono, (std::set<int> { 9, 10, 11, 44, 47, 58, 74 }));
    EXPECT_EQ (delayOff, (std::set<int> { 9, 10, 11, 19, 24, 26, 30, 32, 47, 48, 58 }));
    // Pins which entry is the quietest trim and then its value. The pair after it does the same
    // for the loudest, so changing the trim of entry 19 or 11, or going beyond either, needs an
    // update here.
    EXPECT_EQ (lowestTrim, bank[19].synthTrim);
    EXPECT_EQ (lowestTrim, -16.7f);
    EXPECT_EQ (highestTrim, bank[11].synthTrim);
    EXPECT_EQ (highestTrim, 5.6f);

    // The pulse and world levels of three entries (loading does not apply them; the preset tests
    // check that), and an entry that keeps the template's cutoff.
    EXPECT_EQ (bank[19].pulseDepth, 0.85f);
    EXPECT_EQ (bank[19].pulseTarget, 3);
    EXPECT_EQ (bank[21].rainLevel, 2.0f);
    EXPECT_EQ (bank[13].quakeLevel, 2.0f);
    EXPECT_EQ (bank[22].cutoff, 1400.0f) << "Now, Here keeps the template's cutoff";
}

// Compares every pair of entries by their sound fields alone. Title, category, pattern, place and
// sky moment do not count, so two entries cannot pass on those.
TEST (FactoryBank, NoTwoEntriesSoundAlike)
{
    // A copied entry, or one that only renames another, would offer the player nothing new.
    const auto& bank = getFactoryPresets();
    // The second index starts one above the first, so each pair is met once and no entry is
    // compared with itself. For 78 entries that makes 78 * 77 / 2 = 3003 pairs.
    for (size_t a = 0; a < bank.size(); ++a)
        for (size_t b = a + 1; b < bank.size(); ++b)
        {
            int differing = 0;
            // Any inequality counts as one, however small: a cutoff of 900 against 901 weighs as
            // much as a different waveform.
            for (const auto& f : soundFields())
                differing += f.read (bank[a]) != f.read (bank[b]) ? 1 : 0;
            // Entries 45 and 59 show how this counts: they share trim, reverb, sub level and first
            // waveform, yet differ in 14 fields, among them cutoff, all four amp envelope stages
            // and the sequencer switch.
            EXPECT_GE (differing, 8) << bank[a].name << " / " << bank[b].name;
        }
}
