#pragma once

// Mouse events made up for a component's handlers, for the tests of the window's components.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace MouseEvents
{
// An event at a point of the component (its own coordinates) from the main mouse source, with
// the modifiers and click count given; downAt is where the press began.
inline juce::MouseEvent at (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                            int clicks = 1, std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downAt.value_or (position), now, clicks, false };
}
} // namespace MouseEvents
