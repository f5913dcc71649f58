// Bank entries 23 to 35: the drum kits. Each plays in drum mode; most carry a pattern.

#include "params/FactoryBankBuilder.h"

namespace FactoryBank
{
// Fills in thirteen drum presets by one recipe: append makes an entry in the bank and hands back a
// reference, and the block then writes its sound straight into that entry. Setting engineMode to 1
// is common to all of them; eight pass a step pattern to setPattern, and four pass a time and
// place to setSky. A field that a block leaves out keeps what the helpers put there, so a changed
// default shifts these kits too. The blocks run in bank order, so inserting or moving one
// renumbers the entries after it.
void addDrumKits (Bank& bank)
{
    // One label shared by all the append calls below keeps the kits in a single group. It points
    // at a string literal, which lives as long as the program does.
    const char* const kits = "DRUM KITS";

    {   // 23: worn tape: dull tone, crushed and wobbling, a lazy swing, short tape echoes.
        // The reference matters: with plain auto the block would edit a copy and the bank entry
        // would stay unchanged. The braces end e with its block, so no later kit can write into
        // this one.
        auto& e = append (bank, "Dusty Tape Kit", kits);
        e.filterDrive = 0.2f; e.noise = 0.06f; e.sub = 0.2f;
        // Without this line the entry would keep the engine mode that append gave it, and the drum
        // settings below would rest on that default.
        e.engineMode = 1;
        e.drumTone = 3000.0f; e.drumDecay = 0.85f; e.drumTune = -1.0f;
        e.kickPitch = 46.0f; e.kickPunch = 0.5f; e.kickClick = 0.15f;
        e.snareBody = 175.0f; e.snareSnap = 0.5f; e.hatTone = 5200.0f;
        e.drumDrive = 0.45f; e.drumCrush = 0.3f; e.drumWobble = 0.6f;
        // The two literals join into one string of eight lanes, sixteen steps each, split by
        // slashes. The slash that ends the first literal is part of the format: without it lanes
        // four and five would run together. Lanes of zeros hold their place so that later lanes
        // keep their position. Lane one, for example, has hits on steps 1, 8 and 11, and lane
        // three on 5 and 13.
        setPattern (e, "9000000700800000/0000000000000000/0000900000009000/0000000000000000/"
                       "7050705070507050/0000000000000000/0000000000000060/0000000000000000",
                    84.0f, 36.0f, 0.12f);
        // Echo times are fixed seconds worked out from the 84 BPM above: a beat is 60 / 84 = 0.714
        // s, so 0.357 is half a beat and 0.536 three quarters. A new tempo needs new times.
        e.delayTimeL = 0.357f; e.delayTimeR = 0.536f; e.delayFeedback = 0.28f; e.delayTone = 2200.0f; e.delayMix = 0.12f;
        e.reverbSize = 0.35f; e.reverbMix = 0.1f;
        e.synthTrim = -2.6f;
    }
    {   // 24: a heavy kick and a fat snare, crunchy, dry, the world sounds pulled back.
        auto& e = append (bank, "Boom Bap Kit", kits);
        e.filterDrive = 0.22f; e.sub = 0.28f;
        // Rain is the one world level set here; quakeLevel and stormLevel stay as they were.
        e.rainLevel = 0.3f;
        e.engineMode = 1;
        e.drumTone = 5200.0f; e.drumDecay = 0.9f;
        e.kickPitch = 50.0f; e.kickPunch = 0.85f; e.kickClick = 0.4f;
        e.snareBody = 200.0f; e.snareSnap = 0.75f; e.hatTone = 7000.0f;
        e.drumDrive = 0.5f; e.drumCrush = 0.15f; e.drumWobble = 0.1f;
        // Lane one hits on steps 1, 7 and 11 around the steady 5 and 13 of lane three, while lane
        // five alternates 8 and 6 on the odd steps.
        setPattern (e, "9000009000900000/0000000000000000/0000900000009000/0000000000000000/"
                       "8060806080608060/0000000000000000/0000000000000000/0000000000000000",
                    90.0f, 36.0f, 0.16f);
        // With the echo switched off, no delay times are given; switching it on would bring in
        // whatever times the entry already holds.
        e.delayOn = 0; e.reverbSize = 0.3f; e.reverbMix = 0.09f;
        e.synthTrim = -1.8f;
    }
    {   // 25
        auto& e = append (bank, "Geogaddi Broadcast", kits);
        e.filterDrive = 0.26f; e.noise = 0.1f; e.sub = 0.22f;
        e.stormLevel = 0.6f;
        e.engineMode = 1;
        e.drumTone = 3400.0f; e.drumDecay = 0.75f; e.drumTune = -2.0f;
        e.kickPitch = 52.0f; e.kickClick = 0.25f;
        e.snareBody = 195.0f; e.snareSnap = 0.6f; e.hatTone = 4200.0f;
        e.drumDrive = 0.55f; e.drumCrush = 0.4f; e.drumWobble = 0.45f;
        // This string has nine lanes instead of eight, the last one in a literal of its own, so
        // the second literal must end in a slash as well. Lane one's second hit is on step 10, one
        // step behind the hit of lane three on step 9.
        setPattern (e, "9000000008000000/0000000000000000/0000000090000000/0000000000000000/"
                       "6000600060006000/0000000000000000/0000000000000050/7000006000007000/"
                       "0000003000007000",
                    78.0f, 33.0f, 0.1f);
        // Just the left time is set; the right one keeps its earlier value, so the spacing between
        // the two sides depends on that default.
        e.delayTimeL = 0.375f; e.delayFeedback = 0.32f; e.delayTone = 2500.0f; e.delayMix = 0.16f;
        e.reverbMix = 0.14f;
        e.synthTrim = -2.2f;
    }
    {   // 26
        auto& e = append (bank, "808 Observatory", kits);
        e.filterDrive = 0.18f; e.sub = 0.34f;
        // Rain and storm are silenced but quakeLevel is left alone, unlike in entry 35, which sets
        // all three to zero.
        e.rainLevel = 0.0f; e.stormLevel = 0.0f;
        e.engineMode = 1;
        e.drumTone = 9000.0f; e.drumDecay = 2.0f;
        e.kickPitch = 36.0f; e.kickPunch = 0.9f; e.kickClick = 0.1f;
        e.snareBody = 220.0f; e.snareSnap = 0.8f; e.hatTone = 9000.0f;
        e.drumDrive = 0.25f; e.drumWobble = 0.05f;
        // No setPattern call in this block: the kit is a sound without a beat of its own, as are
        // entries 27, 28, 29 and 34.
        e.delayOn = 0; e.reverbSize = 0.3f; e.reverbMix = 0.08f;
        e.synthTrim = -2.0f;
    }
    {   // 27: a kit in a cave: tuned low, long decays, dark echoes and a huge room.
        auto& e = append (bank, "Cavern Doom Kit", kits);
        e.filterDrive = 0.3f; e.noise = 0.05f; e.sub = 0.3f;
        e.quakeLevel = 1.4f;
        e.engineMode = 1;
        e.drumTone = 2600.0f; e.drumDecay = 2.8f; e.drumTune = -6.0f;
        e.kickPitch = 36.0f; e.kickPunch = 0.75f; e.kickClick = 0.1f;
        e.snareBody = 150.0f; e.snareSnap = 0.35f; e.hatTone = 4500.0f;
        e.drumDrive = 0.6f; e.drumWobble = 0.15f;
        // The two sides differ, 0.7 against 0.9 s, so left and right repeats fall apart instead of
        // landing together.
        e.delayTimeL = 0.7f; e.delayTimeR = 0.9f; e.delayFeedback = 0.45f; e.delayTone = 1800.0f; e.delayMix = 0.18f;
        e.reverbSize = 0.95f; e.reverbMix = 0.4f;
        e.synthTrim = -3.3f;
    }
    {   // 28: a detuned wireless: bright and crushed, clicky kick, static on the synth voice.
        auto& e = append (bank, "Radio Static Kit", kits);
        // The static comes from noise, at 0.18 the highest of the kits; the crushing of the drums
        // is set separately by drumCrush.
        e.filterDrive = 0.25f; e.ring = 0.2f; e.noise = 0.18f; e.sub = 0.1f;
        e.engineMode = 1;
        e.drumTone = 11000.0f; e.drumDecay = 0.6f; e.drumTune = 3.0f;
        e.kickPitch = 58.0f; e.kickPunch = 0.5f; e.kickClick = 0.7f;
        e.snareBody = 260.0f; e.snareSnap = 0.9f; e.hatTone = 10500.0f;
        e.drumDrive = 0.4f; e.drumCrush = 0.75f; e.drumWobble = 0.35f;
        e.delayTimeL = 0.11f; e.delayTimeR = 0.17f; e.delayFeedback = 0.5f; e.delayTone = 7000.0f; e.delayMix = 0.24f;
        e.reverbSize = 0.35f; e.reverbMix = 0.12f;
        e.synthTrim = -1.4f;
    }
    {   // 29: slow and crushing: the lowest tuning and longest decay of the bank, louder kit.
        auto& e = append (bank, "Funeral Doom Kit", kits);
        e.filterDrive = 0.35f; e.sub = 0.36f;
        e.quakeLevel = 1.6f;
        e.engineMode = 1;
        // No other kit sets drumLevel, so a change to its default would move the rest and leave
        // this one where it is.
        e.drumTone = 2000.0f; e.drumDecay = 3.5f; e.drumTune = -9.0f; e.drumLevel = 1.0f;
        e.kickPitch = 32.0f; e.kickPunch = 0.8f; e.kickClick = 0.05f;
        e.snareBody = 130.0f; e.snareSnap = 0.3f; e.hatTone = 3800.0f;
        e.drumDrive = 0.7f; e.drumCrush = 0.05f; e.drumWobble = 0.2f;
        // These are the longest echo times of the kits. With no pattern or tempo in this block,
        // they are free values, not fractions of a beat.
        e.delayTimeL = 0.9f; e.delayTimeR = 1.2f; e.delayFeedback = 0.4f; e.delayTone = 1400.0f; e.delayMix = 0.14f;
        e.reverbSize = 0.9f; e.reverbMix = 0.35f;
        e.synthTrim = -3.9f;
    }
    {   // 30: doom in the snow: heavy low drums, bright cold hats, winter wind, no echo.
        auto& e = append (bank, "Winterheart Doom", kits);
        e.filterDrive = 0.32f; e.noise = 0.06f; e.sub = 0.3f;
        e.stormLevel = 1.5f;
        e.engineMode = 1;
        e.drumTone = 3200.0f; e.drumDecay = 2.4f; e.drumTune = -5.0f;
        e.kickPitch = 38.0f; e.kickPunch = 0.8f; e.kickClick = 0.2f;
        e.snareBody = 160.0f; e.snareSnap = 0.55f; e.hatTone = 8000.0f;
        e.drumDrive = 0.55f; e.drumWobble = 0.1f;
        // At 66 BPM this is the slowest of the kit patterns. Lane five, which carries the regular
        // pulse in the others, is empty here; lane four adds a pickup on steps 15 and 16.
        setPattern (e, "9000000000009000/0000000000000000/0000000090000000/0000000000000067/"
                       "0000000000000000/0000000000000000/7000000000000000/0000000000000000",
                    66.0f, 36.0f, 0.0f);
        e.delayOn = 0; e.reverbSize = 0.92f; e.reverbMix = 0.38f;
        e.synthTrim = -3.0f;
        // The time needs the LL literal and a 64-bit parameter, since it is far beyond the 32-bit
        // range. Latitude comes before longitude, in degrees.
        setSky (e, 1797861600000LL, 62.89, 27.68, "Kuopio, FI");
    }
    {   // 31: a steady motorik beat with a pulse-wave line on the SYNTH lane, echoes in time
        // (3/16 and 1/4 at 132 BPM).
        auto& e = append (bank, "Occult Motorik", kits);
        // pulseWidth belongs with this wave choice; another osc1Wave would lose the pulse sound
        // that the line is built on.
        e.osc1Wave = 2; e.pulseWidth = 0.3f;
        e.filterDrive = 0.24f; e.sub = 0.2f;
        // Among the kits, this one alone sets cutoff and the amp envelope, because its pattern
        // also plays the synth voice. The short decay and low sustain keep those notes plucked.
        e.cutoff = 1800.0f; e.filterEnvAmount = 0.45f;
        e.ampDecay = 0.25f; e.ampSustain = 0.3f;
        e.rainLevel = 0.2f;
        e.engineMode = 1;
        e.drumTone = 5000.0f; e.drumDecay = 0.7f;
        e.kickPitch = 48.0f; e.kickPunch = 0.7f; e.kickClick = 0.35f;
        e.snareBody = 205.0f; e.snareSnap = 0.6f; e.hatTone = 7500.0f;
        e.drumDrive = 0.4f; e.drumCrush = 0.1f; e.drumWobble = 0.3f;
        setPattern (e, "9000900090909000/0000000000000000/0000800000008000/0000000000000000/"
                       "9070907090709070/0000000000000000/0000000000000000/7070707070707070/"
                       "0000000300007050",
                    132.0f, 36.0f, 0.0f);
        // A beat at 132 BPM lasts 60 / 132 = 0.4545 s: the right side takes all of it, the left
        // three quarters, 0.341 s.
        e.delayTimeL = 0.341f; e.delayTimeR = 0.455f; e.delayFeedback = 0.4f; e.delayTone = 3000.0f; e.delayMix = 0.18f;
        e.reverbSize = 0.55f; e.reverbMix = 0.16f;
        e.synthTrim = -3.1f;
        // The single-precision place widened to double, as saved states from the first release hold it.
        setSky (e, 1771290000000LL, static_cast<double> (48.4f), static_cast<double> (2.7f), "Fontainebleau, FR");
    }
    {   // 32: blast beats in the Arctic: tight, trebly and fast, a cold room, no echo.
        auto& e = append (bank, "Frostbitten Kit", kits);
        e.filterDrive = 0.2f; e.noise = 0.08f; e.sub = 0.08f;
        e.engineMode = 1;
        e.drumTone = 12500.0f; e.drumDecay = 0.5f; e.drumTune = 2.0f;
        e.kickPitch = 60.0f; e.kickPunch = 0.7f; e.kickClick = 0.85f;
        e.snareBody = 240.0f; e.snareSnap = 0.95f; e.hatTone = 11000.0f;
        e.drumDrive = 0.5f; e.drumCrush = 0.2f; e.drumWobble = 0.05f;
        // Lane one fills the odd steps and lane three the even ones, so the two alternate without
        // ever meeting, while lane five hits on all sixteen.
        setPattern (e, "9090909090909090/0000000000000000/0909090909090909/0000000000000000/"
                       "6666666666666666/0000000000000000/0000000000000000/0000000000000000",
                    180.0f, 36.0f, 0.0f);
        e.delayOn = 0; e.reverbSize = 0.7f; e.reverbMix = 0.24f;
        e.synthTrim = -1.2f;
        setSky (e, 1768183200000LL, 69.65, 18.96, "Tromso, NO");
    }
    {   // 33
        auto& e = append (bank, "Insect Telegraph", kits);
        e.filterDrive = 0.2f; e.ring = 0.32f; e.sub = 0.12f;
        e.engineMode = 1;
        e.drumTone = 12000.0f; e.drumDecay = 0.3f; e.drumTune = 7.0f;
        e.kickPitch = 85.0f; e.kickPunch = 0.95f; e.kickClick = 0.8f;
        e.snareBody = 380.0f; e.snareSnap = 1.0f; e.hatTone = 12000.0f;
        e.drumDrive = 0.3f; e.drumCrush = 0.5f; e.drumWobble = 0.85f;
        // Lane two hits every third step from 1 to 16, and lane five on 3, 6, 9, 12 and 15, each
        // just ahead of a lane two hit. Sixteen is not a multiple of three, so the figure breaks
        // at the end of the lane.
        setPattern (e, "0000000000000000/9009009009009009/0000000000000000/0000000000000000/"
                       "0060060060060060/0000000000000000/0000000000000000/0000000000000000",
                    140.0f, 36.0f, 0.0f);
        e.delayTimeL = 0.09f; e.delayTimeR = 0.13f; e.delayFeedback = 0.6f; e.delayTone = 6000.0f; e.delayMix = 0.35f;
        e.reverbSize = 0.3f; e.reverbMix = 0.1f;
        e.synthTrim = -1.6f;
    }
    {   // 34: drums heard from under the sea: muffled, swaying, a vast wet room.
        auto& e = append (bank, "Sunken Cathedral", kits);
        e.filterDrive = 0.15f; e.noise = 0.04f; e.sub = 0.26f;
        e.rainLevel = 1.2f;
        e.engineMode = 1;
        e.drumTone = 1500.0f; e.drumDecay = 2.2f; e.drumTune = -4.0f;
        e.kickPitch = 40.0f; e.kickPunch = 0.65f; e.kickClick = 0.05f;
        e.snareBody = 170.0f; e.snareSnap = 0.25f; e.hatTone = 3000.0f;
        e.drumDrive = 0.3f; e.drumWobble = 0.7f;
        e.delayTimeL = 0.62f; e.delayTimeR = 0.81f; e.delayFeedback = 0.55f; e.delayTone = 900.0f; e.delayMix = 0.26f;
        e.reverbSize = 0.97f; e.reverbMix = 0.45f;
        // No other kit sets skyInfluence, so this one does not follow a change to its default.
        e.skyInfluence = 0.8f;
        e.synthTrim = -3.6f;
        setSky (e, 1772512200000LL, 11.35, 142.2, "Mariana Trench");
    }
    {   // 35: a machine of brass gears: high, metallic and exact, echoes on the beat, the world
        // sounds silent.
        auto& e = append (bank, "Clockwork Orrery", kits);
        e.filterDrive = 0.12f; e.ring = 0.25f; e.sub = 0.1f;
        e.rainLevel = 0.0f; e.quakeLevel = 0.0f; e.stormLevel = 0.0f;
        e.engineMode = 1;
        e.drumTone = 9500.0f; e.drumDecay = 0.45f; e.drumTune = 5.0f;
        e.kickPitch = 62.0f; e.kickPunch = 0.5f; e.kickClick = 0.6f;
        e.snareBody = 300.0f; e.snareSnap = 0.85f; e.hatTone = 9800.0f;
        e.drumDrive = 0.2f; e.drumCrush = 0.1f; e.drumWobble = 0.02f;
        // Lanes one and two interlock like gears: 1, 5, 9, 13 against 3, 7, 11, 15, over an even
        // pulse in lane five.
        setPattern (e, "9000900090009000/0090009000900090/0000000000000000/0000000000000000/"
                       "5555555555555555/0000000000000000/0000000000000000/0000000000000000",
                    120.0f, 36.0f, 0.0f);
        // At 120 BPM a beat is 0.5 s, so these are a quarter and a half of a beat; change them
        // along with the tempo.
        e.delayTimeL = 0.125f; e.delayTimeR = 0.25f; e.delayFeedback = 0.3f; e.delayTone = 8000.0f; e.delayMix = 0.14f;
        e.reverbSize = 0.4f; e.reverbMix = 0.12f;
        e.synthTrim = -1.9f;
    }
}
} // namespace FactoryBank
