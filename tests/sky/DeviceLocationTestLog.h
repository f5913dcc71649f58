#pragma once

#include <juce_core/juce_core.h>

// Keeps every log line written while it is installed (the device location logs through
// juce::Logger).
struct DeviceLocationTestLog final : juce::Logger
{
    DeviceLocationTestLog() { juce::Logger::setCurrentLogger (this); }
    ~DeviceLocationTestLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& line) override { lines.add (line); }
    juce::StringArray lines;
};
