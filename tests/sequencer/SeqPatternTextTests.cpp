/*
 * Checks how the processor's four-slot sequencer store turns into text and back. The tests set the
 * store's fields directly, write them out with seqPatternToString, and read text in with
 * seqPatternFromString. The persist, undo and property tests go through the "seqPattern" property
 * of the state tree instead, where a change to the property must show up in the store. Others pin
 * the limits applied to odd input, what the two clear calls leave alone, and that a reload never
 * exposes a half-cleared store to another thread.
 */
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqPatternText.h"

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace
{
// "n copies of value joined by commas".
std::string repeated (const std::string& value, int count)
{
    std::string out;
    // The comma goes before each value except the first, so the list has no trailing separator
    // that could read as an extra field.
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? "," : "") + value;
    return out;
}

// The text of a cleared store, built from the format's description rather than from the writer.
std::string clearedText()
{
    // Header fields are edit slot, chain on, chain digits, mute mask and solo mask. The two
    // adjoining commas enclose a chain of no entries.
    std::string text = "v3#0,0,,0,0";
    // A slot section holds its length, then levels, notes, ratchets, ties and probabilities.
    // Per-lane lists have 8 lanes x 32 steps = 256 values; notes and ties have one value per step.
    // Probability is the one list whose cleared value is 100 instead of 0.
    for (int s = 0; s < 4; ++s)
        text += "#16;" + repeated ("0.00", 256) + ";" + repeated ("0.0", 32) + ";" + repeated ("0", 256)
                + ";" + repeated ("0", 32) + ";" + repeated ("100", 256);
    return text;
}

// Holds the processor by pointer so that it is built in SetUp. A plain member would be constructed
// with the fixture, before the base class had set up its environment.
class SeqPatternTextTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Set before the processor is constructed, so that its constructor already sees the mask
        // at 0.
        netAllowedMask = 0;
        processor = std::make_unique<MorvanelProcessor>();
    }

    void TearDown() override
    {
        // Destroys the processor while the base class's environment still stands. Left to the
        // fixture's destructor, it would outlive the base TearDown.
        processor.reset();
        TempHomeTest::TearDown();
    }

    // Valid between SetUp and TearDown; outside them the pointer is null.
    MorvanelProcessor& p() { return *processor; }
    std::unique_ptr<MorvanelProcessor> processor;
};
} // namespace

TEST_F (SeqPatternTextTest, ClearedStoreWritesTheDocumentedText)
{
    EXPECT_EQ (p().seqPatternToString().toStdString(), clearedText());

    // Dirties a level, a length and the chain switch, so clearSeqAll has something to reset in the
    // slots as well as in the header.
    p().seqLevel[2][3][30] = 0.7f;
    p().seqLength[1] = 5;
    p().seqChainOn = 1;
    p().clearSeqAll();
    EXPECT_EQ (p().seqPatternToString().toStdString(), clearedText());
}

TEST_F (SeqPatternTextTest, HeaderCarriesEditSlotChainAndMasks)
{
    // Slot B edited, chain on playing A, B, A, C, nothing muted, only SYNTH soloed.
    p().seqSlot = 1;
    p().seqChainOn = 1;
    p().seqChainLength = 4;
    // Written as one digit per entry with no separators, so this chain becomes "0102".
    const int chain[4] = { 0, 1, 0, 2 };
    for (int i = 0; i < 4; ++i)
        p().seqChain[i] = chain[i];
    // One bit per lane: 128 is 1 << 7, the eighth lane.
    p().seqSoloMask = 128;

    const auto text = p().seqPatternToString();
    EXPECT_TRUE (text.startsWith ("v3#1,1,0102,0,128#16;"));
}

