// Bank entries 36 to 70: omens and anomalies, turning points, old battles, cataclysms,
// revolutions, coronations and firsts, each at the moment and place of its event.

#include "params/FactoryBankBuilder.h"

namespace FactoryBank
{
namespace
{
// Adds entries 36 to 42. Each block gets a default-built preset from append and overwrites what
// differs, so a field not named in a block keeps its template value. The reference e points into
// the vector and may dangle after the next append grows it, so each one lives in its own braces
// and must not be kept for a later block.
void addOmens (Bank& bank)
{
    // One pointer serves all seven entries, so the category is spelled the same in each. A string
    // literal lives as long as the program, so its text stays valid after this function returns.
    const char* const omens = "OMENS & ANOMALIES";

    {   // 36: battle in the sky: Helio against a detuned pulse, ring-clashing, the pulse
        // shaking the pitch, storm loud.
        auto& e = append (bank, "Nuremberg Sky Battle", omens);
        // The wave numbers can be read off the entry notes: 1 goes with sine, 2 with pulse, 3 with
        // Sky and 4 with Helio. Saw is the template's wave, so entries described as saws leave the
        // field out, as Agincourt does for both oscillators.
        e.osc1Wave = 4; e.osc2Wave = 2; e.osc2Octave = -1; e.osc2Fine = 14.0f; e.osc2Level = 0.4f; e.pulseWidth = 0.3f;
        e.filterDrive = 0.35f; e.ring = 0.2f; e.sub = 0.15f;
        e.cutoff = 1900.0f; e.resonance = 1.5f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 0.05f; e.ampDecay = 0.4f; e.ampSustain = 0.7f; e.ampRelease = 1.6f;
        e.filterDecay = 0.6f; e.filterSustain = 0.35f;
        e.driftPitch = 9.0f; e.driftCutoff = 0.5f;
        e.unisonVoices = 4; e.unisonDetune = 20.0f;
        // Target 1 goes with the pitch shake of the note above, and target 2 with the entries
        // whose pulse works on the amplitude. An entry that sets only a rate and depth, such as
        // the next one, keeps the template's target.
        e.pulseRate = 5.5f; e.pulseDepth = 0.3f; e.pulseTarget = 1; e.stormLevel = 1.5f;
        e.delayTimeL = 0.3f; e.delayTimeR = 0.45f; e.delayFeedback = 0.45f; e.delayMix = 0.24f;
        e.reverbSize = 0.75f; e.reverbMix = 0.3f;
        e.synthTrim = -8.6f;
        // Moments before 1970 are negative, so the day has to be rounded down, not towards zero.
        // Here -12897000000000 / 86400000 = -149270.83, which is day -149271 plus 0.17 of a day,
        // or 04:00 UTC.
        setSky (e, -12897000000000LL, 49.45, 11.08, "Nuremberg, DE");
    }
    {   // 37: black spheres at dawn: round, dark Helio and sine, resonant, slowly throbbing.
        auto& e = append (bank, "Basel Black Spheres", omens);
        e.osc1Wave = 4; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Level = 0.45f;
        e.filterDrive = 0.2f; e.sub = 0.28f;
        e.cutoff = 800.0f; e.resonance = 2.4f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 0.3f; e.ampDecay = 0.8f; e.ampSustain = 0.7f; e.ampRelease = 2.4f;
        e.driftRate = 0.25f; e.driftPitch = 4.0f;
        e.unisonVoices = 2; e.unisonDetune = 9.0f;
        e.pulseRate = 2.2f; e.pulseDepth = 0.35f;
        e.delayTimeL = 0.55f; e.delayTimeR = 0.7f; e.delayFeedback = 0.5f; e.delayTone = 1800.0f; e.delayMix = 0.22f;
        e.reverbSize = 0.8f; e.reverbMix = 0.34f;
        e.synthTrim = -7.4f;
        // The count falls at 04:50 UTC. Basel lies 7.59 degrees east and the sun moves 15 degrees
        // an hour, so local solar time is about half an hour later, near 05:20, which fits the
        // dawn in the note.
        setSky (e, -12729294600000LL, 47.56, 7.59, "Basel, CH");
    }
    {   // 38: a comet's fall and tail: the pitch drops in, the filter closes from bright.
        auto& e = append (bank, "The Omen of 1066", omens);
        e.osc1Wave = 4; e.osc2Wave = 3; e.osc2Octave = 1; e.osc2Level = 0.3f;
        e.filterDrive = 0.12f; e.noise = 0.12f; e.sub = 0.1f; e.pitchEnvAmount = 5.0f;
        // This is the one negative filter envelope amount among these entries, and the sign is
        // what makes the filter close from bright. With a positive amount, as in the other entries
        // that set one, the sweep would run the other way.
        e.cutoff = 3000.0f; e.resonance = 1.3f; e.filterEnvAmount = -0.3f;
        e.ampAttack = 0.02f; e.ampDecay = 1.2f; e.ampSustain = 0.5f; e.ampRelease = 3.0f;
        e.filterAttack = 0.6f; e.filterDecay = 1.5f; e.filterSustain = 0.5f; e.filterRelease = 2.0f;
        e.driftPitch = 5.0f;
        e.unisonVoices = 2; e.unisonDetune = 10.0f;
        e.delayTimeL = 0.6f; e.delayTimeR = 0.8f; e.delayFeedback = 0.55f; e.delayTone = 3000.0f; e.delayMix = 0.3f;
        e.reverbSize = 0.85f; e.reverbMix = 0.36f;
        e.synthTrim = -7.9f;
        // The comet's moment lies 14905800000 ms, about 172.5 days, before that of the Hastings
        // entry. The two stamps belong to the same year, so correcting one by a calendar rule
        // means checking the other.
        setSky (e, -28517110200000LL, 51.5, -0.1, "England, 1066");
    }
    {   // 39: one narrow band from space: two pure sines, a high resonant peak, the pulse
        // swelling the amplitude, long echoes.
        auto& e = append (bank, "Wow! Signal", omens);
        e.osc1Wave = 1; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Fine = 2.0f; e.osc2Level = 0.2f;
        e.filterDrive = 0.06f; e.noise = 0.03f;
        e.cutoff = 2400.0f; e.resonance = 6.0f; e.filterEnvAmount = 0.1f;
        e.ampAttack = 0.15f; e.ampSustain = 0.9f; e.ampRelease = 1.5f;
        e.driftRate = 0.1f; e.driftPitch = 1.5f; e.driftCutoff = 0.1f;
        e.unisonVoices = 1;
        // With the rate in Hz, as the Kitty Hawk note gives it, 1.5 is one swell every 0.67 s.
        e.pulseRate = 1.5f; e.pulseDepth = 0.45f; e.pulseTarget = 2;
        // The left time is exactly twice the right one (0.72 = 2 x 0.36), so every second repeat
        // on the right meets one on the left. Change both together to keep that.
        e.delayTimeL = 0.72f; e.delayTimeR = 0.36f; e.delayFeedback = 0.6f; e.delayTone = 5000.0f; e.delayMix = 0.26f;
        e.reverbSize = 0.7f; e.reverbMix = 0.3f;
        e.skyInfluence = 0.9f;
        e.synthTrim = -3.4f;
        // One of the two positive stamps here, with Pale Blue Dot. 240549360 s is 2784 days and
        // 11760 s, so 03:16 UTC, which in Ohio's summer time is still 23:16 on the evening before.
        // The stamp must be the UTC moment, not the local one.
        setSky (e, 240549360000LL, 40.25, -83.07, "Delaware, Ohio");
    }
    {   // 40
        auto& e = append (bank, "Dancing Plague", omens);
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Level = 0.4f; e.pulseWidth = 0.25f;
        e.filterDrive = 0.28f; e.sub = 0.14f; e.pitchEnvAmount = 2.0f;
        e.cutoff = 2400.0f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.002f; e.ampDecay = 0.3f; e.ampSustain = 0.2f; e.ampRelease = 0.3f;
        e.filterDecay = 0.3f; e.filterSustain = 0.1f;
        // The adjacent literals join into one string of 16-character rows with a slash between
        // rows. The slash that ends each literal but the last is therefore needed: without it two
        // rows would run together. This pattern has nine rows, while the others in these entries
        // have eight.
        setPattern (e, "9000900090009000/0090009000900090/0000000000000000/0000000000000000/"
                       "7070707070707070/0000000000000000/0000000000000000/6060606060606060/"
                       "0307030703070307",
                    126.0f, 45.0f, 0.08f);
        // At 126 beats a minute a beat lasts 60 / 126 = 0.476 s, so with the delay times read as
        // seconds, 0.24 and 0.36 are close to a half and three quarters of a beat. They are plain
        // numbers, not derived from the tempo: a new tempo above needs new times here.
        e.delayTimeL = 0.24f; e.delayTimeR = 0.36f; e.delayMix = 0.2f;
        e.reverbSize = 0.55f;
        e.synthTrim = -5.0f;
        setSky (e, -14246100000000LL, 48.57, 7.75, "Strasbourg, FR");
    }
    {   // 41: a ship with no one aboard: a hollow pulse and a wavering sine, sea and wind.
        auto& e = append (bank, "Mary Celeste", omens);
        e.osc1Wave = 2; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Fine = -9.0f; e.osc2Level = 0.35f; e.pulseWidth = 0.2f;
        e.filterDrive = 0.15f; e.noise = 0.1f; e.sub = 0.12f;
        e.cutoff = 1300.0f; e.resonance = 1.4f; e.filterEnvAmount = 0.25f;
        e.ampAttack = 0.4f; e.ampDecay = 0.6f; e.ampSustain = 0.6f; e.ampRelease = 2.6f;
        // The pitch drift of 14 is the largest of these entries and gives the wavering the note
        // speaks of; Wow! Signal, at 1.5, has the smallest value set.
        e.driftRate = 0.2f; e.driftPitch = 14.0f; e.driftCutoff = 0.6f;
        e.unisonVoices = 2; e.unisonDetune = 16.0f;
        e.rainLevel = 1.0f;
        e.delayTimeL = 0.5f; e.delayTimeR = 0.66f; e.delayFeedback = 0.55f; e.delayTone = 2200.0f; e.delayMix = 0.3f;
        e.reverbSize = 0.8f; e.reverbMix = 0.35f;
        e.synthTrim = -6.3f;
        setSky (e, -3063348000000LL, 38.33, -17.25, "mid-Atlantic");
    }
    {   // 42: a dimmed sun: dust on the filter, grey noise, a slow and heavy swell.
        auto& e = append (bank, "Dust Veil of 536", omens);
        // Only the first wave is set, so the second oscillator is the template's saw, an octave
        // down and detuned against Sky.
        e.osc1Wave = 3; e.osc2Octave = -1; e.osc2Fine = 11.0f; e.osc2Level = 0.45f;
        e.filterDrive = 0.25f; e.noise = 0.22f; e.sub = 0.2f;
        e.cutoff = 600.0f; e.resonance = 0.8f; e.filterEnvAmount = 0.15f;
        e.ampAttack = 1.5f; e.ampSustain = 0.9f; e.ampRelease = 3.5f;
        e.filterAttack = 2.0f; e.filterSustain = 0.6f;
        e.driftRate = 0.12f; e.driftPitch = 7.0f; e.driftCutoff = 0.4f;
        e.unisonVoices = 5; e.unisonDetune = 15.0f;
        e.quakeLevel = 1.3f;
        e.delayTone = 1600.0f; e.delayMix = 0.16f;
        e.reverbSize = 0.9f; e.reverbMix = 0.42f;
        // The lowest sky influence set in these entries; the highest is Trinity's 1.7. Entries
        // that don't set it use the template's.
        e.skyInfluence = 0.3f;
        e.synthTrim = -10.8f;
        // The same coordinates return in Eclipse Over Constantinople. The two entries ask for the
        // sky over one spot, and only the moment tells them apart.
        setSky (e, -45245476800000LL, 41.01, 28.98, "Constantinople, 536");
    }
}

// Adds entries 43 to 46. The numbers in the block notes are positions in the bank, which come only
// from the order of the append calls: a block moved or inserted here shifts every later entry,
// those of the parts that follow included.
void addTurningPoints (Bank& bank)
{
    const char* const turningPoints = "TURNING POINTS";

    {   // 43: a sombre pluck whose echoes carry across the plaza.
        auto& e = append (bank, "Dealey Plaza", turningPoints);
        e.osc1Wave = 2; e.osc2Wave = 1; e.osc2Octave = -1; e.pulseWidth = 0.4f;
        e.filterDrive = 0.18f; e.sub = 0.2f;
        e.cutoff = 900.0f; e.resonance = 1.2f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 0.003f; e.ampDecay = 0.8f; e.ampSustain = 0.25f; e.ampRelease = 1.4f;
        e.filterDecay = 0.5f; e.filterSustain = 0.2f;
        e.driftPitch = 4.0f;
        e.delayTimeL = 0.42f; e.delayTimeR = 0.63f; e.delayFeedback = 0.5f; e.delayTone = 2400.0f; e.delayMix = 0.26f;
        e.reverbSize = 0.6f; e.reverbMix = 0.24f;
        e.synthTrim = -5.6f;
        // The stamp is 18:30 UTC, which is 12:30 in Dallas, six hours behind in winter. West
        // longitudes are negative, as here, and so are south latitudes.
        setSky (e, -192778200000LL, 32.78, -96.81, "Dallas, TX");
    }
    {   // 44: a conspirator's line: a dark mono pulse lead with a slow glide, blade-sharp attack.
        auto& e = append (bank, "Ides of March", turningPoints);
        e.osc1Wave = 2; e.osc1Octave = -1; e.osc2Octave = -1; e.osc2Fine = 9.0f; e.osc2Level = 0.45f; e.pulseWidth = 0.28f;
        e.filterDrive = 0.35f; e.sub = 0.24f; e.pitchEnvAmount = -2.0f;
        e.cutoff = 800.0f; e.resonance = 2.0f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.002f; e.ampDecay = 0.4f; e.ampSustain = 0.6f; e.ampRelease = 0.5f;
        e.filterDecay = 0.3f; e.filterSustain = 0.15f;
        // Mode 1 is the mono mode of the notes here and at Valdivia. The glide time is set along
        // with it in each entry that uses it: 0.15 for this slow slide, 0.04 for Hastings and 0.25
        // for Valdivia.
        e.voiceMode = 1; e.glideTime = 0.15f;
        e.unisonVoices = 1;
        e.delayMix = 0.14f; e.reverbSize = 0.65f; e.reverbMix = 0.24f;
        e.synthTrim = -0.8f;
        // The stamp counts elapsed time, so a date of the old Julian calendar must be converted
        // first. For this day the two calendars differ by two days, and date code that takes every
        // date as Gregorian would land two days late. Where years are numbered with a zero, 44 BC
        // is year -43.
        setSky (e, -63517957200000LL, 41.89, 12.48, "Rome, 44 BC");
    }
    {   // 45
        auto& e = append (bank, "Sarajevo, 1914", turningPoints);
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Octave = -1; e.pulseWidth = 0.3f;
        e.filterDrive = 0.22f; e.sub = 0.18f;
        // Resonance, filter envelope, drift and unison are not set in this entry, so a change to
        // the template's values for them changes this sound too.
        e.cutoff = 1100.0f;
        e.ampAttack = 0.003f; e.ampDecay = 0.5f; e.ampSustain = 0.3f; e.ampRelease = 0.9f;
        e.delayMix = 0.2f; e.reverbSize = 0.55f; e.reverbMix = 0.22f;
        e.synthTrim = -5.2f;
        setSky (e, -1751811300000LL, 43.86, 18.41, "Sarajevo");
    }
    {   // 46: the guns fall silent: a warm, bugle-like swell of pulse and Sky.
        auto& e = append (bank, "Armistice", turningPoints);
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Fine = 4.0f; e.osc2Level = 0.4f; e.pulseWidth = 0.42f;
        e.filterDrive = 0.15f; e.sub = 0.14f;
        e.cutoff = 1300.0f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 0.12f; e.ampDecay = 0.6f; e.ampSustain = 0.7f; e.ampRelease = 1.8f;
        e.filterAttack = 0.15f; e.filterDecay = 0.6f; e.filterSustain = 0.45f;
        e.driftPitch = 3.0f;
        e.unisonVoices = 2; e.unisonDetune = 8.0f;
        e.delayMix = 0.16f; e.reverbSize = 0.7f; e.reverbMix = 0.3f;
        e.synthTrim = -5.4f;
        // 1613826000 s before 1970 is 18678 days and 13 hours, so the moment is 11:00 UTC on day
        // -18679.
        setSky (e, -1613826000000LL, 49.43, 2.91, "Compiegne, FR");
    }
}

// Adds entries 47 to 52. Hastings and Agincourt carry a drum pattern; the other four set no
// sequencer field and keep the template's.
void addOldBattles (Bank& bank)
{
    const char* const battles = "OLD BATTLES";

    {   // 47
        auto& e = append (bank, "Hastings, 1066", battles);
        // Octaves are set for each oscillator on its own: the first is one down and the second two
        // down, so they sound an octave apart. Neither wave is set, so both are the template's.
        e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Fine = 5.0f;
        e.filterDrive = 0.38f; e.sub = 0.25f; e.pitchEnvAmount = -2.5f;
        e.cutoff = 450.0f; e.filterEnvAmount = 0.6f;
        e.ampAttack = 0.002f; e.ampSustain = 0.9f; e.ampRelease = 0.2f;
        e.filterDecay = 0.2f; e.filterSustain = 0.05f;
        e.voiceMode = 1; e.glideTime = 0.04f;
        // setPattern writes the pattern, tempo, root, swing and the on switch, but no drum sound.
        // The drum fields have to be set beside it, and those left out stay as in the template.
        e.drumTone = 3200.0f; e.kickPunch = 0.5f;
        setPattern (e, "9000000090000000/0000000000000000/0000000000000000/0000800000008000/"
                       "0000000000000000/0000000000700000/0000000000000000/7000000070000000",
                    92.0f, 33.0f, 0.0f);
        // Switches the delay off. The entry sets no delay times or mix, so switching it on again
        // would bring in the template's echo.
        e.delayOn = 0; e.reverbSize = 0.6f;
        // The highest trim of these entries, where most are negative. It belongs to one mono
        // voice, while the lowest, -15.1, belongs to Trinity's seven unison voices. A change to
        // the number of voices or the drive calls for a fresh look at the trim.
        e.synthTrim = 2.2f;
        setSky (e, -28502204400000LL, 50.91, 0.49, "Senlac Hill, GB");
    }
    {   // 48: the longbow volleys click on the rim over war drums; gritty saws, no echo.
        auto& e = append (bank, "Agincourt", battles);
        e.osc1Octave = -1; e.osc2Octave = -1; e.osc2Fine = 12.0f; e.osc2Level = 0.6f;
        e.filterDrive = 0.4f; e.sub = 0.22f; e.pitchEnvAmount = -1.5f;
        e.cutoff = 600.0f; e.resonance = 1.5f; e.filterEnvAmount = 0.55f;
        e.ampAttack = 0.003f; e.ampDecay = 0.3f; e.ampSustain = 0.7f; e.ampRelease = 0.35f;
        e.filterDecay = 0.25f; e.filterSustain = 0.1f;
        e.unisonVoices = 2;
        e.drumTone = 3800.0f; e.drumDecay = 1.3f; e.kickPitch = 42.0f; e.kickPunch = 0.7f; e.snareBody = 165.0f;
        // Eight rows here, against nine in Dancing Plague. The rows without a hit are still
        // written out in full, since a row is told apart only by its place between the slashes.
        setPattern (e, "9000000090000000/3030303030303030/0000009000000080/0000000000000000/"
                       "0000000000000000/0000000000000000/0000000000000000/0000000000000000",
                    104.0f, 36.0f, 0.0f);
        e.delayOn = 0; e.reverbSize = 0.65f; e.reverbMix = 0.18f;
        e.synthTrim = -0.5f;
        setSky (e, -17487666300000LL, 50.46, 2.14, "Azincourt, FR");
    }
    {   // 49: a broadside at sea: cannon thumps (falling pitch, noise), wind and spray.
        auto& e = append (bank, "Trafalgar", battles);
        e.osc2Wave = 3; e.osc1Octave = -1; e.osc2Octave = -1; e.osc2Fine = 7.0f;
        e.filterDrive = 0.42f; e.noise = 0.16f; e.sub = 0.24f; e.pitchEnvAmount = -4.0f;
        e.cutoff = 700.0f; e.resonance = 1.3f; e.filterEnvAmount = 0.55f;
        e.ampAttack = 0.002f; e.ampDecay = 0.6f; e.ampSustain = 0.5f; e.ampRelease = 1.2f;
        e.filterDecay = 0.35f; e.filterSustain = 0.15f;
        e.unisonVoices = 4; e.unisonDetune = 15.0f;
        e.rainLevel = 0.9f; e.stormLevel = 1.3f;
        e.delayTimeL = 0.38f; e.delayTimeR = 0.55f; e.delayFeedback = 0.38f; e.delayTone = 2000.0f; e.delayMix = 0.18f;
        e.reverbSize = 0.75f; e.reverbMix = 0.3f;
        e.synthTrim = -6.1f;
        // 59971.5 days before 1970, which is noon UTC on day -59972.
        setSky (e, -5181537600000LL, 36.18, -6.03, "Cape Trafalgar");
    }
    {   // 50: a field of rain-soaked mud: a heavy, low, muddy saw and pulse, rain and ground.
        auto& e = append (bank, "Waterloo", battles);
        e.osc2Wave = 2; e.osc1Octave = -1; e.osc2Level = 0.45f; e.pulseWidth = 0.38f;
        e.filterDrive = 0.45f; e.noise = 0.08f; e.sub = 0.28f; e.pitchEnvAmount = -1.5f;
        e.cutoff = 520.0f; e.resonance = 1.7f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.004f; e.ampDecay = 0.45f; e.ampSustain = 0.75f; e.ampRelease = 0.6f;
        e.filterDecay = 0.35f; e.filterSustain = 0.2f;
        e.unisonVoices = 2; e.unisonDetune = 10.0f;
        e.rainLevel = 1.3f; e.quakeLevel = 1.2f;
        e.delayTimeL = 0.3f; e.delayTimeR = 0.44f; e.delayMix = 0.14f;
        e.reverbSize = 0.62f; e.reverbMix = 0.22f;
        e.synthTrim = -2.4f;
        setSky (e, -4876807800000LL, 50.68, 4.41, "Waterloo, BE");
    }
    {   // 51: the typhoon that broke the fleet: wind through a resonant, fast-drifting filter.
        auto& e = append (bank, "The Divine Wind", battles);
        e.osc1Wave = 3; e.osc2Octave = -1; e.osc2Fine = 16.0f; e.osc2Level = 0.55f;
        e.filterDrive = 0.3f; e.noise = 0.35f; e.sub = 0.2f;
        e.cutoff = 900.0f; e.resonance = 3.5f; e.filterEnvAmount = 0.45f;
        e.ampAttack = 0.8f; e.ampSustain = 0.9f; e.ampRelease = 2.8f;
        e.filterAttack = 1.8f; e.filterSustain = 0.5f; e.filterRelease = 2.0f;
        e.driftRate = 1.8f; e.driftPitch = 9.0f; e.driftCutoff = 1.4f;
        e.unisonVoices = 5; e.unisonDetune = 18.0f;
        // Only the depth of the pulse is set, so its rate and target come from the template. The
        // storm level of 2.0 is the highest of these entries.
        e.pulseDepth = 0.5f; e.rainLevel = 1.6f; e.stormLevel = 2.0f;
        e.delayMix = 0.18f; e.reverbSize = 0.85f; e.reverbMix = 0.36f;
        e.skyInfluence = 1.1f;
        e.synthTrim = -10.6f;
        // The moment is 15:00 UTC. At 130.35 degrees east, solar time is 8.7 hours ahead, so it is
        // close to midnight in the bay.
        setSky (e, -21722461200000LL, 33.62, 130.35, "Hakata Bay, JP");
    }
    {   // 52: a blood moon over the besieged city: Helio and saw, modal and ominous, long echoes.
        auto& e = append (bank, "Eclipse Over Constantinople", battles);
        e.osc1Wave = 4; e.osc1Octave = -1; e.osc2Fine = 10.0f; e.osc2Level = 0.45f;
        e.filterDrive = 0.3f; e.sub = 0.22f; e.pitchEnvAmount = -1.0f;
        e.cutoff = 1000.0f; e.resonance = 1.6f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 0.25f; e.ampDecay = 0.9f; e.ampSustain = 0.75f; e.ampRelease = 2.2f;
        e.filterAttack = 0.4f; e.filterDecay = 0.8f; e.filterSustain = 0.4f;
        e.driftPitch = 7.0f;
        e.unisonVoices = 4; e.unisonDetune = 14.0f;
        e.delayTimeL = 0.46f; e.delayTimeR = 0.61f; e.delayFeedback = 0.42f; e.delayMix = 0.2f;
        e.reverbSize = 0.82f; e.reverbMix = 0.34f;
        e.skyInfluence = 0.9f;
        e.synthTrim = -7.2f;
        // 19:00 UTC is about 21:00 by the sun at 28.98 degrees east, after nightfall, as an
        // eclipse of the moon needs.
        setSky (e, -16301883600000LL, 41.01, 28.98, "Constantinople, 1453");
    }
}

// Adds entries 53 to 58. Each sets a noise amount, and four of the six raise the quake level;
// Black Death Landfall and Great Fire of London leave it at the template's value.
void addCataclysms (Bank& bank)
{
    const char* const cataclysms = "CATACLYSMS";

    {   // 53: ships bring the plague: a tolling Helio with a sick, downward-detuned second voice.
        auto& e = append (bank, "Black Death Landfall", cataclysms);
        e.osc1Wave = 4; e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Fine = -14.0f; e.osc2Level = 0.4f;
        e.filterDrive = 0.3f; e.ring = 0.18f; e.noise = 0.1f; e.sub = 0.24f;
        e.cutoff = 650.0f; e.resonance = 1.5f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 0.9f; e.ampDecay = 1.5f; e.ampRelease = 3.5f;
        e.filterAttack = 1.2f; e.filterSustain = 0.5f;
        e.driftRate = 0.2f; e.driftPitch = 11.0f; e.driftCutoff = 0.5f;
        e.unisonVoices = 4; e.unisonDetune = 17.0f;
        e.pulseRate = 0.9f; e.pulseDepth = 0.3f;
        e.delayTone = 1700.0f; e.delayMix = 0.16f;
        e.reverbSize = 0.88f; e.reverbMix = 0.4f;
        e.synthTrim = -10.3f;
        setSky (e, -19634882400000LL, 38.19, 15.55, "Messina, IT");
    }
    {   // 54: the city burning: driven saw and pulse under an opening filter, crackling on the amp.
        auto& e = append (bank, "Great Fire of London", cataclysms);
        e.osc2Wave = 2; e.osc2Octave = -1; e.osc2Fine = 11.0f; e.osc2Level = 0.55f; e.pulseWidth = 0.32f;
        e.filterDrive = 0.55f; e.noise = 0.2f; e.sub = 0.18f;
        e.cutoff = 2500.0f; e.resonance = 2.0f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 0.6f; e.ampSustain = 0.9f; e.ampRelease = 2.0f;
        e.filterAttack = 2.5f; e.filterSustain = 0.8f;
        e.driftRate = 2.0f; e.driftPitch = 8.0f; e.driftCutoff = 1.0f;
        e.unisonVoices = 5; e.unisonDetune = 21.0f; e.unisonSpread = 0.9f;
        // At 14 Hz a cycle lasts about 71 ms, fast enough to be heard as a flutter of the level
        // and not as separate swells. Target 2 is what puts it on the amplitude.
        e.pulseRate = 14.0f; e.pulseDepth = 0.2f; e.pulseTarget = 2;
        e.delayTimeL = 0.27f; e.delayTimeR = 0.39f; e.delayMix = 0.14f;
        e.reverbSize = 0.7f; e.reverbMix = 0.3f;
        e.synthTrim = -11.1f;
        // The stamp is 01:00 UTC on the Gregorian day, which is ten days later in number than the
        // date England's Julian calendar gave the fire. Counting from the English date without
        // converting it would miss by those ten days.
        setSky (e, -9571302000000LL, 51.51, -0.09, "Pudding Lane, GB");
    }
    {   // 55: the quake strikes during mass: an organ-like Sky and sine in a great church, the
        // ground loud.
        auto& e = append (bank, "Lisbon, All Saints' Day", cataclysms);
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Level = 0.4f;
        e.filterDrive = 0.25f; e.noise = 0.08f; e.sub = 0.3f;
        e.cutoff = 1200.0f; e.resonance = 1.2f; e.filterEnvAmount = 0.25f;
        e.ampAttack = 0.15f; e.ampDecay = 0.8f; e.ampSustain = 0.85f; e.ampRelease = 2.5f;
        e.filterAttack = 0.3f; e.filterSustain = 0.6f;
        e.driftPitch = 9.0f; e.driftCutoff = 0.6f;
        e.unisonVoices = 4; e.unisonDetune = 13.0f;
        e.rainLevel = 1.1f; e.quakeLevel = 1.9f;
        e.delayMix = 0.15f; e.reverbSize = 0.93f; e.reverbMix = 0.44f;
        e.skyInfluence = 0.8f;
        e.synthTrim = -9.9f;
        // The stamp is 10:17 UTC. Lisbon, 9.14 degrees west, is 0.61 hours behind by the sun,
        // which makes it about 09:40 local time, during the morning mass.
        setSky (e, -6758430180000LL, 38.71, -9.14, "Lisbon, PT");
    }
    {   // 56
        auto& e = append (bank, "Krakatoa", cataclysms);
        e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Fine = 8.0f;
        e.filterDrive = 0.48f; e.noise = 0.24f; e.sub = 0.26f; e.pitchEnvAmount = 3.0f;
        e.cutoff = 700.0f; e.filterEnvAmount = 0.7f;
        e.ampAttack = 0.001f; e.ampSustain = 0.9f; e.ampRelease = 1.5f;
        e.filterDecay = 0.5f; e.filterSustain = 0.1f;
        e.unisonVoices = 5;
        e.quakeLevel = 1.8f;
        // This entry touches no delay field, so whether it echoes, and how, is up to the template.
        // Trinity does the same.
        e.reverbSize = 0.9f; e.reverbMix = 0.4f;
        e.synthTrim = -12.1f;
        setSky (e, -2724872700000LL, -6.1, 105.42, "Krakatoa, ID");
    }
    {   // 57: the cold year after the eruption: grey, dim and wide, rain on the fields.
        auto& e = append (bank, "Year Without a Summer", cataclysms);
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Fine = 3.0f; e.osc2Level = 0.42f;
        e.filterDrive = 0.2f; e.noise = 0.14f; e.sub = 0.22f;
        e.cutoff = 550.0f; e.resonance = 1.1f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 1.8f; e.ampSustain = 0.95f; e.ampRelease = 4.0f;
        e.filterAttack = 3.0f; e.filterSustain = 0.6f;
        e.driftRate = 0.15f; e.driftPitch = 13.0f; e.driftCutoff = 0.7f;
        e.unisonVoices = 6; e.unisonDetune = 19.0f; e.unisonSpread = 0.95f;
        e.rainLevel = 1.4f; e.quakeLevel = 1.3f;
        e.delayTone = 1900.0f; e.delayMix = 0.14f;
        e.reverbSize = 0.9f; e.reverbMix = 0.42f;
        e.skyInfluence = 0.7f;
        e.synthTrim = -12.9f;
        // Time and place are those of the eruption, a year before the cold summer that the title
        // and the sound are about.
        setSky (e, -4882770000000LL, -8.25, 118.0, "Mount Tambora, ID");
    }
    {   // 58: the strongest quake measured: a mono sub bass that dives in, quakes at full, dry.
        auto& e = append (bank, "Valdivia, 1960", cataclysms);
        e.osc2Wave = 1; e.osc1Octave = -2; e.osc2Octave = -2; e.osc2Fine = 3.0f; e.osc2Level = 0.65f;
        e.filterDrive = 0.6f; e.noise = 0.12f; e.sub = 0.4f; e.pitchEnvAmount = -6.0f;
        e.cutoff = 380.0f; e.resonance = 2.8f; e.filterEnvAmount = 0.65f;
        e.ampAttack = 0.002f; e.ampDecay = 0.5f; e.ampSustain = 0.85f; e.ampRelease = 0.8f;
        e.filterDecay = 0.4f; e.filterSustain = 0.1f;
        e.voiceMode = 1; e.glideTime = 0.25f;
        e.unisonVoices = 2; e.unisonDetune = 9.0f;
        // The note's quakes at full go with 2.0, the highest quake level in these entries.
        e.quakeLevel = 2.0f;
        e.delayOn = 0; e.reverbSize = 0.75f; e.reverbMix = 0.18f;
        e.synthTrim = 1.4f;
        setSky (e, -303281340000LL, -38.24, -73.05, "Valdivia, CL");
    }
}

// Adds entries 59 to 63. Bastille is the one with a drum pattern; the others are sounds to play,
// with the sequencer left as in the template.
void addRevolutions (Bank& bank)
{
    const char* const revolutions = "REVOLUTIONS";

    {   // 59
        auto& e = append (bank, "Bastille", revolutions);
        e.osc1Wave = 2; e.osc2Octave = -1; e.pulseWidth = 0.35f;
        e.filterDrive = 0.3f; e.sub = 0.18f;
        e.cutoff = 2000.0f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.002f; e.ampDecay = 0.35f; e.ampSustain = 0.4f; e.ampRelease = 0.4f;
        e.filterDecay = 0.3f; e.filterSustain = 0.15f;
        // The first literal holds four rows and ends with the slash that parts them from the four
        // in the second. The arguments after the string are tempo, root and swing, in that order:
        // three floats in a row, so a swapped pair would still compile.
        setPattern (e, "9000900090009000/0000000000000000/0000900000009000/0000000000000000/"
                       "5050505050505050/0000000000000000/0000000000000000/0000000000000000",
                    116.0f, 36.0f, 0.0f);
        e.delayMix = 0.18f; e.reverbSize = 0.55f; e.reverbMix = 0.22f;
        e.synthTrim = -5.2f;
        setSky (e, -5694914400000LL, 48.85, 2.37, "Paris, FR");
    }
    {   // 60: fife and bell: a bright, reedy pulse with a sine an octave up.
        auto& e = append (bank, "Philadelphia, 1776", revolutions);
        e.osc1Wave = 2; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Level = 0.3f; e.pulseWidth = 0.25f;
        e.filterDrive = 0.2f; e.sub = 0.12f;
        e.cutoff = 2600.0f; e.filterEnvAmount = 0.45f;
        e.ampAttack = 0.01f; e.ampDecay = 0.4f; e.ampSustain = 0.6f; e.ampRelease = 0.5f;
        e.filterDecay = 0.35f; e.filterSustain = 0.3f;
        e.driftPitch = 5.0f;
        e.unisonVoices = 2; e.unisonDetune = 6.0f;
        e.delayTimeL = 0.25f; e.delayTimeR = 0.37f; e.delayMix = 0.16f;
        e.reverbSize = 0.6f; e.reverbMix = 0.24f;
        e.synthTrim = -4.6f;
        setSky (e, -6105992400000LL, 39.95, -75.15, "Philadelphia, US");
    }
    {   // 61: a cold night's storming: stark, brassy saws against a pulse, a winter wind.
        auto& e = append (bank, "Winter Palace", revolutions);
        e.osc2Wave = 2; e.osc2Octave = -1; e.osc2Fine = 9.0f; e.osc2Level = 0.55f; e.pulseWidth = 0.4f;
        e.filterDrive = 0.4f; e.noise = 0.05f; e.sub = 0.22f;
        e.cutoff = 1500.0f; e.resonance = 1.4f; e.filterEnvAmount = 0.55f;
        e.ampAttack = 0.004f; e.ampDecay = 0.3f; e.ampSustain = 0.55f; e.ampRelease = 0.45f;
        e.filterDecay = 0.28f; e.filterSustain = 0.2f;
        e.unisonVoices = 4; e.unisonDetune = 16.0f;
        e.delayTimeL = 0.32f; e.delayTimeR = 0.48f; e.delayFeedback = 0.3f; e.delayMix = 0.15f;
        e.reverbSize = 0.72f; e.reverbMix = 0.27f;
        e.synthTrim = -6.4f;
        // Petrograd still used the Julian calendar, thirteen days behind by then. The stamp is the
        // Gregorian day, at 19:40 UTC, so it falls in November although the event is named after
        // October.
        setSky (e, -1645676400000LL, 59.94, 30.31, "Petrograd");
    }
    {   // 62: thrown from the window: every note falls a full octave at its start.
        auto& e = append (bank, "Defenestration of Prague", revolutions);
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Octave = -1; e.pulseWidth = 0.45f;
        // The note's full octave for an amount of 12 means the unit is a semitone. On the same
        // scale Valdivia's -6 is half an octave and Trafalgar's -4 a major third.
        e.filterDrive = 0.28f; e.sub = 0.16f; e.pitchEnvAmount = -12.0f;
        e.cutoff = 1800.0f; e.resonance = 1.8f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.002f; e.ampDecay = 0.5f; e.ampSustain = 0.3f; e.ampRelease = 0.6f;
        e.filterDecay = 0.45f; e.filterSustain = 0.15f;
        e.delayTimeL = 0.2f; e.delayTimeR = 0.3f; e.delayFeedback = 0.42f; e.delayMix = 0.2f;
        e.reverbSize = 0.58f; e.reverbMix = 0.23f;
        e.synthTrim = -4.9f;
        setSky (e, -11095718400000LL, 50.09, 14.4, "Prague Castle, CZ");
    }
    {   // 63: a night raid in the harbour: short, mischievous pulse plucks with a splash of noise.
        auto& e = append (bank, "Boston Tea Party", revolutions);
        e.osc1Wave = 2; e.osc2Wave = 1; e.osc2Octave = -1; e.osc2Level = 0.45f; e.pulseWidth = 0.2f;
        e.filterDrive = 0.22f; e.noise = 0.12f; e.sub = 0.2f;
        e.cutoff = 1600.0f; e.resonance = 1.3f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 0.003f; e.ampDecay = 0.28f; e.ampSustain = 0.35f; e.ampRelease = 0.35f;
        e.filterDecay = 0.25f; e.filterSustain = 0.1f;
        e.rainLevel = 1.2f;
        e.delayTimeL = 0.3f; e.delayTimeR = 0.45f; e.delayTone = 2800.0f; e.delayMix = 0.2f;
        e.reverbSize = 0.48f; e.reverbMix = 0.25f;
        e.skyInfluence = 0.65f;
        e.synthTrim = -4.2f;
        // The stamp is 23:45 UTC. At 71.05 degrees west the sun is 4.7 hours behind, so it is
        // about 19:00 in Boston and already night in December.
        setSky (e, -6186413700000LL, 42.36, -71.05, "Boston Harbor, US");
    }
}

// Adds entries 64 to 67. Three are named after the year alone, so the name doesn't say where: the
// place text and the coordinates do.
void addCoronations (Bank& bank)
{
    const char* const coronations = "CORONATIONS";

    {   // 64: a crowning in the old basilica: choir-like Helio resonators in a vast stone room.
        auto& e = append (bank, "Rome, Christmas 800", coronations);
        e.osc1Wave = 4; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Level = 0.35f;
        e.filterDrive = 0.06f; e.noise = 0.03f; e.sub = 0.2f;
        e.cutoff = 1500.0f; e.resonance = 0.8f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 0.9f; e.ampSustain = 0.9f; e.ampRelease = 3.0f;
        e.filterAttack = 1.2f; e.filterSustain = 0.6f;
        e.driftPitch = 4.0f;
        e.unisonVoices = 5; e.unisonDetune = 11.0f; e.unisonSpread = 0.85f;
        e.delayMix = 0.12f; e.reverbSize = 0.92f; e.reverbMix = 0.42f;
        e.synthTrim = -8.8f;
        setSky (e, -36890262000000LL, 41.9, 12.46, "Rome, 800");
    }
    {   // 65: a Renaissance crowning: a nasal, shawm-like narrow pulse with Sky above.
        auto& e = append (bank, "Coronation, 1559", coronations);
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Octave = 1; e.osc2Level = 0.35f; e.pulseWidth = 0.18f;
        e.filterDrive = 0.16f; e.sub = 0.14f;
        e.cutoff = 2300.0f; e.resonance = 1.3f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 0.08f; e.ampDecay = 0.5f; e.ampRelease = 1.4f;
        e.filterAttack = 0.1f; e.filterSustain = 0.55f;
        e.driftPitch = 7.0f;
        e.unisonVoices = 2; e.unisonDetune = 7.0f;
        e.delayMix = 0.15f; e.reverbSize = 0.76f; e.reverbMix = 0.32f;
        e.synthTrim = -5.8f;
        // Same coordinates as Coronation, 1953, so the two skies differ only through their
        // moments. The place is a label beside the numbers: changing the text does not move the
        // position.
        setSky (e, -12967819200000LL, 51.5, -0.13, "Westminster, GB");
    }
    {   // 66: an emperor crowns himself: a bold ensemble of saws and Sky, brass-like swell.
        auto& e = append (bank, "Coronation, 1804", coronations);
        e.osc2Wave = 3; e.osc2Octave = -1; e.osc2Fine = 8.0f; e.osc2Level = 0.45f;
        e.filterDrive = 0.2f; e.sub = 0.22f;
        e.cutoff = 1700.0f; e.filterEnvAmount = 0.45f;
        e.ampAttack = 0.2f; e.ampDecay = 0.5f; e.ampRelease = 1.8f;
        e.filterAttack = 0.25f; e.filterDecay = 0.6f; e.filterSustain = 0.5f;
        e.unisonVoices = 5; e.unisonDetune = 13.0f; e.unisonSpread = 0.85f;
        e.delayMix = 0.16f; e.reverbSize = 0.8f; e.reverbMix = 0.34f;
        e.skyInfluence = 0.6f;
        e.synthTrim = -8.3f;
        setSky (e, -5209445400000LL, 48.85, 2.35, "Notre-Dame, Paris");
    }
    {   // 67
        auto& e = append (bank, "Coronation, 1953", coronations);
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Level = 0.3f;
        e.filterDrive = 0.1f; e.sub = 0.18f;
        e.cutoff = 1900.0f;
        e.ampAttack = 0.6f; e.ampSustain = 0.85f; e.ampRelease = 2.0f;
        e.unisonVoices = 4; e.unisonDetune = 10.0f;
        e.delayMix = 0.18f; e.reverbSize = 0.7f; e.reverbMix = 0.3f;
        e.synthTrim = -6.7f;
        setSky (e, -523283160000LL, 51.5, -0.13, "Westminster, GB");
    }
}

// Adds entries 68 to 70, the last of this part; addOrbits carries on at 71.
void addFirsts (Bank& bank)
{
    const char* const firsts = "FIRSTS";

    {   // 68: the first powered flight: a propeller buzz (the pulse on the amp at 22 Hz) in the
        // dune wind.
        auto& e = append (bank, "Kitty Hawk", firsts);
        e.osc1Wave = 2; e.osc2Octave = -1; e.osc2Fine = 20.0f; e.osc2Level = 0.4f; e.pulseWidth = 0.35f;
        e.filterDrive = 0.3f; e.ring = 0.1f; e.noise = 0.2f; e.sub = 0.2f; e.pitchEnvAmount = -3.0f;
        e.cutoff = 1300.0f; e.resonance = 1.5f;
        e.ampAttack = 0.3f; e.ampSustain = 0.9f; e.ampRelease = 1.5f;
        e.filterAttack = 1.5f; e.filterSustain = 0.7f;
        e.driftRate = 1.2f; e.driftPitch = 8.0f;
        e.unisonVoices = 2; e.unisonDetune = 10.0f;
        // At 22 Hz a cycle lasts 45 ms, so the level flutters as a buzz. Target 2 keeps it on the
        // amplitude, while the storm level brings in the wind.
        e.pulseRate = 22.0f; e.pulseDepth = 0.35f; e.pulseTarget = 2; e.stormLevel = 1.4f;
        e.delayTimeL = 0.22f; e.delayTimeR = 0.33f; e.delayMix = 0.14f;
        e.reverbSize = 0.6f; e.reverbMix = 0.22f;
        e.synthTrim = -5.5f;
        setSky (e, -2084084700000LL, 36.02, -75.67, "Kitty Hawk, US");
    }
    {   // 69
        auto& e = append (bank, "Trinity", firsts);
        e.osc1Wave = 3; e.osc2Wave = 3; e.osc2Octave = -2;
        e.filterDrive = 0.4f; e.ring = 0.14f; e.noise = 0.18f; e.sub = 0.3f;
        e.cutoff = 480.0f; e.resonance = 2.2f;
        e.ampAttack = 0.004f; e.ampSustain = 1.0f; e.ampRelease = 4.0f;
        // The widest stack of these entries: the most voices, the largest detune and, with Pale
        // Blue Dot, the full spread of 1.0. The very low trim below goes with it.
        e.unisonVoices = 7; e.unisonDetune = 24.0f; e.unisonSpread = 1.0f;
        e.quakeLevel = 1.6f;
        e.reverbSize = 0.95f; e.reverbMix = 0.5f;
        e.skyInfluence = 1.7f;
        e.synthTrim = -15.1f;
        setSky (e, -771942600000LL, 33.68, -106.48, "Jornada del Muerto");
    }
    {   // 70: the Earth from six billion kilometres: a fragile sine in an enormous space.
        auto& e = append (bank, "Pale Blue Dot", firsts);
        e.osc1Wave = 1; e.osc2Wave = 3; e.osc2Octave = 1; e.osc2Fine = 4.0f; e.osc2Level = 0.25f;
        e.filterDrive = 0.04f; e.noise = 0.05f; e.sub = 0.1f;
        e.cutoff = 2000.0f; e.resonance = 1.2f; e.filterEnvAmount = 0.15f;
        e.ampAttack = 1.5f; e.ampSustain = 0.9f; e.ampRelease = 5.0f;
        e.filterAttack = 2.0f; e.filterSustain = 0.7f;
        e.driftRate = 0.1f; e.driftPitch = 3.0f;
        e.unisonVoices = 4; e.unisonDetune = 9.0f; e.unisonSpread = 1.0f;
        // The longest delay times of these entries, and unequal ones, so the repeats on the left
        // and right drift apart instead of landing together.
        e.delayTimeL = 0.8f; e.delayTimeR = 1.1f; e.delayFeedback = 0.55f; e.delayTone = 2500.0f; e.delayMix = 0.25f;
        e.reverbSize = 0.98f; e.reverbMix = 0.5f;
        e.skyInfluence = 1.2f;
        e.synthTrim = -11.6f;
        // The picture was taken from deep space, but the sky needs a spot on the ground, so the
        // entry stands on the equator in mid-Pacific. The positive stamp is 7349 days and 17280 s,
        // which is 04:48 UTC.
        setSky (e, 634970880000LL, 0.0, -160.0, "the Pacific, from afar");
    }
}
} // namespace

// The groups add 7 + 4 + 6 + 6 + 5 + 4 + 3 = 35 entries, which fills positions 36 to 70 when the
// bank already holds 36. Nothing checks this: a new entry also means new numbers in the block
// notes and in the header's ranges.
void addHistory (Bank& bank)
{
    // The order of these calls is the order of the bank, since each group appends at the end.
    // Swapping two of them would renumber both groups and, as they differ in size, those between
    // them.
    addOmens (bank);
    addTurningPoints (bank);
    addOldBattles (bank);
    addCataclysms (bank);
    addRevolutions (bank);
    addCoronations (bank);
    addFirsts (bank);
}
} // namespace FactoryBank
