#include "app/SettingsText.h"

#include "app/MidiInputs.h"
#include "common/Base64Block.h"
#include "common/OutsideText.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// The door's caps for the file: at most maxEntries elements under the root.
OutsideText::XmlCaps fileCaps()
{
    OutsideText::XmlCaps caps;
    caps.children = SettingsText::maxEntries;
    return caps;
}

// A value that is XML sits two levels down in the file (PROPERTIES, VALUE).
OutsideText::XmlCaps valueCaps()
{
    auto caps = fileCaps();
    caps.depth -= 2;
    return caps;
}

// ---- JUCE's text of XML ---------------------------------------------------------------------
// The file's text is JUCE's layout, byte for byte what PropertiesFile::saveAsXml writes
// (XmlElement::writeTo with the default text format), and an XML value is kept as JUCE keeps it
// (XmlElement::toString on one line). The text is written here rather than by JUCE, so that what
// it will hold can be counted first without writing it: it can be many times what it holds (JUCE
// writes '"' as "&quot;", a character beyond ASCII as "&#N;"), and only what the caps let through
// is written.

// How JUCE's writer writes each ASCII character of an attribute value or a text
// (XmlOutputFunctions::escapeIllegalXmlChars): letters, digits, the space and
// .,;:-()_+=?!$#@[]/|*%~{}'\ as they stand; & " > < as "&amp;", "&quot;", "&gt;", "&lt;"; every
// other as "&#N;", N in decimal, as every character beyond ASCII, but a text's line ends, which
// stand as they are.
struct Escapes
{
    char text[128][8] {};             // zero-padded
    unsigned char size[256] {};       // 0 for the zero character, which ends a value, and past ASCII
    bool standsAsItIs[256] {};        // false past ASCII
    unsigned char asValue[256] {};    // the size of `text` once escaped again as an attribute value
};

constexpr Escapes juceEscapes (bool lineEndsStand)
{
    Escapes escapes;
    constexpr std::string_view punctuation (" .,;:-()_+=?!$#@[]/|*%~{}'\\");
    for (int c = 1; c < 128; ++c)
    {
        auto* text = escapes.text[c];
        int size = 0;
        const auto put = [&] (std::string_view piece)
        {
            for (const auto ch : piece)
                text[size++] = ch;
        };
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || punctuation.find ((char) c) != std::string_view::npos || (lineEndsStand && (c == '\n' || c == '\r')))
        {
            escapes.standsAsItIs[c] = true;
            text[size++] = (char) c;
        }
        else if (c == '&') put ("&amp;");
        else if (c == '"') put ("&quot;");
        else if (c == '>') put ("&gt;");
        else if (c == '<') put ("&lt;");
        else
        {
            put ("&#");
            if (c >= 100) text[size++] = (char) ('0' + c / 100);
            if (c >= 10) text[size++] = (char) ('0' + c / 10 % 10);
            text[size++] = (char) ('0' + c % 10);
            put (";");
        }
        escapes.size[c] = (unsigned char) size;
    }
    return escapes;
}

constexpr Escapes escapesOf (bool lineEndsStand)
{
    auto escapes = juceEscapes (lineEndsStand);
    const auto attribute = juceEscapes (false);
    for (int c = 1; c < 128; ++c)
        for (int i = 0; i < escapes.size[c]; ++i)
            escapes.asValue[c] = (unsigned char) (escapes.asValue[c] + attribute.size[(unsigned char) escapes.text[c][i]]);
    return escapes;
}

constexpr auto attributeEscapes = escapesOf (false);
constexpr auto textEscapes = escapesOf (true);

// A character beyond ASCII as JUCE writes it, "&#N;" with N in decimal, into `text` (room for
// 16 bytes); returns its length.
int referenceTo (juce::uint32 character, char* text) noexcept
{
    char digits[12];
    int count = 0;
    do
    {
        digits[count++] = (char) ('0' + character % 10);
        character /= 10;
    } while (character != 0);
    int size = 0;
    text[size++] = '&';
    text[size++] = '#';
    while (count > 0)
        text[size++] = digits[--count];
    text[size++] = ';';
    return size;
}

// The decimal digits of a character's number.
constexpr int decimalDigits (juce::uint32 n) noexcept
{
    return 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000) + (n >= 100000) + (n >= 1000000) + (n >= 10000000);
}

