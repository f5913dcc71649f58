#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Where a save dialog's answer is written. The framework's own dialog returns the name exactly as
// typed, so "mine" would be written without the extension that the open dialogs list, and the
// file could never be loaded again: the extension is added here. [message thread]
namespace SaveTarget
{
// The chosen file with `extension` (".velquorin") added when its name ends in none of the
// extensions of `filter` ("*.velquorin;*.brevarost"); else the chosen file itself.
juce::File completed (const juce::File& chosen, const juce::String& extension, const juce::String& filter);

// Calls save with the completed file. When the completion added an extension and that file already
// exists (the dialog asked about the name as typed, not about this one), the player is asked
// first, on a choice sheet over the window that holds `owner`, whether to replace it; save runs
// only when they choose to. save must not reach for anything that may be gone by then (the sheet
// answers later).
void saveAsking (const juce::File& chosen, const juce::String& extension, const juce::String& filter,
                 juce::Component& owner, std::function<void (const juce::File&)> save);

// The ids of the sheet's two choices.
inline constexpr int replaceChoice = 1, keepChoice = 2;
} // namespace SaveTarget
