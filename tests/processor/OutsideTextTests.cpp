#include "common/OutsideText.h"
#include "sky/AstroState.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// JUCE's XML parser recurses once per level: text nesting deeper than 64 levels is refused
// before it reaches it, at any depth that would overflow the stack. So is the XML construct on
// which JUCE's parser never returns.
TEST (OutsideText, RefusesTextThatNestsTooDeep)
{
    const auto nested = [] (int depth, const std::string& open, const std::string& close)
    {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };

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
// 1,024 member names in one text.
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
