#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Text that comes from outside the program (files, the network, saved state), made safe before
// JUCE's string and parser code sees it. JUCE cannot take hostile text:
// - juce::String walks a malformed UTF-8 sequence at the end of a text past its terminator;
// - the JSON and XML parsers recurse once per nesting level, so a deep enough text overflows the
//   stack;
// - the XML parser hangs or recurses without end on a few constructs (see xmlIsSafe).
namespace OutsideText
{
// No format we read nests deeper than a handful of levels.
constexpr int maxNestingDepth = 64;

// Names read from outside that the window shows (a place, a session's name) keep at most this
// many characters. No real one comes near it; a crafted one of 100,000 characters, saved again
// at every quit, made each frame that draws it crawl.
constexpr int maxNameLength = 200;

// The name cut to maxNameLength characters. [any thread, allocates]
juce::String boundedName (const juce::String& name);

// The bytes as UTF-8 text. A leading byte-order mark is dropped; every byte that does not belong
// to a well-formed UTF-8 sequence becomes U+FFFD, so nothing else is lost. [any thread, allocates]
juce::String fromBytes (const void* data, std::size_t size);

// ---- JSON ------------------------------------------------------------------------------------
// Every JSON text from outside is read here, never by juce::JSON (whose parser recurses once per
// level and keeps an object's members in a list it searches for every new member). The reader
// (OutsideJson.cpp) is iterative: its stack use and its time are bounded whatever the text.

// No file or feed holds an object of more than 36 members (a sky snapshot), nor uses more than a
// few dozen member names in all. The caps leave room for formats to grow and keep the cost of
// each member bounded (see OutsideJson.cpp).
constexpr int maxJsonMembers = 256;
constexpr int maxJsonNames = 1024;

// The JSON text as the var juce::JSON::parse gives: an object (a DynamicObject, members in file
// order, a repeated key's last value kept) or an array at the root, integers that fit 32 bits as
// int and others as int64, fractions and exponents as double, null as a void var. Standard JSON
// plus the escape "\a" (BEL) that juce::JSON writes; what follows the root is not read. A void
// var for text that is not such JSON, nests deeper than maxNestingDepth, holds an object of more
// than maxJsonMembers members, uses more than maxJsonNames member names, or holds a number beyond
// the range of a double (juce::JSON gave infinity; nothing the instrument writes holds one).
// [any thread, allocates]
juce::var parseJson (const juce::String& text);

// The same for bytes: a leading byte-order mark is dropped and malformed UTF-8 repaired as by
// fromBytes, so a file with one bad byte reads as before. [any thread, allocates]
juce::var parseJson (const void* data, std::size_t size);

// True when the text is XML that JUCE's parser can take: one well-formed root element (with
// comments, CDATA sections, text and quoted attribute values without '<'), nesting no deeper
// than `limit`, no processing instruction or declaration inside it (JUCE's parser loops forever
// on an instruction followed by text), and no attribute value so long and so full of entity
// references that JUCE's parser, whose cost grows with their product, would take seconds. Before the root only white space, processing
// instructions and comments may stand; after it nothing is read. Every XML text the instrument
// and JUCE write is accepted; malformed text, which JUCE would mostly refuse anyway, is refused.
// [any thread]
bool xmlIsSafe (const char* utf8, std::size_t size, int limit = maxNestingDepth) noexcept;

// For XML that xmlIsSafe refuses only for attribute values too costly to read: cuts each such
// value to its longest start that is cheap and ends before an entity reference, and returns true
// (the text is then safe). Returns false for text refused for anything else, or refused for
// nothing, which it leaves as it was. [any thread, allocates]
bool cutCostlyXmlValues (std::string& utf8);
} // namespace OutsideText
