#include "common/OutsideText.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Outside JSON is read by nlohmann's SAX parser, which keeps its place in the text on a heap
// stack of its own instead of recursing, and reports each value as an event. VarBuilder turns
// the events into the juce::var the readers use, again on a heap stack: no text, however deep,
// reaches the call stack. The read stays linear in the text: an object holds at most
// maxJsonMembers members, so DynamicObject's linear member search costs at most that per member,
// and a text names at most maxJsonNames members, so JUCE's pool of Identifiers (a sorted array
// that shifts for every name it has not seen) grows by at most that. Each value costs about the
// same, some tenth of a microsecond; counting them to maxJsonValues keeps a whole read within a
// fraction of a second whatever the reader's byte cap. No DOM of nlohmann's is built.

namespace
{
using Json = nlohmann::json;

class VarBuilder
{
public:
    // The root once the text has been read to its end; void before.
    juce::var result;

    // [any thread, allocates] The events nlohmann::json::sax_parse calls; returning false stops
    // the read.
    bool null() { return addValue (juce::var()); }
    bool boolean (bool value) { return addValue (value); }

    bool number_integer (Json::number_integer_t value)
    {
        // As juce::JSON: an int when the number fits one, else an int64.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return addValue ((int) value);
        return addValue ((juce::int64) value);
    }

    bool number_unsigned (Json::number_unsigned_t value)
    {
        // Beyond int64 no var integer holds it; a double keeps its size (juce::JSON wrapped it).
        if (value <= (Json::number_unsigned_t) std::numeric_limits<juce::int64>::max())
            return number_integer ((Json::number_integer_t) value);
        return addValue ((double) value);
    }

    bool number_float (Json::number_float_t value, const Json::string_t&) { return addValue (value); }
    bool string (Json::string_t& value) { return addValue (toJuceString (value)); }
    bool binary (Json::binary_t&) { return false; }   // only the binary formats have these

    bool start_object (std::size_t) { return open (juce::var (new juce::DynamicObject())); }
    bool start_array (std::size_t) { return open (juce::var (juce::Array<juce::var>())); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key (Json::string_t& name)
    {
        auto known = names.find (name);
        if (known == names.end())
        {
            // juce::JSON refuses a member without a name; an Identifier is never empty.
            const auto text = toJuceString (name);
            if (text.isEmpty() || names.size() >= (std::size_t) OutsideText::maxJsonNames)
                return false;
            known = names.emplace (name, juce::Identifier (text)).first;
        }
        levels.back().key = known->second;
        return true;
    }

    bool parse_error (std::size_t, const std::string&, const Json::exception&) { return false; }

private:
    struct Open
    {
        juce::var container;
        juce::Identifier key;   // of the member whose value comes next, in an object
    };

    static juce::String toJuceString (const Json::string_t& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    bool open (juce::var container)
    {
        if ((int) levels.size() >= OutsideText::maxNestingDepth || ! counted())
            return false;
        levels.push_back ({ std::move (container), {} });
        return true;
    }

    bool close()
    {
        auto finished = std::move (levels.back().container);
        levels.pop_back();
        if (levels.empty())
        {
            result = std::move (finished);
            return true;
        }
        return add (std::move (finished));
    }

    // One more value (an array or object counts when it opens); false past maxJsonValues.
    bool counted() { return ++values <= OutsideText::maxJsonValues; }

    // A value that is no array or object.
    bool addValue (juce::var value) { return counted() && add (std::move (value)); }

    // A value inside the open array or object. A value at the root that is no array or object
    // is refused, as juce::JSON::parse refuses it.
    bool add (juce::var value)
    {
        if (levels.empty())
            return false;
        auto& parent = levels.back();
        if (auto* array = parent.container.getArray())
        {
            array->add (std::move (value));
            return true;
        }
        auto& members = parent.container.getDynamicObject()->getProperties();
        members.set (parent.key, std::move (value));   // a repeated key keeps its place, takes the last value
        return members.size() <= OutsideText::maxJsonMembers;
    }

    std::vector<Open> levels;
    int values = 0;
    std::unordered_map<std::string, juce::Identifier> names;   // each name pooled once per text
};

// juce::JSON writes the control character BEL as "\a", which JSON does not know; any text the
// user pastes into a name can hold one. Spelled "\u0007" it reads as JSON. The rewrite needs no
// notion of strings: outside them a backslash is an error either way, and inside one each
// backslash starts a two-character escape, so stepping over escape pairs finds every "\a".
std::string withBellEscapesSpelledOut (std::string_view json)
{
    std::string out;
    out.reserve (json.size() + 64);
    for (std::size_t i = 0; i < json.size(); ++i)
    {
        if (json[i] != '\\' || i + 1 == json.size())
            out += json[i];
        else if (json[++i] == 'a')
            out += "\\u0007";
        else
        {
            out += '\\';
            out += json[i];
        }
    }
    return out;
}

juce::var parseUtf8 (std::string_view json)
{
    std::string spelledOut;
    if (json.find ("\\a") != std::string_view::npos)
        json = spelledOut = withBellEscapesSpelledOut (json);

    VarBuilder builder;
    // Not strict: what follows the root is not read, as juce::JSON::parse did not read it.
    if (! Json::sax_parse (json.begin(), json.end(), &builder, Json::input_format_t::json, false))
        return {};
    return std::move (builder.result);
}
} // namespace

juce::var OutsideText::parseJson (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parseUtf8 ({ utf8, std::strlen (utf8) });
}

juce::var OutsideText::parseJson (const void* data, std::size_t size)
{
    // Well-formed text is read where it lies, up to a zero byte (where a juce::String of it would
    // end), without a copy; only text with malformed UTF-8 is repaired into one first.
    const auto text = withoutByteOrderMark (data, size);
    if (text.empty())
        return {};
    if (wellFormedLength (text.data(), text.size()) == text.size())
        return parseUtf8 (text.substr (0, strnlen (text.data(), text.size())));
    return parseJson (fromBytes (data, size));
}
