#pragma once

#include <juce_core/juce_core.h>

// Keeps every line written through juce::Logger while it is installed, in place of the process
// log.
struct CapturedLog final : juce::Logger
{
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& line) override
    {
        const juce::ScopedLock lock (linesLock);
        lines.add (line);
    }

    // Lines that contain `text`. [any thread]
    int count (const juce::String& text) const
    {
        const juce::ScopedLock lock (linesLock);
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    juce::StringArray lines;
    juce::Logger* previous;
    juce::CriticalSection linesLock;
};
