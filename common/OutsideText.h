#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text that comes from outside the program (files, the network, saved state), made safe before
// JUCE's string and parser code sees it. JUCE cannot take hostile text:
// - juce::String walks a malformed UTF-8 sequence at the end of a text past its terminator;
// - the JSON and XML parsers recurse once per nesting level, so a deep enough text overflows the
//   stack;
// - the XML parser hangs, recurses without end or reads past a value's end on a few constructs
//   (see the XML section below).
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

// The bytes without a leading UTF-8 byte-order mark. [any thread]
std::string_view withoutByteOrderMark (const void* data, std::size_t size) noexcept;

// How many bytes from the start are well-formed UTF-8 (size when all are), as fromBytes judges
// them. [any thread]
std::size_t wellFormedLength (const void* data, std::size_t size) noexcept;

// UTF-16 text with a leading byte-order mark, in either byte order (JUCE's reader took such
// files), as UTF-8 without the mark. Each unpaired surrogate and an odd last byte become U+FFFD;
// `replaced` says whether any did.
struct Utf16Text
{
    std::string utf8;
    bool replaced = false;
};

// The bytes decoded, or nothing when they do not start with a UTF-16 byte-order mark.
// [any thread, allocates]
std::optional<Utf16Text> fromMarkedUtf16 (const void* data, std::size_t size);

// ---- JSON ------------------------------------------------------------------------------------
// Every JSON text from outside is read here, never by juce::JSON (whose parser recurses once per
// level and keeps an object's members in a list it searches for every new member). The reader
// (OutsideJson.cpp) is iterative: its stack use and its time are bounded whatever the text.

// No file or feed holds an object of more than 36 members (a sky snapshot), nor uses more than a
// few dozen member names in all, nor holds more than some 130,000 values (a week of minute rows
// of solar wind; a file far fewer). The caps leave room for formats to grow and keep the cost of
// each member bounded (see OutsideJson.cpp); the last keeps a text within the readers' byte caps
// from taking seconds: 16 MiB of "[{},{},..." are five million objects, made one by one.
constexpr int maxJsonMembers = 256;
constexpr int maxJsonNames = 1024;
constexpr int maxJsonValues = 1 << 19;

// The JSON text as the var juce::JSON::parse gives: an object (a DynamicObject, members in file
// order, a repeated key's last value kept) or an array at the root, integers that fit 32 bits as
// int and others as int64, fractions and exponents as double, null as a void var. Standard JSON
// plus the escape "\a" (BEL) that juce::JSON writes; what follows the root is not read. A void
// var for text that is not such JSON, nests deeper than maxNestingDepth, holds an object of more
// than maxJsonMembers members, uses more than maxJsonNames member names, holds more than
// maxJsonValues values (arrays and objects counted), or holds a number beyond
// the range of a double (juce::JSON gave infinity; nothing the instrument writes holds one).
// [any thread, allocates]
juce::var parseJson (const juce::String& text);

// The same for bytes: a leading byte-order mark is dropped and malformed UTF-8 repaired as by
// fromBytes, so a file with one bad byte reads as before. [any thread, allocates]
juce::var parseJson (const void* data, std::size_t size);

// ---- XML -----------------------------------------------------------------------------------
// XML from outside (a saved state or patch, the settings file and the values in it) is parsed by
// pugixml, whose parser never recurses and takes time linear in the text, and is refused when it
// breaks one of the caps below; only then is the juce::XmlElement the code uses built from
// pugixml's tree. JUCE's own XML reader never sees outside text: it loops for ever on a
// processing instruction followed by text, recurses once per level, and on an unknown entity in
// an attribute value jumps to the next ';' past the closing quote, so no scan of the text can tell
// what it will read.

// What one document may hold. The formats hold far less: a saved state is one root with about 15
// attributes and a PARAM child of 2 attributes per parameter (149 today); the settings are a
// dozen VALUE elements, one of which holds the audio setup (three levels, a handful of
// attributes). The caps keep JUCE's work on the result small as well: XmlElement::setAttribute
// and ValueTree::fromXml search an element's attributes once per attribute added (200,000
// attributes took 41 s), and every attribute and tag name goes into JUCE's global pool of
// identifiers, a sorted array that moves its tail at each new name.
struct XmlCaps
{
    int depth = maxNestingDepth;   // levels of elements, the root being the first
    int attributes = 256;          // on one element
    int children = 4096;           // of one element: elements and pieces of text
    int elements = 16384;          // in the whole document
    int allAttributes = 16384;     // in the whole document

    // A text with more '<' or '=' than these is refused before it is parsed (each element has at
    // most two '<', each attribute one '='), so a writer counts them in what it writes.
    std::size_t maxOpens() const noexcept { return 2 * (std::size_t) elements + 256; }
    std::size_t maxEquals() const noexcept { return 4 * (std::size_t) allAttributes + 256; }
};

// The document's root element, built from pugixml's tree: attributes, child elements, text and
// CDATA as text elements (as JUCE's reader takes text: line ends as '\n', white space alone left
// out; attribute values keep theirs as they stand, as there); comments, processing
// instructions and the DOCTYPE are skipped. The text ends at its first zero byte; a leading
// byte-order mark is dropped. nullptr when the text is not well-formed XML with a root element,
// breaks a cap, or names an element or attribute with anything but ASCII letters, digits and
// "_-:." (JUCE's reader, which reads what JUCE's writer makes of the result, takes no other name).
// Every value and text goes through fromBytes. With `changed`, it is set when a value or text
// reads otherwise than the document holds it: a malformed UTF-8 sequence replaced (one that a
// character reference makes included), a leading byte-order mark dropped, or a text cut short
// at a reference to character zero (pugixml writes a zero byte there; a reference in a comment
// counts too). [any thread, allocates]
std::unique_ptr<juce::XmlElement> parseXml (const void* utf8, std::size_t size, const XmlCaps& caps = {},
                                            bool* changed = nullptr);

// For XML text that JUCE's writer wrote (where '"' stands only around attribute values): cuts
// every attribute value that JUCE's reader would take seconds for (see costBudget in
// OutsideXml.cpp) to its longest start that is cheap and ends before an entity reference, so that
// no reference is cut in half. Returns whether anything was cut. [any thread, allocates]
bool cutValuesCostlyForJuce (std::string& juceXml);
} // namespace OutsideText
