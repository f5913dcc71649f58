#include "sky/PlaceLookup.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <string>
#include <wctype.h>

namespace
{
using Text = std::u32string;

// Unicode case mapping that does not depend on the process locale (which is "C" in the app, where
// towupper leaves every non-ASCII letter alone): a private "C.UTF-8" locale object for
// towupper_l / towlower_l. Should the system lack that locale, Latin-1 letters still map.
class CaseMap
{
public:
    CaseMap()
    {
        locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
        if (locale == (locale_t) nullptr)
            locale = newlocale (LC_CTYPE_MASK, "en_US.UTF-8", (locale_t) nullptr);
    }

    ~CaseMap()
    {
        if (locale != (locale_t) nullptr)
            freelocale (locale);
    }

    CaseMap (const CaseMap&) = delete;
    CaseMap& operator= (const CaseMap&) = delete;

    char32_t upper (char32_t c) const noexcept
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') ? c - 32 : c;
        if (locale != (locale_t) nullptr)
            return (char32_t) towupper_l ((wint_t) c, locale);
        return (c >= 0xe0 && c <= 0xfe && c != 0xf7) ? c - 32 : c;
    }

    char32_t lower (char32_t c) const noexcept
    {
        if (c < 0x80)
            return (c >= 'A' && c <= 'Z') ? c + 32 : c;
        if (locale != (locale_t) nullptr)
            return (char32_t) towlower_l ((wint_t) c, locale);
        return (c >= 0xc0 && c <= 0xde && c != 0xd7) ? c + 32 : c;
    }

    bool isSpace (char32_t c) const noexcept
    {
        if (c < 0x80)
            return c == ' ' || (c >= 9 && c <= 13);
        return locale != (locale_t) nullptr && iswspace_l ((wint_t) c, locale) != 0;
    }

private:
    locale_t locale = (locale_t) nullptr;
};

const CaseMap& caseMap()
{
    static const CaseMap map;
    return map;
}

// Decodes one UTF-8 code point and advances; a stray byte stands for itself. The atlas's strings
// are checked UTF-8, so this only has to be safe, not pedantic.
inline char32_t nextCodePoint (const char*& p) noexcept
{
    const auto b0 = (unsigned char) *p++;
    if (b0 < 0x80)
        return b0;

    const auto follow = [&p] (char32_t& value)
    {
        const auto b = (unsigned char) *p;
        if ((b & 0xc0) != 0x80)
            return false;
        value = (value << 6) | (b & 0x3f);
        ++p;
        return true;
    };

    char32_t value = 0;
    int extra = 0;
    if ((b0 & 0xe0) == 0xc0) { value = b0 & 0x1f; extra = 1; }
    else if ((b0 & 0xf0) == 0xe0) { value = b0 & 0x0f; extra = 2; }
    else if ((b0 & 0xf8) == 0xf0) { value = b0 & 0x07; extra = 3; }
    else return b0;

    for (int i = 0; i < extra; ++i)
        if (! follow (value))
            return b0;
    return value;
}

Text toText (const juce::String& s)
{
    Text out;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

juce::String toString (const Text& t)
{
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (t.c_str())));
}

Text upperText (const Text& t, const CaseMap& cm)
{
    Text out (t);
    for (auto& c : out)
        c = cm.upper (c);
    return out;
}

inline unsigned char asciiUpper (unsigned char b) noexcept
{
    return (b >= 'a' && b <= 'z') ? (unsigned char) (b - 32) : b;
}

// --- comparisons of an atlas string (UTF-8) with an upper-cased query ----------------------

// Walks s past the characters that equal `upper` after upper-casing; null at the first that
// differs or when s ends first.
const char* skipUpper (const char* s, const Text& upper, const CaseMap& cm) noexcept
{
    for (const auto c : upper)
    {
        if (*s == 0 || cm.upper (nextCodePoint (s)) != c)
            return nullptr;
    }
    return s;
}