// What a text holds: its bytes, and what the door's caps count (VALUEs under the root, elements,
// attributes, and the '<' and '=' it counts before it parses). Written to as the text would be
// (see writeElement), it counts instead.
struct Tally
{
    juce::int64 bytes = 0, entries = 0, elements = 0, attributes = 0, opens = 0, equals = 0;

    Tally& operator+= (const Tally& other) noexcept
    {
        bytes += other.bytes;
        entries += other.entries;
        elements += other.elements;
        attributes += other.attributes;
        opens += other.opens;
        equals += other.equals;
        return *this;
    }

    juce::int64 size() const noexcept { return bytes; }
    void markup (std::string_view text) noexcept
    {
        bytes += (juce::int64) text.size();
        opens += std::count (text.begin(), text.end(), '<');
        equals += std::count (text.begin(), text.end(), '=');
    }
    void spaces (juce::int64 n) noexcept { bytes += n; }
    // The ASCII characters from p on, escaped; returns where they end.
    const char* ascii (const char* p, const Escapes& escapes) noexcept
    {
        const auto* start = p;
        for (unsigned char size; (size = escapes.size[(unsigned char) *p]) != 0; ++p)
            bytes += size;
        equals += std::count (start, p, '=');
        return p;
    }
    void reference (juce::uint32 character) noexcept { bytes += 3 + decimalDigits (character); }
    void element() noexcept { ++elements; }
    void attribute() noexcept { ++attributes; }
    bool done() const noexcept { return false; }
};

// The text itself, in a string sized from its tally (grown should the tally fall short).
struct Text
{
    explicit Text (juce::int64 expectedSize) : text ((std::size_t) expectedSize + slack, '\0') {}

    std::string take()
    {
        text.resize (used);
        return std::move (text);
    }

    juce::int64 size() const noexcept { return (juce::int64) used; }
    void markup (std::string_view piece) { append (piece.data(), piece.size()); }
    void spaces (juce::int64 n)
    {
        reserve ((std::size_t) n);
        std::memset (text.data() + used, ' ', (std::size_t) n);
        used += (std::size_t) n;
    }
    const char* ascii (const char* p, const Escapes& escapes)
    {
        for (;;)
        {
            const auto* run = p;
            while (escapes.standsAsItIs[(unsigned char) *p])
                ++p;
            // A short run byte by byte: a call to copy a few bytes costs more than they do.
            const auto length = (std::size_t) (p - run);
            if (length > slack)
            {
                append (run, length);
            }
            else
            {
                reserve (slack);
                for (std::size_t i = 0; i < length; ++i)
                    text[used + i] = run[i];
                used += length;
            }
            const auto c = (unsigned char) *p;
            if (escapes.size[c] == 0)
                return p;
            // The escape's eight bytes at once; only its size counts.
            reserve (slack);
            std::memcpy (text.data() + used, escapes.text[c], slack);
            used += escapes.size[c];
            ++p;
        }
    }
    void reference (juce::uint32 character)
    {
        char reference[16];
        append (reference, (std::size_t) referenceTo (character, reference));
    }
    void element() noexcept {}
    void attribute() noexcept {}
    bool done() const noexcept { return false; }

private:
    static constexpr std::size_t slack = 8;

    void reserve (std::size_t n)
    {
        if (used + n > text.size())
            text.resize (std::max (2 * text.size(), used + n));
    }
    void append (const char* data, std::size_t n)
    {
        reserve (n);
        std::memcpy (text.data() + used, data, n);
        used += n;
    }

    std::string text;
    std::size_t used = 0;
};

// An attribute value or a text as JUCE's writer writes it: character by character as
// juce::CharPointer_UTF8 reads them, up to the first that reads as zero; ASCII as `escapes`
// says, every other character as "&#N;".
template <typename Out>
void writeEscaped (const juce::String& value, const Escapes& escapes, Out& out)
{
    for (const char* p = value.toRawUTF8();;)
    {
        p = out.ascii (p, escapes);
        if (out.done())
            return;
        juce::CharPointer_UTF8 character (p);
        const auto c = (juce::uint32) character.getAndAdvance();
        if (c == 0)
            return;
        out.reference (c);
        p = character.getAddress();
    }
}

