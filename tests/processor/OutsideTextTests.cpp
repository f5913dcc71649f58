#include "common/OutsideText.h"
#include "sky/AstroState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace
{
juce::String fromBytes (const std::string& bytes) { return OutsideText::fromBytes (bytes.data(), bytes.size()); }

const std::string replacement = "\xef\xbf\xbd";
} // namespace

// Well-formed UTF-8 passes unchanged; each byte of a malformed sequence becomes U+FFFD, so the
// text stays whole and juce::String never walks past its end.
TEST (OutsideText, RepairsMalformedUtf8AndKeepsTheRest)
{
    struct Case { std::string in, out; };
    const Case cases[] {
        { "Z\xc3\xbcrich \xe2\x98\x89", "Z\xc3\xbcrich \xe2\x98\x89" },        // already well formed
        { "\xef\xbb\xbf{}", "{}" },                                              // byte-order mark dropped
        { "abc\xf0", "abc" + replacement },                                      // cut short at the end
        { "a\xe2\x82", "a" + replacement + replacement },                        // cut short, two bytes
        { "\x80x", replacement + "x" },                                          // stray continuation byte
        { "\xc0\xaf", replacement + replacement },                               // overlong form
        { "\xed\xa0\x80", replacement + replacement + replacement },             // surrogate
        { "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement },   // above U+10FFFF
        { "\xff", replacement },
    };
    for (const auto& c : cases)
    {
        const auto text = fromBytes (c.in);
        EXPECT_EQ (std::string (text.toRawUTF8()), c.out) << c.in;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) c.out.size()));
    }
    EXPECT_TRUE (fromBytes ("").isEmpty());
}

namespace
{
// A var as text that names the type of every value, members in their order: the JSON tables
// compare it whole. A refused text (a void var at the root) reads "refused".
std::string describe (const juce::var& v)
{
    if (v.isVoid()) return "null";
    if (v.isBool()) return (bool) v ? "true" : "false";
    if (v.isInt()) return "int " + std::to_string ((int) v);
    if (v.isInt64()) return "int64 " + std::to_string ((juce::int64) v);
    if (v.isDouble())
    {
        char text[40];
        std::snprintf (text, sizeof (text), "double %.17g", (double) v);
        return text;
    }
    if (v.isString()) return "\"" + v.toString().toStdString() + "\"";
    std::string out;
    if (const auto* array = v.getArray())
    {
        for (const auto& element : *array)
            out += (out.empty() ? "" : ",") + describe (element);
        return "[" + out + "]";
    }
    if (auto* object = v.getDynamicObject())
    {
        for (const auto& member : object->getProperties())
            out += (out.empty() ? "" : ",") + member.name.toString().toStdString() + ":" + describe (member.value);
        return "{" + out + "}";
    }
    return "?";
}

std::string describeRoot (const juce::var& v) { return v.isVoid() ? "refused" : describe (v); }

std::string repeated (int n, const std::string& s)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// An object of `count` members "<prefix>0": 0 ... and the description it reads as.
std::pair<std::string, std::string> objectOf (int count, const std::string& prefix = "k")
{
    std::string text, description;
    for (int i = 0; i < count; ++i)
    {
        const auto name = prefix + std::to_string (i);
        text += (i ? ",\"" : "\"") + name + "\":0";
        description += (i ? "," : "") + name + ":int 0";
    }
    return { "{" + text + "}", "{" + description + "}" };
}
} // namespace