TEST_F (SeqPatternTextTest, RoundTripGivesTheSameText)
{
    // A fixed seed, so each run tests the same pattern.
    juce::Random random (42);
    for (int s = 0; s < 4; ++s)
    {
        p().seqLength[s] = 1 + random.nextInt (32);
        for (int l = 0; l < 8; ++l)
            for (int i = 0; i < 32; ++i)
            {
                // Whole hundredths, the precision the text keeps for levels, so rounding cannot
                // hide or cause a difference. Notes below are whole tenths from 0 to 24 for the
                // same reason.
                p().seqLevel[s][l][i] = random.nextInt (101) / 100.0f;
                p().seqRatchet[s][l][i] = random.nextInt (5);
                p().seqProb[s][l][i] = random.nextInt (101);
            }
        for (int i = 0; i < 32; ++i)
        {
            p().seqNote[s][i] = random.nextInt (241) / 10.0f;
            p().seqTie[s][i] = random.nextInt (2);
        }
    }
    p().seqSlot = 2;
    p().seqChainOn = 1;
    p().seqChainLength = 8;
    for (int i = 0; i < 8; ++i)
        p().seqChain[i] = random.nextInt (4);
    p().seqMuteMask = 0x5a;
    p().seqSoloMask = 0x81;

    const auto first = p().seqPatternToString();
    // A second processor reads the text, so a match cannot come from values still sitting in the
    // first one.
    MorvanelProcessor other;
    other.seqPatternFromString (first);
    EXPECT_EQ (other.seqPatternToString(), first);
}

TEST_F (SeqPatternTextTest, PersistRoundsLevelsAndNotes)
{
    // The nearest float to 0.855 lies just above it, so two decimals give 0.86.
    p().seqLevel[0][0][0] = 0.855f;
    p().seqLevel[0][1][0] = 1.0f;
    // 7.25 is exact in binary, a true tie. The expected 7.3 means that halves round up here;
    // rounding to even would give 7.2.
    p().seqNote[0][0] = 7.25f;
    p().seqNote[0][1] = 7.0f;

    const auto text = p().seqPatternToString();
    EXPECT_TRUE (text.startsWith ("v3#0,0,,0,0#16;0.86,0.00,"));
    // The leading semicolon ties the match to the start of a field, here slot A's notes.
    EXPECT_TRUE (text.contains (";7.3,7.0,0.0,"));

    // Persisting also changes the live store: it ends up holding the rounded 0.86 and 7.3, so what
    // plays agrees with what was saved.
    p().persistSeqState();
    EXPECT_FLOAT_EQ (p().seqLevel[0][0][0].load(), 0.86f);
    EXPECT_FLOAT_EQ (p().seqLevel[0][1][0].load(), 1.0f);
    EXPECT_FLOAT_EQ (p().seqNote[0][0].load(), 7.3f);
    EXPECT_EQ (p().apvts.state.getProperty ("seqPattern").toString(), p().seqPatternToString());
}

