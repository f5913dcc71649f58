#pragma once

#include <juce_core/juce_core.h>

// Feed failures in the process log, each once per service and kind in a run: the service's
// name and the reason, never the request's address (its query may carry the user's place).
namespace FeedLog
{
// Logs "Feed <label> failed: <reason>." the first time this service fails for this reason.
// Returns whether it logged. [any thread but the audio thread, may allocate]
bool failure (int serviceBit, const juce::String& reason);

// Forgets which failures were logged, as at the start of a run. [any thread]
void forgetLogged();

// Why curl gave nothing, from its exit code: "the server could not be reached"...
juce::String curlReason (int exitCode);
} // namespace FeedLog
