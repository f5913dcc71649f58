#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The box in the middle of the looper page, in its first form: a header with what it shows (the
// selected layer, the capture into it, or the last take) and the shown loop's peak overview
// with the loop transport's playhead. The page sets what it shows and repaints it at its own
// timer's rate; the display keeps no timer. Its gestures (seek, trim, note edits) and the notes
// come later; the callbacks they will leave through are already here for the page to set.
//
// Everything here runs on the message thread; the station is read through its published values.
class RecordingDisplay : public juce::Component
{
public:
    explicit RecordingDisplay (LoopStation& stationToShow) : station (stationToShow) {}

    int slot = 0;            // layer shown, 0..3
    int bars = 4;            // bars shown for an empty layer (99: a free length)
    bool showTake = false;   // show the last take instead of the layer

    std::function<void (int onIndex, int offIndex, int pitch)> onNoteTap;
    std::function<void (int onIndex, int offIndex, int newPitch, long long timeShift)> onNoteEdit;
    std::function<void (double start, double end)> onTrim;
    bool snap = true;        // note moves land on sixteenths
    std::function<void()> onListen;

    LoopStation& station;

    // The header's text for the station as it stands now.
    juce::String headerText() const;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingDisplay)
};