// Equal ignoring case: same length, and every character equal after upper-casing.
bool equalsUpper (const char* s, const Text& upper, const CaseMap& cm) noexcept
{
    const char* rest = skipUpper (s, upper, cm);
    return rest != nullptr && *rest == 0;
}

bool startsWithUpper (const char* s, const Text& upper, const CaseMap& cm) noexcept
{
    return skipUpper (s, upper, cm) != nullptr;
}

// A query of ASCII characters, upper-cased, with the shift table of a Boyer-Moore-Horspool search
// whose bytes are upper-cased before they are looked at.
struct AsciiNeedle
{
    std::string upper;
    std::array<std::size_t, 256> shift {};

    explicit AsciiNeedle (const Text& upperText)
    {
        for (const auto c : upperText)
            upper.push_back ((char) c);
        shift.fill (upper.size());
        for (std::size_t j = 0; j + 1 < upper.size(); ++j)
            shift[(unsigned char) upper[j]] = upper.size() - 1 - j;
    }
};

// Contains, ignoring case. Names of ASCII bytes only (most of them) are searched byte-wise with
// the Horspool shift; others are decoded and upper-cased first, since a non-ASCII letter may
// upper-case to an ASCII one. A query beyond ASCII is never in an ASCII name.
bool containsUpper (const char* s, const Text& upper, const AsciiNeedle* ascii, const CaseMap& cm,
                    Text& scratch)
{
    if (upper.empty())
        return true;

    const auto length = std::strlen (s);
    unsigned char high = 0;
    for (std::size_t i = 0; i < length; ++i)
        high |= (unsigned char) s[i];

    if ((high & 0x80) == 0)
    {
        if (ascii == nullptr || length < ascii->upper.size())
            return false;

        const auto n = ascii->upper.size();
        const auto* bytes = reinterpret_cast<const unsigned char*> (s);
        for (std::size_t i = 0; i + n <= length;)
        {
            std::size_t j = n;
            while (j > 0 && asciiUpper (bytes[i + j - 1]) == (unsigned char) ascii->upper[j - 1])
                --j;
            if (j == 0)
                return true;
            i += ascii->shift[asciiUpper (bytes[i + n - 1])];
        }
        return false;
    }

    scratch.clear();
    while (*s != 0)
        scratch.push_back (cm.upper (nextCodePoint (s)));
    if (scratch.size() < upper.size())
        return false;
    return std::search (scratch.begin(), scratch.end(), upper.begin(), upper.end())
           != scratch.end();
}

bool equalsIgnoringCase (const Text& a, const Text& b, const CaseMap& cm) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cm.upper (a[i]) != cm.upper (b[i]))
            return false;
    return true;
}

bool equalsIgnoringCase (const Text& a, const char* b, const CaseMap& cm)
{
    return equalsUpper (b, upperText (a, cm), cm);
}

bool startsWithIgnoringCase (const char* s, const Text& prefix, const CaseMap& cm)
{
    return startsWithUpper (s, upperText (prefix, cm), cm);
}

Text withoutDots (const Text& t)
{
    Text out;
    for (const auto c : t)
        if (c != U'.')
            out.push_back (c);
    return out;
}

Text trimmed (const Text& t, const CaseMap& cm)
{
    std::size_t start = 0;
    std::size_t end = t.size();
    while (start < end && cm.isSpace (t[start]))
        ++start;
    while (end > start && cm.isSpace (t[end - 1]))
        --end;
    return t.substr (start, end - start);
}

// --- folding ------------------------------------------------------------------------------

void trimInPlace (Text& t, const CaseMap& cm)
{
    std::size_t end = t.size();
    while (end > 0 && cm.isSpace (t[end - 1]))
        --end;
    t.resize (end);
    std::size_t start = 0;
    while (start < t.size() && cm.isSpace (t[start]))
        ++start;
    t.erase (0, start);
}

