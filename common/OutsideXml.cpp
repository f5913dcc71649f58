// The door for XML from outside: pugixml parses the text, the caps are checked on its tree, and
// only then is the juce::XmlElement built. Nothing here recurses: the tree is walked along
// pugixml's links (first child, next sibling, parent) or with a stack of our own.

#include "common/OutsideText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
// CDATA sections are kept and references replaced. No line-end or white-space conversion:
// JUCE's reader keeps line breaks in attribute values as they stand, and a value must read the
// same here. Comments, processing instructions, the declaration and the DOCTYPE are parsed (so
// the text must be well formed) but not kept.
constexpr unsigned int parseOptions = pugi::parse_cdata | pugi::parse_escapes;

// The ASCII characters of JUCE's XmlIdentifierChars. JUCE's writer writes a name as it stands
// and its reader stops a name at any other character, failing the whole document.
bool isJuceName (const char* name) noexcept
{
    if (*name == 0)
        return false;
    for (; *name != 0; ++name)
    {
        const auto c = (unsigned char) *name;
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.'))
            return false;
    }
    return true;
}

bool isText (const pugi::xml_node& node) noexcept
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

pugi::xml_node firstChildElement (const pugi::xml_node& node) noexcept
{
    auto child = node.first_child();
    while (child && child.type() != pugi::node_element)
        child = child.next_sibling();
    return child;
}

pugi::xml_node nextSiblingElement (const pugi::xml_node& node) noexcept
{
    auto sibling = node.next_sibling();
    while (sibling && sibling.type() != pugi::node_element)
        sibling = sibling.next_sibling();
    return sibling;
}

// Whether the elements from root down keep every cap. One walk in document order; depth counts
// the levels below root.
bool keepsCaps (const pugi::xml_node& root, const OutsideText::XmlCaps& caps)
{
    int depth = 1, elements = 0, allAttributes = 0;
    for (auto node = root; node;)
    {
        if (depth > caps.depth || ++elements > caps.elements || ! isJuceName (node.name()))
            return false;

        int attributes = 0;
        for (auto a = node.first_attribute(); a; a = a.next_attribute())
            if (++attributes > caps.attributes || ++allAttributes > caps.allAttributes || ! isJuceName (a.name()))
                return false;

        int children = 0;
        for (auto c = node.first_child(); c; c = c.next_sibling())
            if ((c.type() == pugi::node_element || isText (c)) && ++children > caps.children)
                return false;

        // The next element in document order: the first child, else the next sibling of the
        // nearest element on the way back up.
        if (auto child = firstChildElement (node))
        {
            node = child;
            ++depth;
            continue;
        }
        for (;;)
        {
            if (node == root)
                return true;
            if (auto sibling = nextSiblingElement (node))
            {
                node = sibling;
                break;
            }
            node = node.parent();
            --depth;
        }
    }
    return true;
}

// Whether `c` stands in the text at most `limit` times. A jump from each to the next (memchr)
// passes over the text between them many times faster than looking at every byte, and the count
// stops past the limit.
bool atMost (std::string_view text, char c, std::size_t limit) noexcept
{
    std::size_t n = 0;
    for (auto at = text.find (c); at != std::string_view::npos; at = text.find (c, at + 1))
        if (++n > limit)
            return false;
    return true;
}

// pugixml builds its whole tree before the caps can be checked on it, and its nodes take several
// times the bytes of the text that makes them: 64 MiB of "<c/>" took 2.6 s and 1.2 GB before the
// caps refused them. Every node but text starts at a '<' (and text lies between two of them), and
// every attribute has its '=': counted first (atMost), they refuse such a text before a node is
// made. The counts bound the nodes from above: a text within the caps is refused
// only when its comments or CDATA hold thousands of '<' or its values tens of thousands of '=',
// which nothing the instrument or JUCE writes does (JUCE escapes '<' in values and text).
bool mayKeepCaps (std::string_view text, const OutsideText::XmlCaps& caps) noexcept
{
    return atMost (text, '<', caps.maxOpens()) && atMost (text, '=', caps.maxEquals());
}

// A value or text as fromBytes makes it; `changed`, when given, is set when that is not the
// text as it stands (a byte-order mark dropped, a malformed sequence replaced).
// (Text as it stands, the usual case, is checked once: fromBytes would check it again.)
juce::String textOf (const char* utf8, bool* changed)
{
    const auto length = std::strlen (utf8);
    if (OutsideText::withoutByteOrderMark (utf8, length).size() == length && OutsideText::wellFormedLength (utf8, length) == length)
        return juce::String::fromUTF8 (utf8, (int) std::min<std::size_t> (length, (std::size_t) std::numeric_limits<int>::max()));
    if (changed != nullptr)
        *changed = true;
    return OutsideText::fromBytes (utf8, length);
}

// Where the next "&#" starts, from `from` on. Found by its '#', the rarer of the two: JUCE writes
// each '"' as "&quot;", and a search that stops at every '&' took longer than parsing the text.
std::size_t nextCharacterReference (std::string_view text, std::size_t from) noexcept
{
    for (auto hash = text.find ('#', from + 1); hash != std::string_view::npos; hash = text.find ('#', hash + 1))
        if (text[hash - 1] == '&')
            return hash - 1;
    return std::string_view::npos;
}