// An element as XmlElement::writeElementAsText writes it at this indentation (below zero: on one
// line): "<TAG", each attribute as ` name="value"` (once the attributes on a line pass 60 bytes,
// the next starts a line of its own, indented past the tag), then "/>", or ">", each child
// element on a line of its own two spaces further in, and "</TAG>" on a line of its own. An
// element right after a text is laid out at indentation zero, even in one line's text (where
// JUCE's own writer then writes a null line end, and crashes, if it has children or its
// attributes wrap: here it takes the layout's line ends). Recurses once per level: the XML passed
// the door, which caps its depth.
template <typename Out>
void writeElement (const juce::XmlElement& element, int indentation, Out& out)
{
    const bool lines = indentation >= 0;
    if (lines)
        out.spaces (indentation);
    if (element.isTextElement())
    {
        writeEscaped (element.getText(), textEscapes, out);
        return;
    }

    const auto tag = element.getTagName().toStdString();
    out.markup ("<");
    out.markup (tag);
    out.element();
    juce::int64 line = 0;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (lines && line > 60)
        {
            out.markup ("\r\n");
            out.spaces (indentation + (juce::int64) tag.size() + 1);
            line = 0;
        }
        const auto start = out.size();
        out.markup (" ");
        out.markup (element.getAttributeName (i).toStdString());
        out.markup ("=\"");
        writeEscaped (element.getAttributeValue (i), attributeEscapes, out);
        out.markup ("\"");
        out.attribute();
        line += out.size() - start;
    }

    if (element.getFirstChildElement() == nullptr)
    {
        out.markup ("/>");
        return;
    }
    out.markup (">");
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            writeEscaped (child->getText(), textEscapes, out);
            afterText = true;
            continue;
        }
        if (lines && ! afterText)
            out.markup ("\r\n");
        writeElement (*child, afterText ? 0 : (lines ? indentation + 2 : indentation), out);
        afterText = false;
    }
    if (lines && ! afterText)
    {
        out.markup ("\r\n");
        out.spaces (indentation);
    }
    out.markup ("</");
    out.markup (tag);
    out.markup (">");
}

// What the one-line text of an XML value takes (see oneLineText): its own bytes, and its bytes
// once written as a value's text, escaped again. Written to as the text would be, it counts.
struct OneLineSize
{
    juce::int64 bytes = 0, asValue = 0;

    juce::int64 size() const noexcept { return bytes; }
    void markup (std::string_view text) noexcept
    {
        bytes += (juce::int64) text.size();
        for (const auto c : text)
            asValue += attributeEscapes.size[(unsigned char) c];
    }
    void spaces (juce::int64 n) noexcept
    {
        bytes += n;
        asValue += n;
    }
    const char* ascii (const char* p, const Escapes& escapes) noexcept
    {
        for (unsigned char c; escapes.size[c = (unsigned char) *p] != 0; ++p)
        {
            bytes += escapes.size[c];
            asValue += escapes.asValue[c];
        }
        return p;
    }
    // "&#N;", and "&amp;#N;" escaped again.
    void reference (juce::uint32 character) noexcept
    {
        bytes += 3 + decimalDigits (character);
        asValue += 7 + decimalDigits (character);
    }
    void element() noexcept {}
    void attribute() noexcept {}
    bool done() const noexcept { return false; }
};

OneLineSize oneLineSize (const juce::XmlElement& xml)
{
    OneLineSize size;
    writeElement (xml, -1, size);
    return size;
}

