#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether anything a component draws can be seen: the component and every parent are visible and
// its window is on the desktop and not minimised. The window's timers ask before they animate or
// repaint, so a minimised or hidden window does no drawing work; when it comes back, the window
// system exposes it and the first paint draws the current state. [message thread]
//
// Asking the window system whether a window is minimised is a round trip to the display server,
// so the answer for each window is kept for a short while: with a dozen timers asking every
// frame, the window is asked about ten times a second, not hundreds.
namespace OnScreen
{
bool canBeSeen (const juce::Component&);

// How long a window's answer is kept (ms).
constexpr double answerLifetimeMs = 100.0;
} // namespace OnScreen