// Whether a character reference stands for character zero as pugixml reads one: "&#", an
// optional lower-case 'x', digits summed in 32 bits (so "&#x100000000;" is zero too), then ';'.
// pugixml writes a zero byte for it, and the value or text it is in ends there.
bool refersToZero (std::string_view text) noexcept
{
    for (auto at = nextCharacterReference (text, 0); at != std::string_view::npos; at = nextCharacterReference (text, at + 2))
    {
        auto i = at + 2;
        const bool hex = i < text.size() && text[i] == 'x';
        i += hex ? 1 : 0;
        std::uint32_t code = 0;
        bool digits = false;
        for (; i < text.size(); ++i)
        {
            const auto c = (unsigned char) text[i];
            const auto lower = (unsigned char) (c | 0x20);
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && lower >= 'a' && lower <= 'f')
                digit = lower - 'a' + 10u;
            else
                break;
            code = code * (hex ? 16u : 10u) + digit;
            digits = true;
        }
        if (digits && code == 0 && i < text.size() && text[i] == ';')
            return true;
    }
    return false;
}

// The element with its attributes, no children yet. Names were checked (ASCII).
juce::XmlElement* newElement (const pugi::xml_node& node, bool* changed)
{
    auto* element = new juce::XmlElement (juce::String (node.name()));
    for (auto a = node.first_attribute(); a; a = a.next_attribute())
        element->setAttribute (juce::Identifier (a.name()), textOf (a.value(), changed));
    return element;
}

// juce::XmlElement appends a child by walking its list of children: they are put in front
// instead, last first.
std::unique_ptr<juce::XmlElement> build (const pugi::xml_node& root, bool* changed)
{
    std::unique_ptr<juce::XmlElement> top (newElement (root, changed));
    std::vector<std::pair<pugi::xml_node, juce::XmlElement*>> pending { { root, top.get() } };
    while (! pending.empty())
    {
        const auto [node, element] = pending.back();
        pending.pop_back();
        for (auto child = node.last_child(); child; child = child.previous_sibling())
        {
            if (child.type() == pugi::node_element)
            {
                auto* childElement = newElement (child, changed);
                element->prependChildElement (childElement);
                pending.emplace_back (child, childElement);
            }
            else if (isText (child))
            {
                // As JUCE's reader takes text: its line ends as '\n', white space alone left out
                // (so that JUCE reads what its writer makes of the result the same again).
                const auto text = textOf (child.value(), changed).replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
                if (text.containsNonWhitespaceChars())
                    element->prependChildElement (juce::XmlElement::createTextElement (text));
            }
        }
    }
    return top;
}

// JUCE's reader builds an attribute value piece by piece (the text between entity references,
// then each reference), and every piece copies and measures the whole value read so far: the
// cost is the number of pieces times the value's length. 150,000 lines in one value (each line
// break written "&#10;") took minutes; at this budget a value takes a few tenths of a second.
// Every value the instrument and JUCE write stays far below it (a list of 512 MIDI inputs: under
// a tenth).
constexpr std::size_t costBudget = std::size_t (1) << 28;

bool isCheap (std::size_t references, std::size_t length) noexcept
{
    return 2 * references + 1 <= costBudget / std::max<std::size_t> (length, 1);
}

// The length of the longest start of a value that is cheap and ends before an entity reference.
std::size_t cheapPrefix (std::string_view value) noexcept
{
    std::size_t kept = 0, references = 0;
    for (auto at = value.find ('&'); at != std::string_view::npos && isCheap (references, at); at = value.find ('&', at + 1))
    {
        kept = at;
        ++references;
    }
    return kept;
}
} // namespace

std::unique_ptr<juce::XmlElement> OutsideText::parseXml (const void* data, std::size_t size, const XmlCaps& caps, bool* changed)
{
    if (data == nullptr)
        return {};
    const auto bytes = withoutByteOrderMark (data, strnlen (static_cast<const char*> (data), size));
    const auto* text = bytes.data();
    size = bytes.size();

    if (! mayKeepCaps ({ text, size }, caps))
        return {};

    pugi::xml_document document;
    if (! document.load_buffer (text, size, parseOptions, pugi::encoding_utf8))
        return {};
    const auto root = document.document_element();
    if (! root || ! keepsCaps (root, caps))
        return {};
    if (changed != nullptr && refersToZero ({ text, size }))
        *changed = true;
    return build (root, changed);
}

bool OutsideText::cutValuesCostlyForJuce (std::string& xml)
{
    std::string out;
    std::size_t copied = 0;   // what is before this is in `out` already
    for (std::size_t from = 0;;)
    {
        const auto open = xml.find ('"', from);
        const auto close = open == std::string::npos ? open : xml.find ('"', open + 1);
        if (close == std::string::npos)
            break;
        from = close + 1;
        const auto value = std::string_view (xml).substr (open + 1, close - open - 1);
        if (isCheap ((std::size_t) std::count (value.begin(), value.end(), '&'), value.size()))
            continue;
        out.append (xml, copied, open + 1 - copied);
        out.append (value.substr (0, cheapPrefix (value)));
        copied = close;
    }
    if (copied == 0)
        return false;
    out.append (xml, copied, std::string::npos);
    xml = std::move (out);
    return true;
}
