#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's slider: the framework slider with nothing added, so that every knob, fader and
// value box of the window is one type that the look-and-feel draws and the pages configure.
// It takes a tooltip like any framework slider. [message thread]
class PhoneSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneSlider)
};