TEST_F (SeqPatternTextTest, ReaderClampsAndToleratesOlderAndBrokenForms)
{
    const std::string levels = repeated ("0", 256), notes = repeated ("0", 32), ties = notes;
    // Wraps slot fields in a default header, so a case spells out just the part of slot A it is
    // about.
    const auto slotA = [&] (const std::string& fields) { return "v3#0,0,,0,0#" + fields; };

    struct Case
    {
        const char* what;
        std::string text;
        std::function<void (MorvanelProcessor&)> check;
    };
    const std::vector<Case> cases = {
        { "edit slot 7", "v3#7,0,,0,0", [] (auto& q) { EXPECT_EQ (q.seqSlot.load(), 3); } },
        { "edit slot -2", "v3#-2,0,,0,0", [] (auto& q) { EXPECT_EQ (q.seqSlot.load(), 0); } },
        { "edit slot 9 and a 20-digit chain", "v3#9,1,99999999999999999999,0,0", [] (auto& q)
          {
              EXPECT_EQ (q.seqSlot.load(), 3);
              EXPECT_EQ (q.seqChainOn.load(), 1);
              // Chain digits name slots 0 to 3. A 9 is skipped, not clamped, so twenty of them
              // leave the chain without entries.
              EXPECT_EQ (q.seqChainLength.load(), 0);
          } },
        { "20-digit edit slot", "v3#99999999999999999999,5,1", [] (auto& q)
          {
              // The number saturates at the largest int and is then clamped to slot 3; a wrapped
              // value could have landed on another slot. Three header fields are enough for the
              // slot and chain to be read.
              EXPECT_EQ (q.seqSlot.load(), 3);
              EXPECT_EQ (q.seqChainOn.load(), 1);
              EXPECT_EQ (q.seqChainLength.load(), 1);
          } },
        { "chain with junk", "v3#0,1,0x3 2,0,0", [] (auto& q)
          {
              // The "x" and the space are skipped and the digits around them close up: 0, 3, 2.
              ASSERT_EQ (q.seqChainLength.load(), 3);
              EXPECT_EQ (q.seqChain[0].load(), 0);
              EXPECT_EQ (q.seqChain[1].load(), 3);
              EXPECT_EQ (q.seqChain[2].load(), 2);
          } },
        { "ten chain digits", "v3#0,1,0123012301,0,0", [] (auto& q)
          {
              // The chain holds eight entries; the ninth and tenth digits are dropped.
              ASSERT_EQ (q.seqChainLength.load(), 8);
              for (int i = 0; i < 8; ++i)
                  EXPECT_EQ (q.seqChain[i].load(), i % 4);
          } },
        { "mute mask 511", "v3#0,0,,511,3", [] (auto& q)
          {
              EXPECT_EQ (q.seqMuteMask.load(), 255);
              EXPECT_EQ (q.seqSoloMask.load(), 3);
          } },
        { "four header fields", "v3#2,1,13,7", [] (auto& q)
          {
              EXPECT_EQ (q.seqSlot.load(), 2);
              EXPECT_EQ (q.seqChainLength.load(), 2);
              // The masks need the five-field header, so the lone 7 is not taken as a mute mask.
              EXPECT_EQ (q.seqMuteMask.load(), 0);
          } },
        { "two header fields", "v3#2,1", [] (auto& q) { EXPECT_EQ (q.seqSlot.load(), 0); } },
        { "slot of four fields", slotA ("8;1;5;4"), [] (auto& q)
          {
              // With fewer than five fields the whole section is dropped: even its readable length
              // of 8 is not used.
              EXPECT_EQ (q.seqLength[0].load(), 16);
              EXPECT_EQ (q.seqLevel[0][0][0].load(), 0.0f);
          } },
        { "slot of five fields", slotA ("8;0.5;5;4;1"), [] (auto& q)
          {
              EXPECT_EQ (q.seqLength[0].load(), 8);
              EXPECT_FLOAT_EQ (q.seqLevel[0][0][0].load(), 0.5f);
              EXPECT_FLOAT_EQ (q.seqNote[0][0].load(), 5.0f);
              EXPECT_EQ (q.seqRatchet[0][0][0].load(), 4);
              EXPECT_EQ (q.seqTie[0][0].load(), 1);
              // A section without the sixth field still loads, and its steps get the cleared
              // probability of 100.
              EXPECT_EQ (q.seqProb[0][0][0].load(), 100);
          } },
        { "length 0, level 1.5, note 30, ratchet 9, tie 5, probability 150",
          slotA ("0;1.5,-0.2;30,-1;9,-3;5;150,-5"), [] (auto& q)
          {
              EXPECT_EQ (q.seqLength[0].load(), 1);
              EXPECT_EQ (q.seqLevel[0][0][0].load(), 1.0f);
              EXPECT_EQ (q.seqLevel[0][0][1].load(), 0.0f);
              EXPECT_EQ (q.seqNote[0][0].load(), 24.0f);
              EXPECT_EQ (q.seqNote[0][1].load(), 0.0f);
              EXPECT_EQ (q.seqRatchet[0][0][0].load(), 4);
              EXPECT_EQ (q.seqRatchet[0][0][1].load(), 0);
              EXPECT_EQ (q.seqTie[0][0].load(), 1);
              EXPECT_EQ (q.seqProb[0][0][0].load(), 100);
              EXPECT_EQ (q.seqProb[0][0][1].load(), 0);
              EXPECT_EQ (q.seqProb[0][0][2].load(), 100);   // missing
          } },
        { "length 40 and short lists; lane 1 is index 32", slotA ("40;" + repeated ("0", 32) + ",0.25;;;;"),
          [] (auto& q)
          {
              EXPECT_EQ (q.seqLength[0].load(), 32);
              // Lists are flat with 32 steps to a lane, so after 32 zeros the next value is index
              // 32 = lane 1, step 0.
              EXPECT_FLOAT_EQ (q.seqLevel[0][1][0].load(), 0.25f);
              EXPECT_EQ (q.seqLevel[0][1][1].load(), 0.0f);
              EXPECT_EQ (q.seqProb[0][7][31].load(), 100);
          } },
        { "second slot section is slot B", "v3#0,0,,0,0#16;0.1#12;0.2;1;0;0", [] (auto& q)
          {
              EXPECT_EQ (q.seqLevel[0][0][0].load(), 0.0f);   // slot A had too few fields
              // A rejected section still uses up its place, so the next one loads into slot B and
              // does not move up into A.
              EXPECT_FLOAT_EQ (q.seqLevel[1][0][0].load(), 0.2f);
              EXPECT_EQ (q.seqLength[1].load(), 12);
          } },
        { "v2 mark reads the same", "v2#1,0,,0,0#9;0.3;2;0;0;50", [] (auto& q)
          {
              EXPECT_EQ (q.seqSlot.load(), 1);
              EXPECT_EQ (q.seqLength[0].load(), 9);
              EXPECT_FLOAT_EQ (q.seqLevel[0][0][0].load(), 0.3f);
              EXPECT_EQ (q.seqProb[0][0][0].load(), 50);
          } },
        { "capital V is a bare list", "V3#1,1,0,0,0", [] (auto& q)
          {
              // The "1" after the hash is not taken as an edit slot, because the version mark must
              // be a lower-case v.
              EXPECT_EQ (q.seqSlot.load(), 0);
              EXPECT_EQ (q.seqLevel[0][0][0].load(), 0.0f);
          } },
        { "bare list of one value", "0.5", [] (auto& q)
          {
              EXPECT_FLOAT_EQ (q.seqLevel[0][0][0].load(), 0.5f);
              EXPECT_EQ (q.seqLevel[0][0][1].load(), 0.0f);
              EXPECT_EQ (q.seqLength[0].load(), 16);
          } },
        { "bare list of 144 values", repeated ("0.25", 128) + "," + repeated ("7", 16) + ",1,1", [] (auto& q)
          {
              // A bare list has 16 steps to a lane: 8 x 16 = 128 levels, then 16 notes, 144 in
              // total. Lane l starts at value l x 16, and steps 16 to 31 stay cleared.
              for (int l = 0; l < 8; ++l)
              {
                  EXPECT_FLOAT_EQ (q.seqLevel[0][l][15].load(), 0.25f);
                  EXPECT_EQ (q.seqLevel[0][l][16].load(), 0.0f);
              }
              EXPECT_FLOAT_EQ (q.seqNote[0][15].load(), 7.0f);
              EXPECT_EQ (q.seqNote[0][16].load(), 0.0f);
              // The two values after the 144th are ignored and do not run on into slot B.
              EXPECT_EQ (q.seqLevel[1][0][0].load(), 0.0f);
          } },
        { "huge and non-numbers read as nothing", slotA ("16;1e999,abc,2e-999,+0.5e0;nan;0;0"), [] (auto& q)
          {
              // An overflowing number reads as 0, not as infinity clamped to a full level of 1.
              EXPECT_EQ (q.seqLevel[0][0][0].load(), 0.0f);
              EXPECT_EQ (q.seqLevel[0][0][1].load(), 0.0f);
              EXPECT_EQ (q.seqLevel[0][0][2].load(), 0.0f);
              EXPECT_FLOAT_EQ (q.seqLevel[0][0][3].load(), 0.5f);
              EXPECT_EQ (q.seqNote[0][0].load(), 0.0f);
          } },
        { "garbage", "#;;#,,##~\x01;v3", [] (auto& q) { EXPECT_EQ (q.seqPatternToString().toStdString(), clearedText()); } },
        { "empty text", "", [] (auto& q) { EXPECT_EQ (q.seqPatternToString().toStdString(), clearedText()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Start from a full store: everything the text does not set must come back cleared.
        p().seqPatternFromString (clearedText());
        // These leftovers give the checks their force: the missing probability at step 2 must
        // return to 100 from 3, and a dropped section's length to 16 from 7.
        for (int s = 0; s < 4; ++s)
        {
            p().seqLength[s] = 7;
            p().seqLevel[s][0][0] = 0.9f;
            p().seqProb[s][0][2] = 3;
        }
        // Lets the four-field header case show that the mute mask is reset to 0 even when the text
        // carries no usable mask.
        p().seqMuteMask = 9;
        p().seqPatternFromString (juce::String::fromUTF8 (c.text.c_str(), (int) c.text.size()));
        c.check (p());

        // Whatever was read lies in range.
        EXPECT_TRUE (juce::isPositiveAndBelow (p().seqSlot.load(), 4));
        EXPECT_TRUE (p().seqChainLength.load() >= 0 && p().seqChainLength.load() <= 8);
        // Looks at entries within the chain length; those beyond it may keep old values, as
        // clearSeqAll also leaves them.
        for (int i = 0; i < p().seqChainLength.load(); ++i)
            EXPECT_TRUE (juce::isPositiveAndBelow (p().seqChain[i].load(), 4));
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE (p().seqLength[s].load() >= 1 && p().seqLength[s].load() <= 32);
    }
}

TEST_F (SeqPatternTextTest, IntegersSaturateAndNumbersStopAtTheirEnd)
{
    using SeqPatternText::parseInt;
    using SeqPatternText::parseNumber;
    EXPECT_EQ (parseInt ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (parseInt ("-99999999999999999999"), std::numeric_limits<int>::min());
    // The exact limits must come through as themselves, next to the saturating values above.
    EXPECT_EQ (parseInt ("2147483647"), std::numeric_limits<int>::max());
    EXPECT_EQ (parseInt ("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ (parseInt (" \t+12x"), 12);
    EXPECT_EQ (parseInt ("1.9"), 1);
    EXPECT_EQ (parseInt ("x3"), 0);
    EXPECT_EQ (parseInt (""), 0);

    EXPECT_DOUBLE_EQ (parseNumber (" -0.2e1,"), -2.0);
    // An "e" with no digits after it is not part of the number, so the 1 before it still counts.
    EXPECT_DOUBLE_EQ (parseNumber ("1e"), 1.0);
    EXPECT_DOUBLE_EQ (parseNumber (".5"), 0.5);
    EXPECT_DOUBLE_EQ (parseNumber ("3."), 3.0);
    EXPECT_DOUBLE_EQ (parseNumber ("e5"), 0.0);
    EXPECT_DOUBLE_EQ (parseNumber ("inf"), 0.0);
    EXPECT_DOUBLE_EQ (parseNumber ("1e999"), 0.0);
    EXPECT_DOUBLE_EQ (parseNumber ("-"), 0.0);
}

TEST_F (SeqPatternTextTest, EachChangedPersistIsOneUndoStep)
{
    auto& undo = p().undoManager;
    // Drops anything recorded during construction, so that canUndo can be expected to turn false
    // after exactly two undos.
    undo.clearUndoHistory();

    p().seqLevel[0][2][4] = 0.5f;
    // The undo manager groups changes until a new transaction begins; without these calls both
    // edits would be undone together.
    undo.beginNewTransaction();
    p().persistSeqState();
    undo.beginNewTransaction();
    p().persistSeqState();   // unchanged text: nothing recorded

    p().seqLevel[0][2][5] = 0.75f;
    undo.beginNewTransaction();
    p().persistSeqState();

    ASSERT_TRUE (undo.undo());
    // One undo takes back step 5 alone. The unchanged persist in between left no step of its own.
    EXPECT_FLOAT_EQ (p().seqLevel[0][2][4].load(), 0.5f);
    EXPECT_EQ (p().seqLevel[0][2][5].load(), 0.0f);

    // Undoing the first persist removes the property: the store reads back cleared.
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (p().seqLevel[0][2][4].load(), 0.0f);

    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (p().seqLevel[0][2][5].load(), 0.75f);
}

TEST_F (SeqPatternTextTest, PropertySetWithoutUndoIsReadIntoTheStore)
{
    // What the pattern-file loader does.
    p().apvts.state.setProperty ("seqPattern", "v3#2,0,,0,0#16;0.4;0;0;0", nullptr);
    // No load call is needed: the store already follows the property by the time setProperty
    // returns.
    EXPECT_EQ (p().seqSlot.load(), 2);
    EXPECT_FLOAT_EQ (p().seqLevel[0][0][0].load(), 0.4f);

    // Other properties, and a "seqPattern" on a child tree, leave the store alone.
    p().apvts.state.setProperty ("nightTheme", true, nullptr);
    auto child = p().apvts.state.getChild (0);
    // Without a real child the next call would change nothing, and the check after it would prove
    // nothing.
    ASSERT_TRUE (child.isValid());
    // A ValueTree listener also hears property changes in child trees, so the property name alone
    // is not enough to trigger a read.
    child.setProperty ("seqPattern", "", nullptr);
    EXPECT_FLOAT_EQ (p().seqLevel[0][0][0].load(), 0.4f);
}

TEST_F (SeqPatternTextTest, ClearPatternEmptiesOnlyTheEditSlot)
{
    for (int s = 0; s < 4; ++s)
    {
        p().seqLevel[s][3][3] = 0.5f;
        p().seqProb[s][3][3] = 40;
        p().seqNote[s][3] = 4.0f;
        p().seqLength[s] = 12;
    }
    p().seqSlot = 2;
    p().seqChainOn = 1;
    p().seqChainLength = 2;
    p().seqChain[0] = 3;
    // Lies beyond the chain length of 2, to show later that clearing does not touch unused entries
    // either.
    p().seqChain[5] = 2;
    p().seqMuteMask = 6;

    p().clearSeqPattern();
    EXPECT_EQ (p().seqLevel[2][3][3].load(), 0.0f);
    EXPECT_EQ (p().seqProb[2][3][3].load(), 100);
    EXPECT_EQ (p().seqNote[2][3].load(), 0.0f);
    // Clearing the edit slot keeps its length; clearSeqAll at the end does put it back to 16.
    EXPECT_EQ (p().seqLength[2].load(), 12);
    EXPECT_FLOAT_EQ (p().seqLevel[1][3][3].load(), 0.5f);
    EXPECT_EQ (p().seqChainLength.load(), 2);
    EXPECT_EQ (p().seqMuteMask.load(), 6);
    // The test never persists by itself, so the property comes from clearSeqPattern.
    EXPECT_TRUE (p().apvts.state.hasProperty ("seqPattern"));

    // Clearing everything leaves the chain entries themselves as they were.
    p().clearSeqAll();
    EXPECT_EQ (p().seqChainLength.load(), 0);
    EXPECT_EQ (p().seqChain[0].load(), 3);
    EXPECT_EQ (p().seqChain[5].load(), 2);
    EXPECT_EQ (p().seqLength[2].load(), 16);
}

TEST_F (SeqPatternTextTest, ReloadNeverShowsAClearedStore)
{
    // Two patterns that both hold a kick on step 0 and a length of 8: while they replace each
    // other, a reader must never see the kick gone or the length back at 16.
    p().seqLevel[0][0][0] = 1.0f;
    p().seqLength[0] = 8;
    const auto a = p().seqPatternToString();
    // The second pattern differs in one other level, so each reload changes something while both
    // watched values stay the same.
    p().seqLevel[0][2][2] = 1.0f;
    const auto b = p().seqPatternToString();

    std::atomic<bool> done { false };
    std::atomic<int> seenEmpty { 0 };
    std::thread reader ([&]
    {
        // Polls from a second thread, as clearing first and filling afterwards would leave a short
        // gap. A reload has to replace each value directly with its new one. Sightings are counted
        // here and checked after the join.
        while (! done.load())
            if (p().seqLevel[0][0][0].load() < 1.0f || p().seqLength[0].load() != 8)
                seenEmpty.fetch_add (1);
    });
    for (int i = 0; i < 300; ++i)
        p().seqPatternFromString (i % 2 == 0 ? a : b);
    // Must come before the join, or the reader would loop forever. The join then ends the thread
    // before the locals it captured by reference go away.
    done = true;
    reader.join();
    EXPECT_EQ (seenEmpty.load(), 0);
}