// How JUCE's PropertiesFile keeps an XML value: the element as one line of text, of the size
// oneLineSize gave. That text can be six times the element's own bytes: callers check its size
// first.
juce::String oneLineText (const juce::XmlElement& xml, const OneLineSize& size)
{
    Text out (size.bytes);
    writeElement (xml, -1, out);
    const auto text = out.take();
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool holdsText (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
        if (child->isTextElement() || holdsText (*child))
            return true;
    return false;
}

// The values the app and the standalone wrapper write: kept before the others when not all
// values fit, and the saved state before them all (see SettingsText::write). Lower ranks first.
int keepingRank (const juce::String& name)
{
    if (name == SettingsText::savedStateKey)
        return 0;
    for (const auto* own : { SettingsText::audioSetupKey, "shouldMuteInput", "windowX", "windowY", "lastStateFile",
                             MidiInputOpener::settingsKey })
        if (name == own)
            return 1;
    return 2;
}

// The audio setup as the wrapper's device manager will read it with JUCE's reader: XML that
// passed the door, its channel masks no longer than maxChannelMaskDigits, and no attribute value
// that JUCE's reader would take seconds for (each is cut to a cheap start); `element` is the XML
// the text reads as. Empty when it is not XML, or when its text would be longer than a file may
// hold.
juce::String audioSetupOf (std::unique_ptr<juce::XmlElement> xml, SettingsText::Reading& reading,
                           std::shared_ptr<const juce::XmlElement>& element)
{
    if (xml == nullptr)
        return {};
    for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
    {
        const auto digits = xml->getStringAttribute (mask);
        if (digits.length() > SettingsText::maxChannelMaskDigits)
        {
            xml->setAttribute (mask, digits.getLastCharacters (SettingsText::maxChannelMaskDigits));
            reading.cut = true;
        }
    }

    const auto size = oneLineSize (*xml);
    if (size.bytes > SettingsText::maxBytes)
        return {};
    const auto value = oneLineText (*xml, size);
    auto text = value.toStdString();
    if (! OutsideText::cutValuesCostlyForJuce (text))
    {
        element = std::move (xml);
        return value;
    }
    reading.cut = true;
    auto cut = OutsideText::parseXml (text.data(), text.size(), valueCaps());
    if (cut == nullptr)
        return {};
    const auto cutValue = oneLineText (*cut, oneLineSize (*cut));
    element = std::move (cut);
    return cutValue;
}

// The values of a PROPERTIES document, as JUCE's PropertiesFile::loadAsXml reads them, but with
// the audio setup through the door and the saved state checked.
void readValues (const void* utf8, std::size_t size, SettingsText::Reading& reading)
{
    const auto root = OutsideText::parseXml (utf8, size, fileCaps(), &reading.changed);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return;

    // The XML values other than the audio setup (which are never the app's) are written back as
    // their text, escaped again: those that would not fit in a file beside the ones before them
    // could never be kept, and are left out.
    auto xmlTextLeft = SettingsText::maxBytes;

    for (auto* element : root->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("VALUE"))
            continue;
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        if (name.length() > SettingsText::maxNameLength)
        {
            reading.leftOut = true;
            continue;
        }

        auto* first = element->getFirstChildElement();
        const bool isXml = first != nullptr && ! first->isTextElement();
        auto value = isXml ? juce::String() : element->getStringAttribute ("val");
        std::shared_ptr<const juce::XmlElement> setup;
        // The wrapper stores an empty audio setup when no device is set up.
        if (name == SettingsText::audioSetupKey && (isXml || value.isNotEmpty()))
        {
            value = audioSetupOf (isXml ? std::make_unique<juce::XmlElement> (*first)
                                        : OutsideText::parseXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), valueCaps()),
                                  reading, setup);
            if (value.isEmpty())
            {
                reading.leftOut = true;
                continue;
            }
        }
        else if (isXml)
        {
            const auto textSize = oneLineSize (*first);
            if (textSize.asValue > xmlTextLeft)
            {
                reading.leftOut = true;
                continue;
            }
            value = oneLineText (*first, textSize);
            xmlTextLeft -= textSize.asValue;
        }

        if (reading.values.containsKey (name))
            reading.leftOut = true;
        reading.values.set (name, value);
        if (name == SettingsText::audioSetupKey)
            reading.audioSetup = std::move (setup);
    }

    const auto state = reading.values[SettingsText::savedStateKey];
    reading.savedState = SettingsText::readableState (state);
    reading.isSettings = state.isEmpty() || ! reading.savedState.isEmpty();
}

// JUCE's binary forms ("PROP", and "CPRP" before gzip), which the app never wrote.
bool isJucesBinaryForm (const void* data, std::size_t size)
{
    return size >= 4 && (std::memcmp (data, "PROP", 4) == 0 || std::memcmp (data, "CPRP", 4) == 0);
}