// Replaces every occurrence of `from` by `to`, left to right, never revisiting replaced text.
void replaceAll (Text& text, std::u32string_view from, std::u32string_view to, Text& scratch)
{
    auto pos = text.find (from);
    if (pos == Text::npos)
        return;

    scratch.clear();
    std::size_t done = 0;
    while (pos != Text::npos)
    {
        scratch.append (text, done, pos - done);
        scratch.append (to);
        done = pos + from.size();
        pos = text.find (from, done);
    }
    scratch.append (text, done, Text::npos);
    text.swap (scratch);
}

// Buffers reused across the places of one scan so that folding allocates nothing per place.
struct FoldBuffers
{
    Text out;
    Text scratch;
};

template <typename NextChar>
void foldInto (NextChar&& next, FoldBuffers& buffers, const CaseMap& cm)
{
    auto& out = buffers.out;
    out.clear();
    out.push_back (U' ');
    for (char32_t c = next(); c != 0; c = next())
        if (c != U'.')
            out.push_back (cm.lower (c));

    // Trim inside the padding, then pad with exactly one blank on each side.
    std::size_t start = 1;
    while (start < out.size() && cm.isSpace (out[start]))
        ++start;
    std::size_t end = out.size();
    while (end > start && cm.isSpace (out[end - 1]))
        --end;
    out.resize (end);
    out.erase (1, start - 1);
    out.push_back (U' ');

    // The replacements run one after the other, each over the whole text; most names hold none of
    // the words, which one pass over the text tells.
    static constexpr std::u32string_view words[][2] = {
        { U" saint ", U" st " }, { U" sainte ", U" ste " }, { U" mount ", U" mt " },
        { U" fort ", U" ft " }, { U" port ", U" pt " },
    };
    const std::u32string_view view (out);
    bool anyWord = false;
    for (std::size_t i = 0; i + 1 < view.size() && ! anyWord; ++i)
        if (view[i] == U' ')
            for (const auto& word : words)
                anyWord = anyWord || view.substr (i, word[0].size()) == word[0];

    if (anyWord)
        for (const auto& word : words)
            replaceAll (out, word[0], word[1], buffers.scratch);

    trimInPlace (out, cm);
}

const Text& foldUtf8 (const char* s, FoldBuffers& buffers, const CaseMap& cm)
{
    foldInto ([&s]() -> char32_t { return *s == 0 ? 0 : nextCodePoint (s); }, buffers, cm);
    return buffers.out;
}

Text foldText (const Text& t, const CaseMap& cm)
{
    FoldBuffers buffers;
    std::size_t i = 0;
    foldInto ([&]() -> char32_t { return i < t.size() ? t[i++] : 0; }, buffers, cm);
    return buffers.out;
}

// The first-byte test of the loose comparisons: only a name that begins with an ASCII letter
// equal to the folded query's first character is worth folding.
inline bool firstByteMatches (const char* s, char32_t c0) noexcept
{
    const auto b = (unsigned char) *s;
    if (b >= 0x80 || c0 == 0)
        return false;
    const auto lowered = (b >= 'A' && b <= 'Z') ? (char32_t) (b + 32) : (char32_t) b;
    return lowered == c0;
}

// The last character of a name's folded form: its last character that is neither "." nor white
// space, lower-cased (each shortened word keeps its last letter). A cheap test that rules out most
// names before folding them.
char32_t lastFoldedCharacter (const char* s, const CaseMap& cm) noexcept
{
    char32_t last = 0;
    while (*s != 0)
    {
        const auto c = nextCodePoint (s);
        if (c != U'.' && ! cm.isSpace (c))
            last = c;
    }
    return cm.lower (last);
}

bool foldedEquals (const char* s, const Text& f, char32_t c0, FoldBuffers& buffers,
                   const CaseMap& cm)
{
    return s != nullptr && firstByteMatches (s, c0) && ! f.empty()
           && lastFoldedCharacter (s, cm) == f.back() && foldUtf8 (s, buffers, cm) == f;
}

