/*
 * Starts and stops performance takes, and turns the opening bars of a finished take into a loop on
 * a layer. A press is decided by the station's take state: 1 stops, 0 finds a free name and
 * starts, and other values leave the take alone. Placing goes through disk: the last take's WAV
 * and its MIDI twin are read back into a fresh clip, cut to a bar count at a tempo, and handed
 * over to the station. The functions keep no state of their own and answer through return values
 * and the station's status line.
 */
#include "ui/looper/LoopTakes.h"

#include "common/AudioFileOpen.h"
#include "common/ExclusiveFile.h"
#include "common/RegularFile.h"
#include "ui/looper/LayerEdits.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isTakeFile (const juce::File& file)
{
    return file != juce::File() && RegularFile::isRegular (file);
}
} // namespace

juce::File LoopTakes::newTakeFile (const juce::File& folder, const juce::String& safeName, juce::Time now)
{
    // Every time field has a fixed width with the largest unit first, so takes of one session name
    // sort by path in the order they were made.
    const auto prefix = safeName + " - " + now.formatted ("%Y-%m-%d %H-%M-%S");
    // Any entry counts, a link that points nowhere too: the take is written as a new file.
    const auto taken = [] (const juce::File& wav)
    { return ExclusiveFile::isTaken (wav) || ExclusiveFile::isTaken (wav.withFileExtension (".mid")); };

    auto file = folder.getChildFile (prefix + ".wav");
    // Each candidate is built from the prefix again, so brackets never pile up. With "X.wav" and
    // "X(2).mid" present, the bare name and "(2)" both count as taken and "X(3).wav" is returned.
    for (int number = 2; taken (file); ++number)
        file = folder.getChildFile (prefix + "(" + juce::String (number) + ").wav");
    return file;
}

LoopTakes::Press LoopTakes::pressTakeButton (LoopStation& station, const juce::String& safeName, double sequencerBpm,
                                             juce::Time now)
{
    switch (station.takeState.load())
    {
        case 1:
            return station.stopTake() ? Press::stopping : Press::refused;
        case 0:
            break;
        default:
            return Press::busy;
    }

    const auto folder = LoopStation::recordingsFolder();
    if (! folder.isDirectory())
    {
        station.statusMessage = "Could not create the Recordings folder.";
        return Press::refused;
    }
    const auto file = newTakeFile (folder, safeName, now);

    station.service();
    // Read a second time because service() may have moved the state since the switch; a take is
    // started only from 0.
    if (station.takeState.load() != 0)
        return Press::busy;
    station.stopListening();

    // On failure the status line is left as it stands, so that the reason given by startTake stays
    // readable.
    if (! station.startTake (file, sequencerBpm))
        return Press::refused;
    station.statusMessage = "Recording performance to WAV.";
    return Press::started;
}