// Outside JSON reads as juce::JSON::parse read it (the types the readers check, members in file
// order, the last of a repeated key), and what no bounded reader could take is refused: nesting
// deeper than 64 levels, however the text quotes, objects of more than 256 members, more than
// 1,024 member names or maxJsonValues values in one text.
TEST (OutsideJson, ReadsWhatJuceReadAndRefusesWhatHasNoBound)
{
    const auto [members256, described256] = objectOf (256);
    const auto [names1024, described1024] = [] {
        std::string text, description;
        for (const char* prefix : { "a", "b", "c", "d" })
        {
            const auto [t, d] = objectOf (256, prefix);
            text += (text.empty() ? "" : ",") + t;
            description += (description.empty() ? "" : ",") + d;
        }
        return std::pair { "[" + text + "]", "[" + description + "]" };
    }();

    struct Case { const char* what; std::string text, expected; };
    const Case cases[] {
        { "a quote the old scan read as a string's start, then 400,000 [", "['\"'," + repeated (400000, "["), "refused" },
        { "64 levels", repeated (64, "[") + repeated (64, "]"), repeated (64, "[") + repeated (64, "]") },
        { "65 levels", repeated (65, "[") + repeated (65, "]"), "refused" },
        { "200,000 objects deep", repeated (200000, "{\"a\":") + "0" + repeated (200000, "}"), "refused" },
        { "brackets in a string", R"({"a":"[[[{{{\"["})", R"({a:"[[[{{{"["})" },
        { "256 members", members256, described256 },
        { "257 members", objectOf (257).first, "refused" },
        { "90,000 members", objectOf (90000).first, "refused" },
        { "1,024 names", names1024, described1024 },
        { "1,025 names", "[" + names1024 + ",{\"e\":0}]", "refused" },
        { "a repeated key", R"({"a":1,"b":2,"a":[3]})", "{a:[int 3],b:int 2}" },
        { "numbers", "[0,-0,2147483647,-2147483648,2147483648,-2147483649,9223372036854775807,-9223372036854775808,"
                     "9223372036854775808,1.5,-2E-2,1e3,1e-400]",
          "[int 0,int 0,int 2147483647,int -2147483648,int64 2147483648,int64 -2147483649,int64 9223372036854775807,"
          "int64 -9223372036854775808,double 9.2233720368547758e+18,double 1.5,double -0.02,double 1000,double 0]" },
        { "a number beyond a double", "[1,-1e400]", "refused" },
        { "literals", "[true,false,null,{},[]]", "[true,false,null,{},[]]" },
        { "escapes and a surrogate pair", R"(["\ud83c\udf19 \u00e9\t\"\\\/\b\f\n\r"])", "[\"\xf0\x9f\x8c\x99 \xc3\xa9\t\"\\/\b\f\n\r\"]" },
        { "juce::JSON's escape for BEL", R"(["\a\\a"])", "[\"\a\\a\"]" },
        { "half a surrogate pair", R"(["x\ud83c"])", "refused" },
        { "a pair's halves swapped", R"(["\udf19\ud83c"])", "refused" },
        { "a byte-order mark", "\xef\xbb\xbf{\"a\":1}", "{a:int 1}" },
        { "a byte that is no UTF-8", "{\"a\":\"x\xff\"}", "{a:\"x" + replacement + "\"}" },
        { "text after the root", R"({"a":1} and more)", "{a:int 1}" },
        { "a string at the root", R"("x")", "refused" },
        { "a number at the root", "5", "refused" },
        { "white space", " \n", "refused" },
        { "a single-quoted string", "['x']", "refused" },
        { "a member without a name", R"({"":1})", "refused" },
        { "cut short", R"({"a":[1,)", "refused" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeRoot (OutsideText::parseJson (c.text.data(), c.text.size())), c.expected) << c.what;

    // Values are counted, the arrays and objects among them: a text of more is refused, however
    // small each (a reader's byte cap holds millions of "{}").
    const auto arrayOf = [] (int values, const std::string& value)
    {
        return "[" + repeated (values - 1, value + ",") + value + "]";
    };
    const auto atCap = arrayOf (OutsideText::maxJsonValues - 1, "{}");
    EXPECT_EQ (OutsideText::parseJson (atCap.data(), atCap.size()).size(), OutsideText::maxJsonValues - 1);
    for (const auto* value : { "{}", "[]", "0", "\"\"" })
    {
        const auto overCap = arrayOf (OutsideText::maxJsonValues, value);
        EXPECT_TRUE (OutsideText::parseJson (overCap.data(), overCap.size()).isVoid()) << value;
    }
}

// Whatever the instrument writes with juce::JSON (its three layouts: multi-line, one line, and
// multi-line with CR LF as sessions are saved) reads back as it was: every value type the files
// hold, every character a name can hold (BEL and the other controls, quotes, characters beyond
// U+FFFF, which juce::JSON writes as escaped surrogate pairs).
TEST (OutsideJson, WhatJuceWritesReadsBackAsItWas)
{
    juce::String allCharacters;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        allCharacters += juce::String::charToString (c);
    for (const juce::juce_wchar c : { 0xE9, 0x263D, 0xFFFD, 0xFFFF, 0x1F319, 0x10FFFF })
        allCharacters += juce::String::charToString (c);

    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("type", "velquorin-pattern");
    object->setProperty ("name", allCharacters);
    object->setProperty ("version", 1);
    object->setProperty ("time", (juce::int64) 1717243200123);
    object->setProperty ("negative", -2147483647);
    object->setProperty ("flag", true);
    object->setProperty ("off", false);
    juce::Array<juce::var> doubles;
    for (const double x : { 0.0, 1.0, -4.75, 0.1, 0.3, 1.0e-7, 2.5e-300, 123456.789, 1.0e20, 1.7976931348623e308, 5.0e-324 })
        doubles.add (x);
    object->setProperty ("doubles", doubles);
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("a", 7);
    inner->setProperty ("s", 0.5);
    object->setProperty ("aspects", juce::Array<juce::var> { juce::var (inner), juce::Array<juce::var>(), juce::var (new juce::DynamicObject()) });

    const auto multiLine = juce::JSON::toString (root, false, 15);
    for (const auto& written : { multiLine, juce::JSON::toString (root, true), multiLine.replace ("\n", "\r\n") })
    {
        EXPECT_EQ (describe (OutsideText::parseJson (written)), describe (root)) << written;
        EXPECT_EQ (describe (OutsideText::parseJson (written.toRawUTF8(), written.getNumBytesAsUTF8())), describe (root));
    }
    ASSERT_TRUE (multiLine.contains ("\\a") && multiLine.contains ("\\ud83c\\udf19"));

    // The same through a writer of the instrument's own: a sky snapshot's place name.
    AstroState sky;
    sky.locationName = "Bell\a " + juce::String::charToString (0x1F319);
    EXPECT_EQ (AstroState::fromJson (sky.toJson()).locationName, sky.locationName);
}

// ---- XML ------------------------------------------------------------------------------------

namespace
{
std::string repeated (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (std::size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// What the door reads, as JUCE's writer puts it on one line; "refused" when it reads nothing.
std::string doorReads (const std::string& xml)
{
    const auto element = OutsideText::parseXml (xml.data(), xml.size());
    if (element == nullptr)
        return "refused";
    return element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}
} // namespace

// JUCE's own reader takes some well-formed text otherwise than it is written: on an unknown
// entity it jumps past the value's closing quote to the next ';', so that a comment no scan would
// look into held 300,000 levels of elements that JUCE read (and crashed on), and it loops for
// ever on a processing instruction followed by text. The door reads XML as it is written, keeps
// line breaks in values as JUCE's reader does, and refuses what is not well formed, however
// deep.
TEST (OutsideXml, ReadsTextAsWrittenAndRefusesWhatIsNotWellFormed)
{
    struct Case { const char* what; std::string xml, reads; };
    const Case cases[] {
        { "entity jump", "<r><v val=\"&a\"/><!-- ;\"/>" + repeated ("<c>", 1000) + "--></r>", "<r><v val=\"&amp;a\"/></r>" },
        // Refused before a node is made: no text within the caps has so many '<'.
        { "entity jump over 300,000 levels", "<r><v val=\"&a\"/><!-- ;\"/>" + repeated ("<c>", 300000) + "--></r>", "refused" },
        { "instruction and text", "<r><v val=\"&a\"/><!-- ;\"/><?x?>text--><?x?>text</r>", "<r><v val=\"&amp;a\"/>text</r>" },
        { "declaration, DOCTYPE, comments", "<?xml version=\"1.0\"?><!DOCTYPE r><!-- c --><r><!-- <x> --><a/></r>", "<r><a/></r>" },
        { "CDATA", "<r><![CDATA[<x>&amp;]]></r>", "<r>&lt;x&gt;&amp;amp;</r>" },
        { "references", "<r v=\"&lt;&#10;&#x41;&quot;&apos;&unknown;\"/>", "<r v=\"&lt;&#10;A&quot;'&amp;unknown;\"/>" },
        { "line breaks in a value", "<r v=\"a\nb\r\nc\"/>", "<r v=\"a&#10;b&#13;&#10;c\"/>" },
        { "white space alone is no text", "<r>\n  <a/><![CDATA[ ]]>\n</r>", "<r><a/></r>" },
        { "line ends in text", "<r>a\r\nb\rc<![CDATA[x\r\n]]>d</r>", "<r>a\nb\ncx\nd</r>" },
        { "byte-order mark", "\xef\xbb\xbf<r/>", "<r/>" },
        { "ends at a zero byte", std::string ("<r/>\0<<", 7), "<r/>" },
        { "malformed UTF-8 in a value", "<r v=\"a\xff\"/>", "<r v=\"a&#65533;\"/>" },
        { "an attribute name JUCE cannot read", "<r \xc3\xa9=\"1\"/>", "refused" },
        { "an element name JUCE cannot read", "<r><a\xff/></r>", "refused" },
        { "unclosed", "<r><a>", "refused" },
        { "mismatched", "<r></a>", "refused" },
        { "no root", "<?xml version=\"1.0\"?>", "refused" },
        { "empty", "", "refused" },
        { "not XML", "#####", "refused" },
        { "'<' after the root", "<r/><", "refused" },
        { "DOCTYPE nesting 1,000,000 deep", "<!DOCTYPE r [" + repeated ("<!x ", 1000000) + "]><r/>", "refused" },
        { "elements nesting 1,000,000 deep", repeated ("<b>", 1000000), "refused" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (doorReads (c.xml), c.reads) << c.what;
}

// The door says when a value or text reads otherwise than the document holds it, so that a
// file is not written over with what was read without a copy; a text only laid out otherwise
// (other references, a byte-order mark before the document, CDATA) is read as it stands.
TEST (OutsideXml, SaysWhenAValueReadsOtherwiseThanItIsWritten)
{
    struct Case { const char* what; std::string xml, reads; bool changed; };
    const Case cases[] {
        { "references", "<r v=\"&#65;&#x42;&lt;\"/>", "<r v=\"AB&lt;\"/>", false },
        { "a byte-order mark before the document", "\xef\xbb\xbf<r v=\"a\"/>", "<r v=\"a\"/>", false },
        { "a zero byte after the root", std::string ("<r/>\0x", 6), "<r/>", false },
        { "CDATA", "<r><![CDATA[a&#0;]]></r>", "<r>a&amp;#0;</r>", true },   // a reference in a comment or CDATA counts too
        { "Latin-1", "<r v=\"K\xf6ln\"/>", "<r v=\"K&#65533;ln\"/>", true },
        { "malformed UTF-8 in text", "<r>a\xff</r>", "<r>a&#65533;</r>", true },
        { "a reference to character zero", "<r v=\"a&#0;b\"/>", "<r v=\"a\"/>", true },
        { "a zero in hex", "<r v=\"a&#x00;b\"/>", "<r v=\"a\"/>", true },
        { "a reference that wraps to zero", "<r v=\"a&#x100000000;b\"/>", "<r v=\"a\"/>", true },
        { "an upper-case X, which pugixml reads as it stands", "<r v=\"a&#X0;\"/>", "<r v=\"a&amp;#X0;\"/>", false },
        { "a reference to a lone surrogate", "<r v=\"&#xD800;\"/>", "<r v=\"&#65533;&#65533;&#65533;\"/>", true },
        { "a reference beyond U+10FFFF", "<r v=\"&#x110000;\"/>", "<r v=\"&#65533;&#65533;&#65533;&#65533;\"/>", true },
        { "a leading U+FEFF", "<r v=\"\xef\xbb\xbf" "a\"/>", "<r v=\"a\"/>", true },
        { "a leading U+FEFF as a reference", "<r><a>&#xFEFF;b</a></r>", "<r><a>b</a></r>", true },
    };
    for (const auto& c : cases)
    {
        bool changed = false;
        const auto element = OutsideText::parseXml (c.xml.data(), c.xml.size(), {}, &changed);
        ASSERT_NE (element, nullptr) << c.what;
        EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString(), c.reads) << c.what;
        EXPECT_EQ (changed, c.changed) << c.what;
    }
}

// UTF-16 with a byte-order mark, in either byte order, reads as UTF-8 without the mark; pairs of
// surrogates make one character, and what cannot be decoded becomes U+FFFD and is said.
TEST (OutsideText, DecodesUtf16WithAByteOrderMark)
{
    const auto littleEndian = [] (std::initializer_list<unsigned> units)
    {
        std::string bytes = "\xff\xfe";
        for (const auto u : units)
            bytes += { (char) (u & 0xff), (char) (u >> 8) };
        return bytes;
    };
    const auto bigEndian = [] (std::initializer_list<unsigned> units)
    {
        std::string bytes = "\xfe\xff";
        for (const auto u : units)
            bytes += { (char) (u >> 8), (char) (u & 0xff) };
        return bytes;
    };
    struct Case { const char* what; std::string bytes, utf8; bool replaced; };
    const Case cases[] {
        { "little-endian", littleEndian ({ 'K', 0xf6, 'l', 'n', 0x2013, 0xd83c, 0xdfb9 }), "K\xc3\xb6ln\xe2\x80\x93\xf0\x9f\x8e\xb9", false },
        { "big-endian", bigEndian ({ 'K', 0xf6, 'l', 'n', 0x2013, 0xd83c, 0xdfb9 }), "K\xc3\xb6ln\xe2\x80\x93\xf0\x9f\x8e\xb9", false },
        { "only the mark", littleEndian ({}), "", false },
        { "a lone high surrogate", littleEndian ({ 'a', 0xd800, 'b' }), "a" + replacement + "b", true },
        { "a lone low surrogate", bigEndian ({ 0xdc00, 'b' }), replacement + "b", true },
        { "a high surrogate at the end", littleEndian ({ 'a', 0xdbff }), "a" + replacement, true },
        { "an odd last byte", littleEndian ({ 'a' }) + "b", "a" + replacement, true },
    };
    for (const auto& c : cases)
    {
        const auto text = OutsideText::fromMarkedUtf16 (c.bytes.data(), c.bytes.size());
        ASSERT_TRUE (text.has_value()) << c.what;
        EXPECT_EQ (text->utf8, c.utf8) << c.what;
        EXPECT_EQ (text->replaced, c.replaced) << c.what;
    }
    for (const std::string other : { "", "\xff", "<r/>", "\xef\xbb\xbf<r/>" })
        EXPECT_FALSE (OutsideText::fromMarkedUtf16 (other.data(), other.size()).has_value()) << other;
}

// The caps leave room to spare over what the formats hold; one member more is refused.
TEST (OutsideXml, RefusesDocumentsBeyondTheCaps)
{
    const auto nested = [] (int depth) { return repeated ("<b>", depth) + repeated ("</b>", depth); };
    const auto attributes = [] (int n)
    {
        std::string s = "<r";
        for (int i = 0; i < n; ++i)
            s += " a" + std::to_string (i) + "=\"1\"";
        return s + "/>";
    };
    const auto children = [] (int n) { return "<r>" + repeated ("<e/>text<!-- -->", n / 2) + (n % 2 == 1 ? "<e/>" : "") + "</r>"; };
    // n elements in all: the root and groups of up to 1,000 under it.
    const auto elements = [] (int n)
    {
        std::string s = "<r>";
        for (int left = n - 1; left > 0;)
        {
            const int leaves = std::min (1000, left - 1);
            s += "<g>" + repeated ("<e/>", leaves) + "</g>";
            left -= 1 + leaves;
        }
        return s + "</r>";
    };
    // n attributes in all, 200 to an element.
    const auto allAttributes = [] (int n)
    {
        std::string s = "<r>";
        for (int i = 0; i < n; i += 200)
        {
            s += "<e";
            for (int j = i; j < std::min (n, i + 200); ++j)
                s += " a" + std::to_string (j - i) + "=\"1\"";
            s += "/>";
        }
        return s + "</r>";
    };

    const OutsideText::XmlCaps caps;
    struct Case { const char* what; std::function<std::string (int)> make; int cap; };
    const Case cases[] {
        { "levels", nested, caps.depth },
        { "attributes of one element", attributes, caps.attributes },
        { "children of one element", children, caps.children },
        { "elements", elements, caps.elements },
        { "attributes in all", allAttributes, caps.allAttributes },
    };
    for (const auto& c : cases)
    {
        const auto atCap = c.make (c.cap);
        const auto beyond = c.make (c.cap + 1);
        EXPECT_NE (OutsideText::parseXml (atCap.data(), atCap.size(), caps), nullptr) << c.what;
        EXPECT_EQ (OutsideText::parseXml (beyond.data(), beyond.size(), caps), nullptr) << c.what;
    }
    EXPECT_EQ (caps.depth, 64);

    // A caller may ask for less.
    OutsideText::XmlCaps fewer;
    fewer.children = 10;
    const auto eleven = children (11);
    EXPECT_EQ (OutsideText::parseXml (eleven.data(), eleven.size(), fewer), nullptr);
}

// JUCE's reader copies and measures an attribute value once per piece of it (the text between
// entity references and each reference): 150,000 lines in one value, each line break "&#10;",
// took minutes. In text JUCE's writer wrote, such a value is cut and every other one kept; what
// the instrument writes is not cut, and the cut text reads with JUCE's own reader in well under a
// second (the time is reported).
TEST (OutsideXml, CutsAttributeValuesThatJucesReaderTakesMinutesFor)
{
    const auto lines = [] (int n)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add ("MIDI input number " + juce::String (i));
        return names.joinIntoString ("\n");
    };
    const auto written = [] (std::initializer_list<juce::String> values)
    {
        juce::XmlElement root ("PROPERTIES");
        for (const auto& value : values)
            root.createNewChildElement ("VALUE")->setAttribute ("val", value);
        return root.toString().toStdString();
    };

    for (const auto& cheap : { written ({ lines (512) }), written ({ juce::String::repeatedString ("A.b+", 4 << 20) }) })
    {
        auto text = cheap;   // the MIDI inputs of a large studio, a 16 MB state without references
        EXPECT_FALSE (OutsideText::cutValuesCostlyForJuce (text));
        EXPECT_EQ (text, cheap);
    }

    const auto all = lines (150000);
    auto text = written ({ "before", all, "after" });
    ASSERT_TRUE (OutsideText::cutValuesCostlyForJuce (text));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_NE (parsed, nullptr);
    RecordProperty ("cut_parse_ms", juce::String (took, 1).toStdString());
    EXPECT_LT (took, 5000.0);

    ASSERT_EQ (parsed->getNumChildElements(), 3);
    EXPECT_EQ (parsed->getChildElement (0)->getStringAttribute ("val"), "before");
    EXPECT_EQ (parsed->getChildElement (2)->getStringAttribute ("val"), "after");
    const auto cut = parsed->getChildElement (1)->getStringAttribute ("val");
    EXPECT_TRUE (all.startsWith (cut));
    EXPECT_GT (juce::StringArray::fromLines (cut).size(), 512);
    EXPECT_LT (cut.length(), all.length());
    EXPECT_FALSE (OutsideText::cutValuesCostlyForJuce (text));   // once is enough
}
