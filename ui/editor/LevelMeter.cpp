// The output meter of the top bar: the audio thread's peaks, load and late callbacks, read from
// the processor's meter atomics every 33 ms.

#include "ui/editor/PluginEditor.h"

#include "ui/theme/OnScreen.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

constexpr float fullScale = 0.999f;     // a peak at or above this: the ceiling caught one
constexpr double clipHoldMs = 1500.0, lateHoldMs = 3000.0, logIntervalMs = 5000.0;
constexpr int ticksPerTooltip = 10;

// The height of the two bars together (from y = 2) in a meter h high: the scale's ticks, at most
// 3 high, take the rest less 2 px above and below.
float barsHeight (float h)
{
    const float a = std::max (h - 4.0f, 0.0f);
    return a - std::min (a, 3.0f);
}

// -60 dBFS to 0 dBFS across the bar; silence (floored at -80 dBFS) shows nothing.
float barFraction (float level)
{
    const float db = std::max (20.0f * std::log10 (std::max (level, 0.0001f)), -100.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}
} // namespace

MorvanelEditor::LevelMeter::LevelMeter (MorvanelProcessor& p) : processor (p)
{
    setTooltip (restingTooltip);
    startTimer (33);
}

void MorvanelEditor::LevelMeter::timerCallback()
{
    advance (juce::Time::getMillisecondCounterHiRes());
}

void MorvanelEditor::LevelMeter::advance (double nowMs)
{
    for (int c = 0; c < 2; ++c)
    {
        const float peak = processor.outputPeak[c].load (std::memory_order_relaxed);
        // A NaN peak (never written by a sound block) keeps the bar as it is.
        shownLevel[c] = std::max (shownLevel[c] * decayPerTick, peak);
        if (peak >= fullScale)
            clipUntil = nowMs + clipHoldMs;
    }

    tickMs = nowMs;

    if (tickCount++ >= ticksPerTooltip - 1)
    {
        tickCount = 0;
        const auto load = (int) std::lround (processor.dspLoad.load (std::memory_order_relaxed) * 100.0f);
        const auto peak = (int) std::lround (processor.dspPeak.load (std::memory_order_relaxed) * 100.0f);
        const int late = processor.lateCallbacks.load (std::memory_order_relaxed);

        juce::String tip;
        tip << restingTooltip << "\nDSP load " << load << "% of the audio budget (peak " << peak
            << "%)\nLate audio callbacks: " << late;
        if (late > 0)
            tip << " (dropouts: something else is starving the audio thread)";
        setTooltip (tip);

        if (late > lastLate)
        {
            lastLate = late;
            lateUntil = nowMs + lateHoldMs;
            if (nowMs >= nextLogAt)
            {
                nextLogAt = nowMs + logIntervalMs;
                juce::Logger::writeToLog ("audio: late callbacks " + juce::String (late) + ", dsp load "
                                          + juce::String (load) + "% peak " + juce::String (peak) + "%");
            }
        }
    }

    // The bars and the dot are repainted; the outlines' ticks below them never change. While the
    // window cannot be seen nothing is asked for: it is exposed whole when it comes back.
    const auto shown = shownNow();
    if (shown == requested || ! OnScreen::canBeSeen (*this))
        return;
    requested = shown;
    repaint (getLocalBounds().withHeight ((int) std::ceil (2.0f + barsHeight ((float) getHeight()) + 0.5f)));
}

bool MorvanelEditor::LevelMeter::Shown::operator== (const Shown& other) const noexcept
{
    return bar[0] == other.bar[0] && bar[1] == other.bar[1] && clipped == other.clipped && late == other.late;
}

MorvanelEditor::LevelMeter::Shown MorvanelEditor::LevelMeter::shownNow() const noexcept
{
    Shown shown;
    for (int c = 0; c < 2; ++c)
        shown.bar[c] = barFraction (shownLevel[c]);
    shown.clipped = tickMs < clipUntil;
    shown.late = tickMs < lateUntil;
    return shown;
}

void MorvanelEditor::LevelMeter::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto shown = shownNow();

    const float barsH = barsHeight (h);
    const float tickH = std::max (h - 4.0f, 0.0f) - barsH;
    const auto barColour = shown.clipped ? ink.accent : ink.teal.withAlpha ((juce::uint8) 0xCC);

    const float h1 = std::min (barsH * 0.5f - 1.5f, barsH);
    const float gap = std::min (barsH - h1, 1.5f);
    const float y2 = h1 + 2.0f + gap;
    const float h2 = barsH - h1 - gap;

    const struct { float y, height, fraction; } bars[2] { { 2.0f, h1, shown.bar[0] }, { y2, h2, shown.bar[1] } };
    for (const auto& bar : bars)
    {
        g.setColour (barColour);
        g.fillRect (0.5f, bar.y + 0.5f, std::max (bar.fraction * (w - 1.0f), 0.0f), std::max (bar.height - 1.0f, 0.0f));
        g.setColour (ink.ink);
        g.drawRect (juce::Rectangle<float> (0.0f, bar.y, w, bar.height), 0.6f);
    }

    // One tick per 10 dB.
    g.setColour (ink.ink);
    for (int k = 0; k <= 6; ++k)
    {
        const float x = w * (float) k / 6.0f;
        g.drawLine (x, barsH + 2.0f, x, barsH + 2.0f + tickH, 0.5f);
    }

    if (shown.late)
    {
        g.setColour (ink.accent);
        g.fillEllipse (w - 5.0f, h / 2.0f - 2.5f, 5.0f, 5.0f);
    }
}
