#pragma once

#include <juce_core/juce_core.h>

// Names of modifier keys in texts the user reads, as this platform's keyboard labels them: the
// framework's "alt" modifier is Option (shown as its symbol) on a Mac and Alt elsewhere.
// [any thread]
namespace KeyNames
{
inline juce::String option()
{
   #if JUCE_MAC
    return juce::String::fromUTF8 ("\xe2\x8c\xa5");   // ⌥
   #else
    return "Alt";
   #endif
}

// The framework's command modifier: Cmd on a Mac, Ctrl elsewhere ("Ctrl-Z" undoes).
inline juce::String command()
{
   #if JUCE_MAC
    return "Cmd";
   #else
    return "Ctrl";
   #endif
}
} // namespace KeyNames
