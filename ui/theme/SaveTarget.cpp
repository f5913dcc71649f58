/*
 * Settles the final file name of a save and guards against overwriting a file the dialog never
 * asked about. saveAsking gets the name from completed, then saves at once or leaves the decision
 * to a choice sheet.
 */
#include "ui/theme/SaveTarget.h"

#include "ui/theme/PhoneChoiceSheet.h"

juce::File SaveTarget::completed (const juce::File& chosen, const juce::String& extension, const juce::String& filter)
{
    // A name such as "take.2" has an extension of sorts, but not one the open dialog lists; the
    // dialog compares names as the file system does (case-sensitively on Linux).
    const auto name = chosen.getFileName();
    const bool exactCase = juce::File::areFileNamesCaseSensitive();
    for (const auto& pattern : juce::StringArray::fromTokens (filter, ";", {}))
    {
        const auto listed = pattern.trim().fromFirstOccurrenceOf ("*", false, false);
        // A pattern without text after its "*" is skipped, since every name ends with the empty
        // string.
        if (listed.isNotEmpty() && (exactCase ? name.endsWith (listed) : name.endsWithIgnoreCase (listed)))
            return chosen;
    }
    // The extension is appended, not swapped in: "take.2" becomes "take.2.velquorin".
    return chosen.getSiblingFile (name + extension);
}

void SaveTarget::saveAsking (const juce::File& chosen, const juce::String& extension, const juce::String& filter,
                             juce::Component& owner, std::function<void (const juce::File&)> save)
{
    const auto target = completed (chosen, extension, filter);
    if (target == chosen || ! target.exists())
    {
        save (target);
        return;
    }

    const auto name = target.getFileName();
    // The answer comes after this function has returned, so the callback holds its own copies of
    // the target and save.
    PhoneChoiceSheet::show (owner, name + " already exists",
                            { { replaceChoice, "Replace " + name }, { keepChoice, "Keep the old " + name } }, 0,
                            [target, save = std::move (save)] (int choice)
                            {
                                if (choice == replaceChoice)
                                    save (target);
                            });
}