// The second character of a name's folded form is its second character once the dots and the
// leading blanks are gone, lower-cased, or "t" when a shortened word opens the name ("st", "mt",
// "ft", "pt"). A cheap test that rules out most names before folding them.
bool secondFoldedCharacterMayBe (const char* s, char32_t wanted, const CaseMap& cm) noexcept
{
    if (wanted == U't')
        return true;
    int seen = 0;
    while (*s != 0)
    {
        const auto c = nextCodePoint (s);
        if (c == U'.' || (seen == 0 && cm.isSpace (c)))
            continue;
        if (++seen == 2)
            return cm.lower (c) == wanted;
    }
    return false;
}

bool foldedStartsWith (const char* s, const Text& f, char32_t c0, FoldBuffers& buffers,
                       const CaseMap& cm)
{
    if (s == nullptr || ! firstByteMatches (s, c0))
        return false;
    if (f.size() >= 2 && ! secondFoldedCharacterMayBe (s, f[1], cm))
        return false;
    const auto& folded = foldUtf8 (s, buffers, cm);
    return folded.size() >= f.size() && std::equal (f.begin(), f.end(), folded.begin());
}

// --- hints --------------------------------------------------------------------------------

// One hint resolved against an atlas: which countries and which regions satisfy it.
struct ResolvedHint
{
    std::vector<std::uint8_t> countryOk;
    std::vector<std::uint8_t> regionOk;
};

ResolvedHint resolveHint (const PlaceLookup::Hint& hint, const CityData::Atlas& atlas,
                          const CaseMap& cm)
{
    const auto text = toText (hint.text);
    const auto upper = upperText (text, cm);
    const bool longEnough = text.size() >= 4;
    const auto code = hint.countryCode.toStdString();

    ResolvedHint resolved;
    resolved.countryOk.resize (atlas.countryCodes.size());
    for (std::size_t i = 0; i < atlas.countryCodes.size(); ++i)
    {
        resolved.countryOk[i] = equalsUpper (atlas.countryCodes[i], upper, cm)
                                || (! code.empty() && code == atlas.countryCodes[i])
                                || (longEnough && startsWithUpper (atlas.countryNames[i], upper, cm));
    }

    std::vector<std::string> regionNames;
    for (const auto& name : hint.regionNames)
        regionNames.push_back (name.toStdString());

    resolved.regionOk.resize (atlas.regions.size());
    for (std::size_t i = 0; i < atlas.regions.size(); ++i)
    {
        const bool named = std::find (regionNames.begin(), regionNames.end(), atlas.regions[i])
                           != regionNames.end();
        resolved.regionOk[i] = named || (longEnough && startsWithUpper (atlas.regions[i], upper, cm));
    }
    return resolved;
}

std::size_t regionIndexOf (const CityData::Atlas& atlas, const CityData::City& city) noexcept
{
    return atlas.regions.empty() ? 0 : std::min<std::size_t> (city.region, atlas.regions.size() - 1);
}

bool satisfiesHints (const CityData::Atlas& atlas, const CityData::City& city,
                     const std::vector<ResolvedHint>& hints) noexcept
{
    if (hints.empty())
        return true;

    const auto country = atlas.countryIndexOf (city);
    const auto region = regionIndexOf (atlas, city);
    for (const auto& hint : hints)
    {
        const bool countryOk = country < hint.countryOk.size() && hint.countryOk[country] != 0;
        const bool regionOk = region < hint.regionOk.size() && hint.regionOk[region] != 0;
        if (! countryOk && ! regionOk)
            return false;
    }
    return true;
}

// --- answers ------------------------------------------------------------------------------

const char* countryNameOf (const CityData::Atlas& atlas, const CityData::City& city) noexcept
{
    const auto index = atlas.countryIndexOf (city);
    return index < atlas.countryNames.size() ? atlas.countryNames[index] : city.country;
}

const char* regionNameOf (const CityData::Atlas& atlas, const CityData::City& city) noexcept
{
    return atlas.regions.empty() ? "" : atlas.regions[regionIndexOf (atlas, city)];
}

