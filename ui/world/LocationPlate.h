#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The sky's place as a plate: a pin, the place name and the coordinates in degrees and minutes.
// A click (not a drag) calls onClick. [message thread]
class LocationPlate : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    LocationPlate();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // "51° 28.7′ N": whole degrees, a blank, the minutes with one decimal padded to four
    // characters, "′ ", then the letter of the sign. The value is rounded to a tenth of a minute
    // before it is split, so 51.9995 reads 52° 00.0′, never 51° 60.0′. Not finite: "—".
    static juce::String formatDegrees (double value, const juce::String& positiveLetter,
                                       const juce::String& negativeLetter);

    std::function<void()> onClick;
    juce::String placeName;
    double latitude = 0.0;
    double longitude = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocationPlate)
};
