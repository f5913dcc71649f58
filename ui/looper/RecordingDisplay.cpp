#include "ui/looper/RecordingDisplay.h"

#include "ui/theme/MorvanelLookAndFeel.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

// Minutes and two-digit seconds of a duration, "—" when it is not a time.
juce::String clockText (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        return juce::String::fromUTF8 ("\xe2\x80\x94");
    const auto whole = (juce::int64) seconds;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

bool isFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}
} // namespace

juce::String RecordingDisplay::headerText() const
{
    if (station.takeState.load() != 0)
    {
        const auto samples = station.takeSamples.load();
        if (samples == 0)
            return "STARTING / waiting for audio";
        return "REC " + clockText ((double) samples / juce::jmax (1.0, station.takeSampleRate)) + " / AUDIO + MIDI";
    }

    if (const auto* capture = station.displayCapture.load())
    {
        if (station.countInBeats.load() > 0)
            return "GET READY / recording starts on the bar";
        if ((capture->freeCapture || capture->firstNote) && station.captureProgress.load() <= 0.0f)
            return juce::String ("WAITING / play ")
                 + (capture->source == LoopStation::drums ? "the drums"
                    : capture->source == LoopStation::synth ? "the synth" : "anything")
                 + " to start";
        return "RECORDING / AUDIO + MIDI";
    }

    const auto layer = juce::String (juce::jlimit (0, 3, slot) + 1);
    if (! showTake)
    {
        const auto& s = station.slots[(size_t) juce::jlimit (0, 3, slot)];
        if (s.clip.load() != nullptr)
            return "LAYER " + layer + (s.midiMode.load() ? " / MIDI" : " / AUDIO");
        return "LAYER " + layer + " EMPTY / " + (bars == 99 ? juce::String ("free length") : juce::String (bars) + " bars")
             + " / ready to record";
    }

    if (isFile (station.lastTakeFile))
    {
        const bool loaded = station.listenedFile() == station.lastTakeFile;
        return (station.isListening() ? "PLAYING " : "TAKE ") + clockText (loaded ? station.listenPositionSeconds() : 0.0)
             + " / " + clockText (loaded ? station.listenLengthSeconds() : 0.0);
    }
    return "AUDIO + MIDI / record a take or a loop";
}

void RecordingDisplay::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const auto bounds = getLocalBounds();
    g.fillAll (ink.card);
    g.setColour (ink.rule);
    g.drawRect (bounds, 1);

    const auto* capture = station.displayCapture.load();
    const bool live = capture != nullptr || station.takeState.load() != 0;
    auto inner = bounds.reduced (5);
    const auto header = inner.removeFromTop (juce::jmin (bounds.getHeight() < 100 ? 16 : 22, inner.getHeight()));
    g.setColour (live ? ink.accent : ink.ink);
    g.setFont (Lf::body (bounds.getHeight() >= 100 ? 14.0f : 12.0f));
    g.drawText (headerText(), header, juce::Justification::centredLeft, true);

    // The loop's peak overview: one bar per overview bin, mirrored about the strip's middle.
    const auto* clip = capture != nullptr ? capture
                     : showTake         ? nullptr
                                        : station.slots[(size_t) juce::jlimit (0, 3, slot)].clip.load();
    if (clip == nullptr || inner.isEmpty())
        return;
    const auto strip = inner.reduced (0, 4).toFloat();
    const float middle = strip.getCentreY();
    const float binWidth = strip.getWidth() / (float) LoopStation::overviewSize;
    g.setColour (ink.ink);
    for (int bin = 0; bin < LoopStation::overviewSize; ++bin)
    {
        const float peak = juce::jlimit (0.0f, 1.0f, clip->peaks[bin].load (std::memory_order_relaxed));
        const float half = juce::jmax (0.5f, peak * strip.getHeight() * 0.5f);
        g.fillRect (strip.getX() + bin * binWidth, middle - half, juce::jmax (1.0f, binWidth), 2.0f * half);
    }

    // Where the loop transport stands in this loop.
    if (capture == nullptr && station.playing.load())
    {
        const double beats = clip->loopBeats();
        const double originBeats = clip->origin / juce::jmax (1.0, clip->sampleRate) * clip->bpm / 60.0;
        const double at = std::fmod (station.positionBeats.load() - originBeats, beats);
        const float x = strip.getX() + (float) ((at < 0.0 ? at + beats : at) / beats) * strip.getWidth();
        g.setColour (ink.accent);
        g.fillRect (x - 1.0f, strip.getY(), 2.0f, strip.getHeight());
    }
}
