/*
 * Turns a whole sequencer pattern into one line of text and back, and sets the pattern's cleared
 * state. Writing walks the fields in a fixed order; reading first clears the target, then splits
 * the text at '#', ';' and ',' and overwrites what it finds. Anything missing or cut short
 * therefore keeps its cleared value. Number parsing and clamping happen at each field, so damaged
 * text cannot put an index or level out of range. The split pieces are views into the text, which
 * must outlive them.
 */
#include "sequencer/SeqPatternText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

void SeqPattern::clear() noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        clearSlotSteps (s);
        length[s] = 16;
    }
    chainLength = 0;
    chainOn = 0;
    muteMask = 0;
    soloMask = 0;
    editSlot = 0;
}

// The slot is used as an index unchecked, so callers pass 0 to 3. Probability rests at 100, not 0,
// so that a step given only a level later always plays.
void SeqPattern::clearSlotSteps (int slot) noexcept
{
    for (int l = 0; l < numLanes; ++l)
        for (int i = 0; i < numSteps; ++i)
        {
            level[slot][l][i] = 0.0f;
            ratchet[slot][l][i] = 0;
            prob[slot][l][i] = 100;
        }
    for (int i = 0; i < numSteps; ++i)
    {
        note[slot][i] = 0.0f;
        tie[slot][i] = 0;
    }
}

namespace SeqPatternText
{
namespace
{
// Every piece between separators; empty pieces count, so "" gives one empty piece.
std::vector<std::string_view> split (std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;)
    {
        const auto end = text.find (separator, start);
        if (end == std::string_view::npos)
        {
            // The rest after the last separator is a piece too, so n separators give n + 1 pieces.
            pieces.push_back (text.substr (start));
            return pieces;
        }
        pieces.push_back (text.substr (start, end - start));
        start = end + 1;
    }
}

// A list field: no values at all when the field is empty, else every piece (an empty piece
// between two commas is a value that reads as 0).
std::vector<std::string_view> listValues (std::string_view field)
{
    // Splitting "" would give one empty piece, which reads as 0: an empty probability list would
    // then turn the first step's 100 into 0.
    if (field.empty())
        return {};
    return split (field, ',');
}

float readLevel (std::string_view text) noexcept
{
    return (float) juce::jlimit (0.0, 1.0, parseNumber (text));
}

float readNote (std::string_view text) noexcept
{
    return (float) juce::jlimit (0.0, 24.0, parseNumber (text));
}

void appendInt (std::string& out, long long value)
{
    // Room for the sign and 19 digits of any 64-bit value; to_chars ignores the locale and adds no
    // terminator, hence the end pointer.
    char digits[24];
    const auto result = std::to_chars (digits, digits + sizeof (digits), value);
    out.append (digits, result.ptr);
}

// The integer part of (|value| x 10^decimals + 0.5) with the point placed `decimals` digits from
// the right, at least one digit before it, and "-" in front of a negative value.
void appendFixed (std::string& out, float value, int decimals)
{
    const double v = std::isfinite (value) ? (double) value : 0.0;
    const long long scale = decimals == 2 ? 100 : 10;
    // Rounds half up on the magnitude: 0.125 with two decimals gives 12.5 + 0.5 = 13, written
    // "0.13".
    const double scaled = std::floor (std::abs (v) * (double) scale + 0.5);
    // The cap keeps a huge float within what long long can hold, as converting a larger double is
    // undefined.
    const auto units = (long long) juce::jmin (scaled, 1.0e15);

    if (v < 0.0)
        out += '-';
    appendInt (out, units / scale);
    out += '.';
    const long long fraction = units % scale;
    // Level 0.05 has fraction 5; without the padding zero it would be written "0.5" and read back
    // ten times louder.
    if (decimals == 2 && fraction < 10)
        out += '0';
    appendInt (out, fraction);
}

template <typename Append>
void appendList (std::string& out, int count, Append&& appendValue)
{
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out += ',';
        appendValue (i);
    }
}

void readHeader (std::string_view section, SeqPattern& p)
{
    const auto fields = split (section, ',');
    // A header this short is ignored whole, leaving edit slot, chain and masks cleared.
    if (fields.size() < 3)
        return;

    p.editSlot = juce::jlimit (0, 3, parseInt (fields[0]));
    p.chainOn = parseInt (fields[1]) != 0 ? 1 : 0;

    // The chain is read character by character, skipping anything but 0 to 3: "01x3" gives entries
    // 0, 1, 3 and length 3.
    int taken = 0;
    for (const char c : fields[2])
    {
        if (taken >= SeqPattern::maxChain)
            break;
        if (c >= '0' && c <= '3')
            p.chain[taken++] = c - '0';
    }
    p.chainLength = taken;

    // The masks are optional; a header of three or four fields leaves both at 0, with no lane
    // muted or soloed.
    if (fields.size() >= 5)
    {
        p.muteMask = parseInt (fields[3]) & 0xff;
        p.soloMask = parseInt (fields[4]) & 0xff;
    }
}

