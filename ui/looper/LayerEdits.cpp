/*
 * Turns a trim or re-pitch gesture into a change on one layer of the station. For a trim, the
 * playing clip is only read: its window is worked out in samples, copied into fresh silent audio,
 * given the MIDI that falls inside, then a new bar count and tempo. The finished clip is handed
 * over to the station with its ownership, so a refused or failed trim leaves the layer as it was.
 * Re-pitching goes through the note picker's callback and lets the station edit the clip.
 */
#include "ui/looper/LayerEdits.h"

#include "ui/theme/PhoneNotePicker.h"

#include <cmath>
#include <limits>
#include <new>

std::unique_ptr<LoopStation::Clip> LayerEdits::silentLoop (juce::int64 frames)
{
    // The buffer takes an int length, so a count beyond that range is refused before the cast
    // could wrap it.
    if (frames < 0 || frames > std::numeric_limits<int>::max())
        return {};
    try
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->audio.setSize (2, (int) frames);
        clip->audio.clear();
        return clip;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

LayerEdits::BarsAndTempo LayerEdits::guessBarsAndTempo (double seconds) noexcept
{
    const double s = std::isfinite (seconds) ? juce::jmax (seconds, 0.05) : 0.05;

    struct Candidate
    {
        int bars;
        double penalty;
    };
    static constexpr Candidate candidates[] = { { 1, 8.0 }, { 2, 8.0 }, { 4, 0.0 }, { 8, 8.0 } };

    BarsAndTempo best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const auto& c : candidates)
    {
        // Four beats a bar times 60 gives 240. For 8 s, one bar would be 30 BPM and eight bars
        // 240, both skipped; two bars at 60 score 50 + 8 = 58, four bars at 120 score 10, so four
        // bars at 120 win.
        const double tempo = 240.0 * c.bars / s;
        if (tempo < 50.0 || tempo > 200.0)
            continue;
        const double score = std::abs (tempo - 110.0) + c.penalty;
        if (score < bestScore)   // strictly lower: the fewer bars keep a tie
        {
            bestScore = score;
            best = { c.bars, juce::jlimit (20.0, 400.0, tempo) };
        }
    }
    return best;
}

std::unique_ptr<LoopStation::Clip> LayerEdits::trimmedClip (const LoopStation::Clip& loop, double start, double end,
                                                            TrimProblem& problem)
{
    // Set before the first return, because the caller passes this in uninitialised and reads it
    // whenever the result is null.
    problem = TrimProblem::unchanged;
    if (! std::isfinite (start) || ! std::isfinite (end))
        return {};

    const double rate = juce::jmax (loop.sampleRate, 1.0);
    const auto oldLength = (juce::int64) loop.loopLength();
    const auto longest = (juce::int64) std::llround (longestLoopSeconds * rate);

    const auto newStart = (juce::int64) juce::jlimit (0.0, (double) oldLength, start * (double) oldLength);
    const double shortestEnd = (double) newStart + 0.05 * rate;
    const double wantedEnd = end * (double) oldLength;
    // The minimum length wins over the wanted end, and the cap applies to the end position. At
    // 48000 Hz, a 96000-sample loop with start 0.25 and end 1 gives 24000 to 96000, so 72000
    // samples.
    const auto newEnd = (juce::int64) (wantedEnd < shortestEnd ? shortestEnd : juce::jmin (wantedEnd, (double) longest));
    const auto newLength = newEnd - newStart;
    if (newLength < shortestTrim || (newStart == 0 && newLength == oldLength))
        return {};

    auto clip = silentLoop (newLength);
    if (clip == nullptr)
    {
        problem = TrimProblem::noMemory;
        return {};
    }

    // The old audio from the new start; a silent (cleared) buffer has nothing to copy, and past
    // the old end a lengthened loop stays silent.
    const auto copyable = juce::jmin (newLength, juce::jmax<juce::int64> (0, (juce::int64) loop.audio.getNumSamples() - newStart));
    if (! loop.audio.hasBeenCleared() && loop.audio.getNumChannels() > 0 && copyable > 0)
    {
        // A mono loop feeds its single channel to both sides.
        const int rightSource = loop.audio.getNumChannels() > 1 ? 1 : 0;
        clip->audio.copyFrom (0, 0, loop.audio, 0, (int) newStart, (int) copyable);
        clip->audio.copyFrom (1, 0, loop.audio, rightSource, (int) newStart, (int) copyable);
    }

    clip->sampleRate = loop.sampleRate;
    clip->source = loop.source;
    clip->sequenceSlot = loop.sequenceSlot;
    clip->sequenceSteps = loop.sequenceSteps;
    clip->countIn = loop.countIn;
    clip->hasTail = loop.hasTail;
    clip->freeCapture = loop.freeCapture;
    clip->firstNote = loop.firstNote;
    clip->origin = 0.0;
    clip->length = (int) newLength;

    for (int i = 0; i < loop.midi.size(); ++i)
    {
        const auto& e = loop.midi[i];
        // Times become relative to the new start: with a start of 24000, an event at 30000 lands
        // on 6000. An event exactly at the new length is left out.
        const auto t = e.time - newStart;
        if (e.size >= 1 && e.size <= 3 && t >= 0 && t < newLength)
            clip->midi.append (t, e.data, e.size, e.part);
    }
    clip->midi.finish (newLength);

    const auto guess = guessBarsAndTempo ((double) newLength / rate);
    clip->bars = guess.bars;
    clip->bpm = guess.bpm;
    // Runs after the copy, since the peaks must describe the finished audio.
    clip->computePeaks();

    problem = TrimProblem::none;
    return clip;
}

bool LayerEdits::trim (LoopStation& station, int layer, double start, double end)
{
    station.service();
    // The range check comes first because the layer indexes the slots below.
    if (layer < 0 || layer >= LoopStation::numSlots || station.armedSlot.load() >= 0)
        return false;
    const auto* loop = station.slots[(size_t) layer].clip.load();
    if (loop == nullptr)
        return false;

    TrimProblem problem;
    auto clip = trimmedClip (*loop, start, end, problem);
    if (clip == nullptr)
    {
        if (problem == TrimProblem::noMemory)
            station.statusMessage = "Not enough memory to resize this loop.";
        return false;
    }

    // Read before the move, which leaves the pointer empty.
    const double seconds = clip->length / juce::jmax (clip->sampleRate, 1.0);
    if (! station.placeClip (layer, std::move (clip)))
        return false;
    station.statusMessage = "Loop is now " + juce::String (seconds, 2) + "s. UNDO restores it.";
    return true;
}

void LayerEdits::pickNote (juce::Component& page, LoopStation& station, int layer, int onIndex, int offIndex, int pitch)
{
    // The picker can answer after the page is deleted; this pointer then reads as null and the
    // choice is dropped.
    juce::Component::SafePointer<juce::Component> weakPage (&page);
    PhoneNotePicker::show (
        page, 0, 127,
        [weakPage, &station, layer, onIndex, offIndex] (int note)
        {
            // The station lives as long as the processor, which outlives the page.
            if (weakPage != nullptr)
                station.editNote (layer, onIndex, offIndex, note, 0);
        },
        juce::jlimit (0, 127, pitch));
}