// The value as a child element of its VALUE when it is plain XML (elements and attributes, no
// text, which the file's layout would indent) that reads back as the very same text. `read` is
// the XML the reader read that text as, when the caller has it: it is not parsed again.
std::unique_ptr<juce::XmlElement> plainXmlOf (const juce::String& value, const juce::XmlElement* read)
{
    if (read != nullptr)
        return holdsText (*read) ? nullptr : std::make_unique<juce::XmlElement> (*read);
    if (! value.startsWithChar ('<'))
        return nullptr;
    auto xml = OutsideText::parseXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), valueCaps());
    if (xml == nullptr || holdsText (*xml))
        return nullptr;
    const auto size = oneLineSize (*xml);
    if (size.bytes != (juce::int64) value.getNumBytesAsUTF8() || oneLineText (*xml, size) != value)
        return nullptr;
    return xml;
}

// ---- The writer -------------------------------------------------------------------------------

// Whether a file of this tally keeps the caps that read() applies to the whole file: the byte
// cap and the door's. A value's own caps (its name, its XML's depth...) are not counted: a value
// that breaks one is found by reading it back alone.
bool fitsFile (const Tally& tally)
{
    const auto caps = fileCaps();
    return tally.bytes <= SettingsText::maxBytes && tally.entries <= caps.children && tally.elements <= caps.elements
        && tally.attributes <= caps.allAttributes && tally.opens <= (juce::int64) caps.maxOpens()
        && tally.equals <= (juce::int64) caps.maxEquals();
}

// One value as the writer writes it: its VALUE element, and that element's tally in the file.
struct Entry
{
    int index = 0;   // in the values
    std::unique_ptr<juce::XmlElement> element;
    Tally tally;
    bool checkedAlone = false, failsAlone = false;
};

// Each VALUE starts a line of its own, indented by two spaces, in the root.
template <typename Out>
void writeEntry (const Entry& entry, Out& out)
{
    out.markup ("\r\n");
    writeElement (*entry.element, 2, out);
}

constexpr std::string_view fileHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES";

// The text around the VALUEs.
Tally frameTally()
{
    Tally tally;
    tally.markup (fileHead);
    tally.markup (">\r\n</PROPERTIES>\r\n");
    tally.element();
    return tally;
}

// `audioSetup`: the XML the audio setup's value was read as, when the caller has it.
Entry entryOf (int index, const juce::String& name, const juce::String& value, const juce::XmlElement* audioSetup)
{
    Entry entry;
    entry.index = index;
    entry.element = std::make_unique<juce::XmlElement> ("VALUE");
    entry.element->setAttribute ("name", name);
    if (auto xml = name == SettingsText::audioSetupKey ? plainXmlOf (value, audioSetup) : nullptr)
        entry.element->addChildElement (xml.release());
    else
        entry.element->setAttribute ("val", value);
    return entry;
}

// The file's text of these entries, in the values' order, to `out`; it stops early when `out`
// is done with it.
template <typename Out>
void writeFile (const std::vector<const Entry*>& entries, Out& out)
{
    out.markup (fileHead);
    if (entries.empty())
    {
        out.markup ("/>\r\n");
        return;
    }
    out.markup (">");
    for (const auto* entry : entries)
    {
        if (out.done())
            return;
        writeEntry (*entry, out);
    }
    out.markup ("\r\n</PROPERTIES>\r\n");
}

// Whether the text comes out as `expected`, compared as it would be written, without writing it.
class SameAs
{
public:
    explicit SameAs (std::string_view text) : expected (text) {}

    bool same() const noexcept { return ! differs && used == expected.size(); }
    bool done() const noexcept { return differs; }

