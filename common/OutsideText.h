#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Text that comes from outside the program (files, the network, saved state), made safe before
// JUCE's string and parser code sees it. Two things in JUCE cannot take hostile text:
// - juce::String walks a malformed UTF-8 sequence at the end of a text past its terminator;
// - the JSON and XML parsers recurse once per nesting level, so a deep enough text overflows the
//   stack.
namespace OutsideText
{
// No format we read nests deeper than a handful of levels.
constexpr int maxNestingDepth = 64;

// The bytes as UTF-8 text. A leading byte-order mark is dropped; every byte that does not belong
// to a well-formed UTF-8 sequence becomes U+FFFD, so nothing else is lost. [any thread, allocates]
juce::String fromBytes (const void* data, std::size_t size);

// True when no JSON array or object in the text (brackets outside strings) nests deeper than
// `limit`. [any thread]
bool jsonNestsWithin (const char* utf8, std::size_t size, int limit = maxNestingDepth) noexcept;

// juce::JSON::parse after the nesting check; a void var for text that nests too deep, as for
// text that is not JSON. [any thread, allocates]
juce::var parseJson (const juce::String& text);

// True when no XML element in the text nests deeper than `limit` (comments, CDATA sections,
// processing instructions and quoted attribute values are skipped). [any thread]
bool xmlNestsWithin (const char* utf8, std::size_t size, int limit = maxNestingDepth) noexcept;
} // namespace OutsideText