PlaceLookup::Result placeAnswer (const CityData::City& city, juce::String name)
{
    return { true, city.lat100 / 100.0, city.lon100 / 100.0, std::move (name) };
}

// Name, then the region when there is one, then the country.
juce::String fullName (const CityData::Atlas& atlas, const CityData::City& city)
{
    auto name = juce::String::fromUTF8 (city.name);
    const char* region = regionNameOf (atlas, city);
    if (*region != 0)
        name << ", " << juce::String::fromUTF8 (region);
    return name << ", " << juce::String::fromUTF8 (countryNameOf (atlas, city));
}

PlaceLookup::Result tableAnswer (const PlaceLookup::Region& row)
{
    return { true, row.lat100 / 100.0, row.lon100 / 100.0, juce::String (row.name) };
}

template <std::size_t N>
const PlaceLookup::Region* findRow (const std::array<PlaceLookup::Region, N>& table, const Text& t,
                                    bool prefix, const CaseMap& cm)
{
    const auto upper = upperText (t, cm);
    for (const auto& row : table)
        if (prefix ? startsWithUpper (row.name, upper, cm) : equalsUpper (row.name, upper, cm))
            return &row;
    return nullptr;
}

template <typename Predicate>
const CityData::City* firstPlace (const CityData::Atlas& atlas, std::size_t count,
                                  const std::vector<ResolvedHint>& hints, Predicate&& predicate)
{
    count = std::min (count, atlas.cities.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& city = atlas.cities[i];
        if (predicate (city) && satisfiesHints (atlas, city, hints))
            return &city;
    }
    return nullptr;
}

std::vector<Text> splitAtCommas (const Text& q, const CaseMap& cm)
{
    std::vector<Text> segments;
    std::size_t start = 0;
    for (;;)
    {
        const auto comma = q.find (U',', start);
        auto segment = trimmed (q.substr (start, comma == Text::npos ? Text::npos : comma - start), cm);
        if (! segment.empty())
            segments.push_back (std::move (segment));
        if (comma == Text::npos)
            break;
        start = comma + 1;
    }
    return segments;
}

PlaceLookup::Hint makeHint (const Text& segment, const CaseMap& cm)
{
    PlaceLookup::Hint hint;
    const auto text = withoutDots (segment);
    hint.text = toString (text);
    for (const auto& row : PlaceLookup::regionAbbrevs)
        if (equalsIgnoringCase (text, row.from, cm))
            hint.regionNames.add (row.to);
    for (const auto& row : PlaceLookup::countryAliases)
    {
        if (equalsIgnoringCase (text, row.from, cm))
        {
            hint.countryCode = row.to;
            break;
        }
    }
    return hint;
}

bool isUsHint (const PlaceLookup::Hint& hint, const CaseMap& cm)
{
    const auto text = toText (hint.text);
    return equalsIgnoringCase (text, "US", cm) || hint.countryCode == "US"
           || startsWithIgnoringCase ("United States", text, cm);
}

juce::String coordinateText (double latitude, double longitude)
{
    return juce::String (std::abs (latitude), 1) + (latitude >= 0.0 ? "N " : "S ")
           + juce::String (std::abs (longitude), 1) + (longitude >= 0.0 ? "E" : "W");
}
} // namespace

juce::String PlaceLookup::folded (const juce::String& s)
{
    const auto& cm = caseMap();
    return toString (foldText (toText (s), cm));
}

PlaceLookup::Result PlaceLookup::search (const juce::String& query)
{
    return search (query, CityData::atlas());
}