    juce::int64 size() const noexcept { return (juce::int64) used; }
    void markup (std::string_view piece) noexcept { compare (piece.data(), piece.size()); }
    void spaces (juce::int64 n) noexcept
    {
        for (; n > 0 && ! differs; --n)
            compare (" ", 1);
    }
    const char* ascii (const char* p, const Escapes& escapes) noexcept
    {
        // Byte by byte, in locals: a call to compare a few bytes costs more than they do.
        auto at = used;
        auto same = ! differs;
        for (unsigned char c; same && escapes.size[c = (unsigned char) *p] != 0; ++p)
        {
            const auto n = escapes.size[c];
            same = n <= expected.size() - at;
            for (int i = 0; i < n && same; ++i)
                same = expected[at + (std::size_t) i] == escapes.text[c][i];
            at += n;
        }
        used = at;
        differs = ! same;
        return p;
    }
    void reference (juce::uint32 character) noexcept
    {
        char reference[16];
        compare (reference, (std::size_t) referenceTo (character, reference));
    }
    void element() noexcept {}
    void attribute() noexcept {}

private:
    void compare (const char* data, std::size_t n) noexcept
    {
        if (! differs && (n > expected.size() - used || std::memcmp (expected.data() + used, data, n) != 0))
            differs = true;
        used += n;
    }

    std::string_view expected;
    std::size_t used = 0;
    bool differs = false;
};

// The file's text of these entries, in the values' order, and the values it holds.
struct Written
{
    std::string text;
    juce::StringPairArray values { false };
};

Written textOf (std::vector<const Entry*> entries, const juce::StringPairArray& values)
{
    std::sort (entries.begin(), entries.end(), [] (const Entry* a, const Entry* b) { return a->index < b->index; });
    auto size = frameTally().bytes;
    for (const auto* entry : entries)
        size += entry->tally.bytes;
    Text out (size);
    writeFile (entries, out);

    Written written { out.take() };
    for (const auto* entry : entries)
        written.values.set (values.getAllKeys()[entry->index], values.getAllValues()[entry->index]);
    return written;
}

// Byte for byte: the same bytes are the same text (juce::String compares character by character,
// several times slower on a file's worth of values).
bool sameText (const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

bool readsBack (const Written& written)
{
    const auto back = SettingsText::read (written.text.data(), written.text.size());
    return back.isSettings && ! back.cut && ! back.leftOut && ! back.changed && SettingsText::sameValues (back.values, written.values);
}
// write(); a text of every value that comes out as `readFrom`, a text whose reading gave these
// values whole, reads back by that reading. `audioSetup`: as for entryOf.
std::string writeValues (const juce::StringPairArray& values, juce::StringArray& leftOut, std::string_view readFrom,
                         const juce::XmlElement* audioSetup)
{
    std::vector<Entry> entries;
    entries.reserve ((std::size_t) values.size());
    for (int i = 0; i < values.size(); ++i)
        entries.push_back (entryOf (i, values.getAllKeys()[i], values.getAllValues()[i], audioSetup));

    // A file as the app wrote it comes out as itself: compared as it is written, it needs no text
    // of its own, no tally and no reading back.
    if (! readFrom.empty())
    {
        std::vector<const Entry*> all;
        for (const auto& entry : entries)
            all.push_back (&entry);
        SameAs sameAs (readFrom);
        writeFile (all, sameAs);
        if (sameAs.same())
            return std::string (readFrom);
    }

    for (auto& entry : entries)
    {
        entry.tally.entries = 1;
        writeEntry (entry, entry.tally);
    }

    // The order of keeping (see SettingsText::write).
    std::vector<Entry*> keeping;
    for (int rank = 0; rank < 3; ++rank)
        for (auto& entry : entries)
            if (keepingRank (values.getAllKeys()[entry.index]) == rank)
                keeping.push_back (&entry);

    // In the order of keeping, each value that fits beside those kept before it, by the tallies
    // (no text is written). With checkAlone, a value is kept only when it also reads back alone
    // (its text written and read): each is checked once, and only when it fits, so that the
    // texts checked add up to about one file.
    const auto keptOnes = [&] (bool checkAlone)
    {
        std::vector<const Entry*> kept;
        auto tally = frameTally();
        for (auto* entry : keeping)
        {
            auto with = tally;
            with += entry->tally;
            if (entry->failsAlone || ! fitsFile (with))
                continue;
            if (checkAlone && ! entry->checkedAlone)
            {
                entry->checkedAlone = true;
                entry->failsAlone = ! readsBack (textOf ({ entry }, values));
                if (entry->failsAlone)
                    continue;
            }
            tally = with;
            kept.push_back (entry);
        }
        return kept;
    };
    const auto keepOnly = [&] (const std::vector<const Entry*>& kept, Written& written)
    {
        std::vector<bool> keeps (entries.size());
        for (const auto* entry : kept)
            keeps[(std::size_t) entry->index] = true;
        for (const auto* entry : keeping)
            if (! keeps[(std::size_t) entry->index])
                leftOut.add (values.getAllKeys()[entry->index]);
        return std::move (written.text);
    };

    // Almost always every value reads back alone, and the tallies tell what fits: one text, read
    // back once. Else the values that do not read back alone are found and left out.
    std::vector<const Entry*> kept;
    for (const bool checkAlone : { false, true })
    {
        kept = keptOnes (checkAlone);
        auto written = textOf (kept, values);
        if (readsBack (written))
            return keepOnly (kept, written);
    }

    // A cap the tallies do not count: the longest start of those kept that reads back is found
    // by halving (once a run breaks a cap that counts what the values hold together, every
    // longer run does), each step one text within the file's caps, at most 11 steps.
    std::size_t fits = 0, breaks = kept.size();
    while (breaks - fits > 1)
    {
        const auto middle = (fits + breaks) / 2;
        (readsBack (textOf ({ kept.begin(), kept.begin() + (std::ptrdiff_t) middle }, values)) ? fits : breaks) = middle;
    }
    kept.resize (fits);
    auto written = textOf (kept, values);
    return keepOnly (kept, written);
}
} // namespace

