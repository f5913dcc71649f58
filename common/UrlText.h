#pragma once

#include <juce_core/juce_core.h>

namespace UrlText
{
// True when the text holds only the characters a URL may carry as it stands (the unreserved and
// reserved characters of RFC 3986 and the percent sign): no white space, quotes or control
// characters. [any thread]
inline bool hasOnlyUrlCharacters (const juce::String& text)
{
    static const juce::String allowed ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                       "-._~:/?#[]@!$&()*+,;=%");
    return text.containsOnly (allowed);
}
} // namespace UrlText