PlaceLookup::Result PlaceLookup::search (const juce::String& query, const CityData::Atlas& atlas)
{
    const auto& cm = caseMap();

    // Aliases: each row is tried against the query as the rows before it left it.
    auto q = trimmed (toText (query), cm);
    for (const auto& row : placeAliases)
        if (equalsIgnoringCase (withoutDots (q), withoutDots (toText (row.from)), cm))
            q = toText (row.to);

    const auto segments = splitAtCommas (q, cm);
    if (segments.empty() || segments.front().size() < 2)
        return {};

    const auto& token = segments.front();
    const auto tokenUpper = upperText (token, cm);
    const auto foldedToken = foldText (token, cm);
    const char32_t c0 = foldedToken.empty() ? 0 : foldedToken.front();

    std::vector<Hint> hints;
    for (std::size_t i = 1; i < segments.size(); ++i)
        hints.push_back (makeHint (segments[i], cm));

    std::vector<ResolvedHint> resolved;
    for (const auto& hint : hints)
        resolved.push_back (resolveHint (hint, atlas, cm));

    FoldBuffers buffers;

    // Regions whose folded name is the folded token.
    std::vector<std::uint8_t> regionMatches (atlas.regions.size());
    bool anyRegionMatches = false;
    for (std::size_t i = 0; i < atlas.regions.size(); ++i)
    {
        const bool matches = *atlas.regions[i] != 0
                             && foldUtf8 (atlas.regions[i], buffers, cm) == foldedToken;
        regionMatches[i] = matches;
        anyRegionMatches = anyRegionMatches || matches;
    }

    const bool usHints = ! hints.empty()
                         && std::all_of (hints.begin(), hints.end(),
                                         [&cm] (const Hint& h) { return isUsHint (h, cm); });

    if (hints.empty())
        if (const auto* row = findRow (countries, token, false, cm))
            return tableAnswer (*row);

    if (hints.empty() || usHints)
        if (const auto* row = findRow (usStates, token, false, cm))
            return tableAnswer (*row);


    // The region bound: the most important populated place of a region named like the token,
    // outside the US (whose states answer from their own table).
    const CityData::City* bound = nullptr;
    if (anyRegionMatches)
    {
        bound = firstPlace (atlas, atlas.cities.size(), resolved, [&] (const CityData::City& city)
        {
            return city.kind == 0 && regionMatches[regionIndexOf (atlas, city)] != 0
                   && std::strcmp (city.country, "US") != 0;
        });
    }

    const auto isNamed = [&] (const CityData::City& c)
    {
        return equalsUpper (c.name, tokenUpper, cm)
               || (c.altName != nullptr && equalsUpper (c.altName, tokenUpper, cm))
               || foldedEquals (c.name, foldedToken, c0, buffers, cm)
               || foldedEquals (c.altName, foldedToken, c0, buffers, cm);
    };

    // With a bound the name scan stops at the region's main place, which answers otherwise.
    if (bound != nullptr)
    {
        const auto end = (std::size_t) (bound - atlas.cities.data()) + 1;
        if (const auto* city = firstPlace (atlas, end, resolved, isNamed))
            return placeAnswer (*city, fullName (atlas, *city));

        auto name = juce::String::fromUTF8 (regionNameOf (atlas, *bound));
        name << ", " << juce::String::fromUTF8 (countryNameOf (atlas, *bound));
        return placeAnswer (*bound, name);
    }

    // The prefix of a country or state name answers after the prefix scans, before the substring
    // scan.
    const Region* tablePrefix = nullptr;
    if (hints.empty())
    {
        tablePrefix = findRow (countries, token, true, cm);
        if (tablePrefix == nullptr)
            tablePrefix = findRow (usStates, token, true, cm);
    }

    // The name, prefix, folded-prefix and substring scans run as one pass in atlas order that
    // keeps the first acceptable place of each; the earliest scan that has one answers, exactly as
    // if they ran one after the other, but the names are read once.
    enum Scan { name, prefix, foldedPrefix, substring, scanCount };
    const std::array<bool, scanCount> enabled { true, token.size() >= 3, token.size() >= 3,
                                                token.size() >= 4 && tablePrefix == nullptr };

    Text scratch;
    const bool upperIsAscii = std::all_of (tokenUpper.begin(), tokenUpper.end(),
                                           [] (char32_t c) { return c < 0x80; });
    const AsciiNeedle needle (upperIsAscii ? tokenUpper : Text());
    const auto* ascii = upperIsAscii ? &needle : nullptr;

    const auto matches = [&] (int scan, const CityData::City& c)
    {
        switch (scan)
        {
            case name:
                return isNamed (c);
            case prefix:
                return startsWithUpper (c.name, tokenUpper, cm)
                       || (c.altName != nullptr && startsWithUpper (c.altName, tokenUpper, cm));
            case foldedPrefix:
                return foldedStartsWith (c.name, foldedToken, c0, buffers, cm)
                       || foldedStartsWith (c.altName, foldedToken, c0, buffers, cm);
            default:
                return containsUpper (c.name, tokenUpper, ascii, cm, scratch)
                       || (c.altName != nullptr
                           && containsUpper (c.altName, tokenUpper, ascii, cm, scratch));
        }
    };

    std::array<const CityData::City*, scanCount> first {};
    int pending = scanCount;   // scans that may still decide the answer: those before the first hit
    for (const auto& city : atlas.cities)
    {
        for (int scan = 0; scan < pending; ++scan)
        {
            if (enabled[(std::size_t) scan] && matches (scan, city)
                && satisfiesHints (atlas, city, resolved))
            {
                first[(std::size_t) scan] = &city;
                pending = scan;
                break;
            }
        }
        if (pending == 0)
            break;
    }

    for (const auto scan : { name, prefix, foldedPrefix })
        if (const auto* city = first[(std::size_t) scan])
            return placeAnswer (*city, fullName (atlas, *city));

    if (tablePrefix != nullptr)
        return tableAnswer (*tablePrefix);

    if (const auto* city = first[substring])
        return placeAnswer (*city, fullName (atlas, *city));

    return {};
}