SettingsText::Reading SettingsText::read (const void* data, std::size_t size)
{
    Reading reading;
    if ((juce::int64) size > maxBytes || isJucesBinaryForm (data, size))
        return reading;
    if (const auto utf16 = OutsideText::fromMarkedUtf16 (data, size))
    {
        reading.changed = utf16->replaced;
        readValues (utf16->utf8.data(), utf16->utf8.size(), reading);
    }
    else
    {
        readValues (data, size, reading);
    }
    return reading;
}

std::string SettingsText::write (const juce::StringPairArray& values, juce::StringArray& leftOut)
{
    return writeValues (values, leftOut, {}, nullptr);
}

std::string SettingsText::rewrite (const Reading& reading, const void* data, std::size_t size, juce::StringArray& leftOut)
{
    const bool whole = reading.isSettings && ! reading.cut && ! reading.leftOut && ! reading.changed;
    return writeValues (reading.values, leftOut, whole ? std::string_view (static_cast<const char*> (data), size) : std::string_view(),
                        reading.audioSetup.get());
}

bool SettingsText::sameValues (const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (! sameText (a.getAllKeys()[i], b.getAllKeys()[i]) || ! sameText (a.getAllValues()[i], b.getAllValues()[i]))
            return false;
    return true;
}

juce::MemoryBlock SettingsText::survivingSavedState (const void* data, std::size_t size)
{
    const auto utf16 = OutsideText::fromMarkedUtf16 (data, size);
    const auto text = utf16.has_value() ? std::string_view (utf16->utf8) : std::string_view (static_cast<const char*> (data), size);

    // From the end: the last whole one decides, as the last of a name does when a file is read.
    // A few tries bound the work on a file that names the state over and over.
    const std::string_view key (savedStateKey);
    int tries = 0;
    for (auto at = text.rfind (key); at != std::string_view::npos && tries < 8;
         at = at == 0 ? std::string_view::npos : text.rfind (key, at - 1), ++tries)
    {
        // The VALUE's start tag around the name, closed where it is not (its XML child form,
        // which JUCE never writes for the state, then reads as no state).
        const auto open = text.rfind ('<', at);
        const auto close = text.find ('>', at);
        if (open == std::string_view::npos || close == std::string_view::npos)
            continue;
        std::string tag (text.substr (open, close + 1 - open));
        if (tag[tag.size() - 2] != '/')
            tag.insert (tag.size() - 1, 1, '/');
        const auto element = OutsideText::parseXml (tag.data(), tag.size(), valueCaps());
        if (element != nullptr && element->getTagName().equalsIgnoreCase ("VALUE")
            && element->getStringAttribute ("name") == savedStateKey)
            return readableState (element->getStringAttribute ("val"));
    }
    return {};
}

juce::MemoryBlock SettingsText::readableState (const juce::String& encoded)
{
    juce::MemoryBlock block;
    if (! Base64Block::decode (encoded, block)
        || MorvanelProcessor::readStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        block.reset();
    return block;
}
