/*
 * Cuts text to a byte limit without splitting a character, and makes legal file names of it.
 */
#include "common/FileNames.h"

juce::String FileNames::fitBytes (const juce::String& text, int maxBytes)
{
    int bytes = 0, characters = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++characters)
    {
        // With maxBytes 4, "aéé" adds up to 1, 3, then 5 bytes, so "aé" is returned.
        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        if (bytes > maxBytes)
            return text.substring (0, characters);
    }
    return text;
}

juce::String FileNames::legalName (const juce::String& text)
{
    return juce::File::createLegalFileName (text).trimCharactersAtStart (". ").trimEnd();
}
