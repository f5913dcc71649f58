#include "common/OutsideText.h"

#include <gtest/gtest.h>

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

// JUCE's JSON and XML parsers recurse once per level: text nesting deeper than 64 levels is
// refused before it reaches them, at any depth that would overflow the stack. So is the XML
// construct on which JUCE's parser never returns.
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

    const auto xmlSafe = [] (const std::string& xml) { return OutsideText::xmlIsSafe (xml.data(), xml.size()); };
    EXPECT_TRUE (xmlSafe ("<?xml version=\"1.0\"?><a>" + nested (63, "<b x='>'>", "</b>") + "</a>"));
    EXPECT_FALSE (xmlSafe ("<a>" + nested (64, "<b>", "</b>") + "</a>"));
    EXPECT_FALSE (xmlSafe (nested (100000, "<b>", "")));
    // Self-closing tags, comments, CDATA and quoted values open nothing.
    std::string flat = "<root>";
    for (int i = 0; i < 1000; ++i)
        flat += "<PARAM id=\"a>b\" value='1'/>\n <!-- <x> --><![CDATA[<y>]]>text &amp; more";
    EXPECT_TRUE (xmlSafe (flat + "</root>"));
    // Malformed XML is refused, however its quotes and brackets fall.
    EXPECT_FALSE (xmlSafe (nested (100, "", "</z>") + nested (65, "<b>", "")));
    EXPECT_FALSE (xmlSafe ("<a><b v=\"1.2x=\"5\"/><?x?>R</a>"));
    EXPECT_FALSE (xmlSafe ("<a><b v=\"<c>\"/></a>"));
    EXPECT_FALSE (xmlSafe ("<a><b>"));

    // A processing instruction inside the document: the parser loops on one followed by text.
    EXPECT_FALSE (xmlSafe ("<a><?x?>R</a>"));
    EXPECT_TRUE (xmlSafe ("<?xml version=\"1.0\"?><?style x?><a>R</a>"));
}

// JUCE's XML reader copies and measures an attribute value once per piece of it (the text between
// entity references and each reference): 150,000 lines in one value, each line break "&#10;",
// took minutes. Such a value is refused; what the instrument writes is not, and a value at the
// edge of what passes reads in well under a second (the time is reported).
TEST (OutsideText, RefusesAttributeValuesThatTheXmlReaderTakesMinutesFor)
{
    const auto settingsWith = [] (const juce::String& value)
    {
        juce::XmlElement root ("PROPERTIES");
        root.createNewChildElement ("VALUE")->setAttribute ("val", value);
        return root.toString().toStdString();
    };
    const auto xmlSafe = [] (const std::string& xml) { return OutsideText::xmlIsSafe (xml.data(), xml.size()); };
    const auto lines = [] (int n)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add ("MIDI input number " + juce::String (i));
        return names.joinIntoString ("\n");
    };

    EXPECT_FALSE (xmlSafe (settingsWith (lines (150000))));
    EXPECT_TRUE (xmlSafe (settingsWith (lines (512))));
    EXPECT_TRUE (xmlSafe (settingsWith (juce::String::repeatedString ("A.b+", 4 << 20))));   // a 16 MB state, no references

    // The longest list that passes, read by JUCE's own parser.
    int n = 512;
    while (xmlSafe (settingsWith (lines (n + 256))))
        n += 256;
    const auto edge = settingsWith (lines (n));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto parsed = juce::parseXML (edge);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_NE (parsed, nullptr);
    RecordProperty ("edge_lines", n);
    RecordProperty ("edge_parse_ms", juce::String (took, 1).toStdString());
    EXPECT_LT (took, 5000.0);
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