void readSlot (std::string_view section, int s, SeqPattern& p)
{
    const auto fields = split (section, ';');
    // A section with fewer than five fields leaves its slot cleared, length included.
    if (fields.size() < 5)
        return;

    constexpr int cells = SeqPattern::numLanes * SeqPattern::numSteps;
    // Lists run lane by lane, 32 steps each: index 70 is lane 2, step 6.
    const auto lane = [] (size_t index) { return (int) index / SeqPattern::numSteps; };
    const auto step = [] (size_t index) { return (int) index % SeqPattern::numSteps; };

    p.length[s] = juce::jlimit (1, 32, parseInt (fields[0]));

    const auto levels = listValues (fields[1]);
    // A short list leaves the remaining steps cleared, and values past the last cell are ignored.
    for (size_t i = 0; i < levels.size() && i < (size_t) cells; ++i)
        p.level[s][lane (i)][step (i)] = readLevel (levels[i]);

    const auto notes = listValues (fields[2]);
    for (size_t i = 0; i < notes.size() && i < (size_t) SeqPattern::numSteps; ++i)
        p.note[s][i] = readNote (notes[i]);

    const auto ratchets = listValues (fields[3]);
    for (size_t i = 0; i < ratchets.size() && i < (size_t) cells; ++i)
        p.ratchet[s][lane (i)][step (i)] = juce::jlimit (0, 4, parseInt (ratchets[i]));

    const auto ties = listValues (fields[4]);
    for (size_t i = 0; i < ties.size() && i < (size_t) SeqPattern::numSteps; ++i)
        p.tie[s][i] = parseInt (ties[i]) != 0 ? 1 : 0;

    // Without a sixth field every probability stays at the cleared 100.
    if (fields.size() >= 6)
    {
        const auto probs = listValues (fields[5]);
        for (size_t i = 0; i < probs.size() && i < (size_t) cells; ++i)
            p.prob[s][lane (i)][step (i)] = juce::jlimit (0, 100, parseInt (probs[i]));
    }
}

// The oldest form: one 16-step pattern of slot A, 128 levels (lane by lane) then 16 notes.
void readBareList (std::string_view text, SeqPattern& p)
{
    // Lanes are 16 steps wide here, not 32: index 20 is lane 1, step 4, and index 130 is note 2.
    // Steps 16 to 31 stay empty and the length stays 16.
    const auto values = listValues (text);
    for (size_t i = 0; i < values.size() && i < 144; ++i)
    {
        if (i < 128)
            p.level[0][i / 16][i % 16] = readLevel (values[i]);
        else
            p.note[0][i - 128] = readNote (values[i]);
    }
}
} // namespace

juce::String write (const SeqPattern& p)
{
    std::string out;
    // In-range values take about 3,000 characters a slot, so the text fits without the buffer
    // growing.
    out.reserve (16384);

    out += "v3#";
    appendInt (out, p.editSlot);
    out += ',';
    appendInt (out, p.chainOn);
    out += ',';
    // The limit keeps the index inside the chain array. An empty chain still leaves its field
    // between two commas, so the masks keep their places.
    for (int i = 0; i < juce::jlimit (0, SeqPattern::maxChain, p.chainLength); ++i)
        appendInt (out, p.chain[i]);
    out += ',';
    appendInt (out, p.muteMask);
    out += ',';
    appendInt (out, p.soloMask);

    constexpr int cells = SeqPattern::numLanes * SeqPattern::numSteps;
    constexpr int steps = SeqPattern::numSteps;
    for (int s = 0; s < SeqPattern::numSlots; ++s)
    {
        out += '#';
        appendInt (out, p.length[s]);
        out += ';';
        appendList (out, cells, [&] (int i) { appendFixed (out, p.level[s][i / steps][i % steps], 2); });
        out += ';';
        appendList (out, steps, [&] (int i) { appendFixed (out, p.note[s][i], 1); });
        out += ';';
        appendList (out, cells, [&] (int i) { appendInt (out, p.ratchet[s][i / steps][i % steps]); });
        out += ';';
        appendList (out, steps, [&] (int i) { appendInt (out, p.tie[s][i]); });
        out += ';';
        appendList (out, cells, [&] (int i) { appendInt (out, p.prob[s][i / steps][i % steps]); });
    }
    return juce::String (out);
}

void read (const juce::String& text, SeqPattern& p)
{
    p.clear();

    // This string owns the characters that every view below points into, so it must live until the
    // function returns.
    const std::string utf8 = text.toStdString();
    const std::string_view view (utf8);

    // substr shortens rather than throws on text under three characters, so "" goes to the bare
    // list and gives a cleared pattern.
    if (! (view.substr (0, 3) == "v3#" || view.substr (0, 3) == "v2#"))
    {
        readBareList (view, p);
        return;
    }

    const auto sections = split (view, '#');
    if (sections.size() >= 2)
        readHeader (sections[1], p);
    // Section 0 is the version mark and 1 the header, so slot s is section s + 2; slots without a
    // section stay cleared.
    for (int s = 0; s < SeqPattern::numSlots && (size_t) s + 2 < sections.size(); ++s)
        readSlot (sections[(size_t) s + 2], s, p);
}
} // namespace SeqPatternText
