#include "common/OutsideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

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

// JUCE's JSON parser recurses once per level: text nesting deeper than 64 levels is refused
// before it reaches it, at any depth that would overflow the stack.
TEST (OutsideText, RefusesTextThatNestsTooDeep)
{
    const auto nested = [] (int depth, const std::string& open, const std::string& close)
    {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };

    EXPECT_TRUE (OutsideText::parseJson (nested (64, "[", "]")).isArray());
    EXPECT_TRUE (OutsideText::parseJson (nested (65, "[", "]")).isVoid());
    EXPECT_TRUE (OutsideText::parseJson (juce::String (nested (200000, "{\"a\":", "}"))).isVoid());
    // Brackets inside strings do not count.
    EXPECT_TRUE (OutsideText::parseJson ("{\"a\":\"" + juce::String (nested (100, "[", "")) + "\\\"[\"}").isObject());
}

// JUCE writes a character beyond U+FFFF as an escaped surrogate pair and read each half as a
// character of its own: what it wrote now reads back as written.
TEST (OutsideText, JsonKeepsCharactersBeyondTheBasicPlane)
{
    const auto moon = juce::String::charToString ((juce::juce_wchar) 0x1F319) + " night";
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("name", moon);
    const auto written = juce::JSON::toString (root);
    ASSERT_TRUE (written.contains ("\\ud83c\\udf19"));
    EXPECT_EQ (OutsideText::parseJson (written)["name"].toString(), moon);

    const auto fffd = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    const std::pair<const char*, juce::String> cases[] = {
        { R"({"a":"x\ud83c"})", "x" + fffd },                         // a half without its partner
        { R"({"a":"\udf19\ud83c"})", fffd + fffd },                  // halves in the wrong order
        { R"({"a":"\\ud83c\n"})", "\\ud83c\n" },                      // an escaped backslash, no escape
        { R"({"a":"\u00e9\t"})", juce::String::charToString ((juce::juce_wchar) 0xE9) + "\t" },
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ (OutsideText::parseJson (json)["a"].toString(), expected) << json;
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
        { "entity jump", "<r><v val=\"&a\"/><!-- ;\"/>" + repeated ("<c>", 300000) + "--></r>", "<r><v val=\"&amp;a\"/></r>" },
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