std::vector<juce::File> LoopTakes::listTakes()
{
    std::vector<juce::File> takes;
    for (const auto& file : LoopStation::recordingsFolder().findChildFiles (juce::File::findFiles, false, "*.wav"))
        if (isTakeFile (file))
            takes.push_back (file);
    std::sort (takes.begin(), takes.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return takes;
}

int LoopTakes::placedBars (int lengthChoice) noexcept
{
    return juce::jlimit (1, 8, lengthChoice);
}

std::unique_ptr<LoopStation::Clip> LoopTakes::clipFromTake (const juce::File& wav, int bars, double bpm,
                                                           const LoopStation& station, TakeProblem& problem)
{
    // Set up front so that both plain failure returns below report it; success is written only
    // once the clip is complete.
    problem = TakeProblem::unreadable;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = AudioFileOpen::open (formats, wav);
    if (opened.reader == nullptr)
        return {};
    auto& reader = *opened.reader;

    const double rate = reader.sampleRate;
    bars = juce::jlimit (1, 8, bars);
    // NaN would pass straight through jlimit, so a tempo that is not finite becomes 120 before it
    // is used as a divisor.
    bpm = std::isfinite (bpm) ? juce::jlimit (20.0, 400.0, bpm) : 120.0;
    // A 4/4 bar lasts 240 / bpm seconds, counted at the file's own rate: 2 bars at 120 bpm and
    // 48000 Hz give 2 * 48000 * 2 = 192000 samples.
    const auto length = std::llround (bars * rate * 240.0 / bpm);
    // Asked before the allocation, so that a loop over the cap costs no memory.
    if (! station.fitsMemoryCap (length))
    {
        problem = TakeProblem::memoryFull;
        return {};
    }

    auto clip = LayerEdits::silentLoop (length);
    if (clip == nullptr)
    {
        problem = TakeProblem::noMemory;
        return {};
    }

    const auto toRead = (int) juce::jmin ((juce::int64) length, reader.lengthInSamples);
    if (! reader.read (&clip->audio, 0, toRead, 0, true, true))
        return {};

    // Short fades keep the cut ends from clicking; a silent take has nothing to fade.
    const int n = (int) length;
    // From 8 samples on, n / 8 is at least 1, and the two ramps can never overlap: 800 samples
    // fade over 100 at each end, 192000 over 128.
    if (n > 7 && clip->audio.getMagnitude (0, n) > 0.0f)
    {
        const int m = juce::jmin (n / 8, 128);
        clip->audio.applyGainRamp (0, m, 0.0f, 1.0f);
        clip->audio.applyGainRamp (n - m, m, 1.0f, 0.0f);
    }

    clip->sampleRate = rate;
    clip->bars = bars;
    clip->bpm = bpm;
    clip->source = LoopStation::mixWithEnvironment;
    clip->origin = 0.0;
    clip->length = 0;
    clip->sequenceSlot = -1;

    // The notes of the take's first bars. A missing or unreadable ".mid" leaves them empty; one
    // with more events than a store holds keeps the first ones, which are the ones used here.
    auto& midi = clip->midi;
    (void) midi.read (wav.withFileExtension (".mid"), rate);
    midi.cutAt (length);

    // Taken after the fades, since the display draws a loop from these peaks and not from its
    // samples.
    clip->computePeaks();
    problem = TakeProblem::none;
    return clip;
}

bool LoopTakes::placeLastTake (LoopStation& station, int layer, int bars, double sequencerBpm)
{
    station.service();
    if (station.armedSlot.load() >= 0 || layer < 0 || layer >= LoopStation::numSlots)
        return false;
    if (! isTakeFile (station.lastTakeFile))
    {
        station.statusMessage = "Record and stop a take first.";
        return false;
    }

    // Limited here as well as in clipFromTake, which changes only its own copy: the status text
    // below must name the bars really placed.
    bars = juce::jlimit (1, 8, bars);
    const double tempo = station.sessionTempoSet.load()
                             ? station.sessionTempo.load()
                             : (std::isfinite (sequencerBpm) ? juce::jlimit (20.0, 400.0, sequencerBpm) : 120.0);

    TakeProblem problem;
    auto clip = clipFromTake (station.lastTakeFile, bars, tempo, station, problem);
    // Every value but none returns here, so the clip is not null when it reaches placeClip.
    switch (problem)
    {
        case TakeProblem::none:
            break;
        case TakeProblem::unreadable:
            station.statusMessage = "Could not read the last take.";
            return false;
        case TakeProblem::memoryFull:
            station.statusMessage = "Loop memory is full. Save a session, then use NEW or shorter loops.";
            return false;
        case TakeProblem::noMemory:
            station.statusMessage = "Not enough memory for this loop. Try fewer bars.";
            return false;
    }

    if (! station.placeClip (layer, std::move (clip)))
        return false;
    station.statusMessage = "Take placed in slot " + juce::String (layer + 1) + " (first " + juce::String (bars)
                          + " bars). Press PLAY.";
    return true;
}