juce::String PlaceLookup::nameAt (double latitude, double longitude)
{
    return nameAt (latitude, longitude, CityData::atlas());
}

juce::String PlaceLookup::nameAt (double latitude, double longitude, const CityData::Atlas& atlas)
{
    const double cosLat = std::cos (latitude * juce::MathConstants<double>::pi / 180.0);
    const auto distanceKm = [&] (const CityData::City& city)
    {
        const double dLat = latitude - city.lat100 / 100.0;
        double dLon = std::abs (longitude - city.lon100 / 100.0);
        if (dLon > 180.0)
            dLon = 360.0 - dLon;
        dLon *= cosLat;
        return std::sqrt (dLat * dLat + dLon * dLon) * 111.2;
    };

    double nearest = 1e9;
    for (const auto& city : atlas.cities)
        if (city.kind == 0)
            nearest = std::min (nearest, distanceKm (city));

    const auto coordinates = coordinateText (latitude, longitude);
    if (nearest > 1e8)
        return coordinates;

    const double radius = nearest < 15.0 ? std::max (2.0 * nearest, 3.0) : 1.5 * nearest + 15.0;
    const CityData::City* chosen = nullptr;
    for (const auto& city : atlas.cities)
    {
        if (city.kind == 0 && distanceKm (city) <= radius)
        {
            chosen = &city;
            break;
        }
    }

    if (chosen == nullptr)
        return coordinates;

    const auto placeName = juce::String::fromUTF8 (chosen->name);
    const auto countryName = juce::String::fromUTF8 (countryNameOf (atlas, *chosen));

    if (nearest < 15.0)
    {
        auto text = placeName;
        const char* region = regionNameOf (atlas, *chosen);
        if (*region != 0 && std::strcmp (region, chosen->name) != 0)
            text << ", " << juce::String::fromUTF8 (region);
        return text << ", " << countryName;
    }

    if (nearest < 120.0)
        return "near " + placeName + ", " + countryName;

    if (nearest < 600.0)
        return coordinates + "  (" + countryName + ")";

    return "open water  " + coordinates;
}
