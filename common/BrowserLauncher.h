#pragma once

#include <juce_core/juce_core.h>

// Opens a web page in the user's browser through the desktop's opener, "xdg-open", found on the
// PATH and started with an argument vector (the program and the URL, never a shell), so nothing
// in the URL can change what runs. The framework's own launcher goes through "sh -c" on Linux.
namespace BrowserLauncher
{
// Starts the opener on an http or https URL made of URL-safe characters; anything else is
// refused. Returns whether the opener started; what the browser then does is not reported. The
// opener is reaped on a thread of its own when it ends. [message thread]
bool open (const juce::String& url);
} // namespace BrowserLauncher
