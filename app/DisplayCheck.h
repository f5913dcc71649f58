#pragma once

// A start without a display to show the window on (DISPLAY unset or wrong, as over ssh). JUCE then
// finds no screen, and its standalone window, which is centred on the primary screen, cannot be
// made (it would dereference the screen it never found). The start is told in one sentence and
// ends before anything of it is made: no start marker, the settings not read.
namespace DisplayCheck
{
// Whether JUCE reached the display and found a screen on it. JUCE connects to the display the
// first time the desktop is asked for, to the one in DISPLAY, else ":0.0", and the window later
// uses that same connection: the check asks exactly what the window needs, at no extra cost.
// [message thread, the message manager made]
bool displayOpens();

// Writes the sentence on standard error and in the log (opening it). When the log itself goes to
// standard error the sentence is written there once. [message thread]
void reportNoDisplay();

constexpr const char* noDisplaySentence =
    "No display could be opened (DISPLAY is unset or wrong); Velquorin needs a graphical display.";
} // namespace DisplayCheck
