// Pattern files: what SAVE PTN writes, that it reads back identically, the legacy type, and the
// files LOAD PTN refuses in one sentence without changing anything.

#include "tests/ui/pages/SeqPanelRig.h"

#include "params/Params.h"
#include "ui/pages/PatternFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct SeqParameters
{
    float swing, tempo, root, scale, on;
};

// A pattern file's text with the given members after "type" (JSON members, comma-joined).
juce::String patternText (const juce::String& type, const juce::String& members)
{
    return "{ \"type\": \"" + type + "\"" + (members.isEmpty() ? "" : ", " + members) + " }";
}
} // namespace

class PatternFiles : public SeqPanelRig
{
protected:
    SeqParameters parameters()
    {
        auto& q = p().params;
        return { q.read (Param::seqSwing), q.read (Param::seqBpm), q.read (Param::seqRoot), q.read (Param::seqScale), q.read (Param::seqOn) };
    }

    void setParameters (float swing, float tempo, float rootNote, float scale)
    {
        for (auto [id, value] : { std::pair { "seq_swing", swing }, { "seq_bpm", tempo }, { "seq_root", rootNote },
                                  { "seq_scale", scale } })
            ASSERT_TRUE (Params::setPlainValue (p().apvts, id, value));
    }

    // Something in every part of the store.
    void fillStore()
    {
        for (int s = 0; s < 4; ++s)
        {
            p().seqLength[s] = 8 + 8 * s;
            for (int lane = 0; lane < 8; ++lane)
            {
                p().seqLevel[s][lane][(lane * 3 + s) % 32] = 0.1f * (float) (lane + 1);
                p().seqRatchet[s][lane][lane] = 1 + (lane + s) % 4;
                p().seqProb[s][lane][31 - lane] = 25 * (1 + (s + lane) % 4);
            }
            p().seqNote[s][s + 1] = 7.5f + (float) s;
            p().seqTie[s][2 * s] = 1;
        }
        p().seqSlot = 2;
        p().seqChainOn = 1;
        p().seqChainLength = 5;
        for (int i = 0; i < 5; ++i)
            p().seqChain[i] = (i * 3) % 4;
        p().seqMuteMask = 0x21;
        p().seqSoloMask = 0x80;
        p().persistSeqState();
        setParameters (0.23f, 133.0f, 41.0f, 4.0f);
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto file = home.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // A refused load: one sentence, and neither store, property, parameters nor undo history moved.
    void expectRefused (const juce::File& file, const juce::String& sentence)
    {
        const auto store = p().seqPatternToString();
        const auto property = p().apvts.state.getProperty ("seqPattern").toString();
        const auto before = parameters();
        const bool couldUndo = p().undoManager.canUndo();

        EXPECT_FALSE (page().loadPatternFrom (file)) << file.getFileName();
        EXPECT_EQ (page().statusText(), sentence) << file.getFileName();
        EXPECT_TRUE (page().statusText().endsWith (".") && ! page().statusText().containsChar ('\n'));
        EXPECT_EQ (p().seqPatternToString(), store) << file.getFileName();
        EXPECT_EQ (p().apvts.state.getProperty ("seqPattern").toString(), property);
        const auto after = parameters();
        EXPECT_EQ (after.swing, before.swing);
        EXPECT_EQ (after.tempo, before.tempo);
        EXPECT_EQ (after.root, before.root);
        EXPECT_EQ (after.scale, before.scale);
        EXPECT_EQ (after.on, before.on);
        EXPECT_EQ (p().undoManager.canUndo(), couldUndo);
    }
};

TEST_F (PatternFiles, ASavedPatternReloadsIdenticallyAndSwitchesTheSequencerOn)
{
    fillStore();
    const auto saved = p().seqPatternToString();
    const auto file = home.getChildFile ("groove.vlqbeat");
    ASSERT_TRUE (page().savePatternTo (file));
    EXPECT_EQ (page().statusText(), "Saved groove.vlqbeat");

    // The file: one JSON object, its members in order, the store as pattern text.
    const auto text = file.loadFileAsString();
    const auto json = juce::JSON::parse (text);
    ASSERT_NE (json.getDynamicObject(), nullptr);
    juce::StringArray keys;
    for (const auto& member : json.getDynamicObject()->getProperties())
        keys.add (member.name.toString());
    EXPECT_EQ (keys, juce::StringArray ({ "type", "version", "cells", "swing", "tempo", "root", "scale" }));
    EXPECT_EQ (json["type"].toString(), "velquorin-pattern");
    EXPECT_EQ ((int) json["version"], 1);
    EXPECT_EQ (json["cells"].toString(), saved);
    EXPECT_NEAR ((double) json["tempo"], 133.0, 1.0e-9);
    EXPECT_TRUE (text.containsChar ('\n')) << "not the multi-line layout";

    // Everything else first, then the file brings it all back.
    p().clearSeqAll();
    p().persistSeqState();
    setParameters (0.0f, 90.0f, 60.0f, 0.0f);
    ASSERT_TRUE (Params::setPlainValue (p().apvts, "seq_on", 0.0f));

    ASSERT_TRUE (page().loadPatternFrom (file)) << page().statusText();
    EXPECT_EQ (page().statusText(), "Loaded groove.vlqbeat");
    EXPECT_EQ (p().seqPatternToString(), saved);
    EXPECT_EQ (p().apvts.state.getProperty ("seqPattern").toString(), saved);
    const auto loaded = parameters();
    EXPECT_NEAR (loaded.swing, 0.23f, 1.0e-6f);
    EXPECT_EQ (loaded.tempo, 133.0f);
    EXPECT_EQ (loaded.root, 41.0f);
    EXPECT_EQ (loaded.scale, 4.0f);
    EXPECT_EQ (loaded.on, 1.0f);

    // The controls follow the loaded store.
    EXPECT_TRUE (part<juce::Button> ("seq-slot-c").getToggleState());
    EXPECT_EQ (part<juce::ComboBox> ("seq-steps").getSelectedId(), 24);
    EXPECT_EQ (part<juce::Label> ("seq-chain-label").getText(), "A D C B A");
}

TEST_F (PatternFiles, ANameTypedWithoutTheExtensionIsSavedWithIt)
{
    // LOAD PTN lists only *.vlqbeat and *.brvbeat.
    page().savePatternChosen (home.getChildFile ("groove"));
    EXPECT_EQ (page().statusText(), "Saved groove.vlqbeat");
    EXPECT_FALSE (home.getChildFile ("groove").exists());
    EXPECT_TRUE (page().loadPatternFrom (home.getChildFile ("groove.vlqbeat"))) << page().statusText();
}

TEST_F (PatternFiles, LoadingIsNoUndoStepButTheEditAfterItIs)
{
    p().seqLevel[0][2][4] = 0.5f;
    const auto file = home.getChildFile ("one.vlqbeat");
    ASSERT_TRUE (page().savePatternTo (file));
    p().clearSeqAll();
    p().undoManager.clearUndoHistory();

    ASSERT_TRUE (page().loadPatternFrom (file));
    EXPECT_FLOAT_EQ (level (0, 2, 4), 0.5f);

    p().undoManager.beginNewTransaction();
    clickCell (0, 0);
    EXPECT_FLOAT_EQ (level (0, 0, 0), 0.85f);
    ASSERT_TRUE (p().undoManager.undo());
    EXPECT_EQ (level (0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ (level (0, 2, 4), 0.5f) << "undoing the edit undid the load";
}

TEST_F (PatternFiles, TheLegacyTypeLoadsAndMissingNumbersTakeTheBottomOfTheirRanges)
{
    setParameters (0.3f, 140.0f, 50.0f, 3.0f);
    const auto cells = juce::String ("0.5");   // the oldest form: slot A's KICK step 0
    ASSERT_TRUE (page().loadPatternFrom (write ("old.brvbeat", patternText ("brevarost-pattern", "\"cells\": \"" + cells + "\""))))
        << page().statusText();
    EXPECT_FLOAT_EQ (level (0, 0, 0), 0.5f);
    const auto loaded = parameters();
    EXPECT_EQ (loaded.swing, 0.0f);
    EXPECT_EQ (loaded.tempo, 60.0f);
    EXPECT_EQ (loaded.root, 24.0f);
    EXPECT_EQ (loaded.scale, 0.0f);

    // Members it does not know are ignored; a file without cells empties the store.
    ASSERT_TRUE (page().loadPatternFrom (write ("bare.vlqbeat", patternText ("velquorin-pattern", "\"tempo\": 100, \"colour\": [1, 2]"))));
    EXPECT_EQ (level (0, 0, 0), 0.0f);
    EXPECT_EQ (parameters().tempo, 100.0f);
}

TEST_F (PatternFiles, NumbersOutsideTheirRangesAreClampedIntoThem)
{
    struct Case
    {
        const char* members;
        SeqParameters expected;   // swing, tempo, root, scale; ON is switched on
    };
    const Case cases[] = {
        { "\"swing\": -0.1, \"tempo\": 400, \"root\": 100, \"scale\": 7", { 0.0f, 180.0f, 72.0f, 6.0f, 1.0f } },
        { "\"swing\": 0.9, \"tempo\": 59.5, \"root\": 3, \"scale\": -2", { 0.5f, 60.0f, 24.0f, 0.0f, 1.0f } },
        // Beyond what a float holds: clamped before it is narrowed.
        { "\"swing\": 1e300, \"tempo\": -1e300, \"root\": 1e300, \"scale\": 1e300", { 0.5f, 60.0f, 72.0f, 6.0f, 1.0f } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.members);
        setParameters (0.2f, 120.0f, 40.0f, 2.0f);
        const auto name = "wide" + juce::String (n++) + ".vlqbeat";
        ASSERT_TRUE (page().loadPatternFrom (write (name, patternText ("velquorin-pattern", "\"cells\": \"0.5\", " + juce::String (c.members)))));
        EXPECT_EQ (page().statusText(), "Loaded " + name);
        EXPECT_FLOAT_EQ (level (0, 0, 0), 0.5f);
        const auto loaded = parameters();
        EXPECT_EQ (loaded.swing, c.expected.swing);
        EXPECT_EQ (loaded.tempo, c.expected.tempo);
        EXPECT_EQ (loaded.root, c.expected.root);
        EXPECT_EQ (loaded.scale, c.expected.scale);
        EXPECT_EQ (loaded.on, 1.0f);
    }
}

TEST_F (PatternFiles, FilesThatAreNotPatternsAreRefusedInOneSentence)
{
    fillStore();
    p().undoManager.clearUndoHistory();

    const juce::String notAPattern = "This file is not a pattern.";
    const std::pair<juce::String, juce::String> texts[] = {
        { "not json {", notAPattern },
        { "[1, 2, 3]", notAPattern },
        { "\"velquorin-pattern\"", notAPattern },
        { patternText ("Velquorin-pattern", "\"tempo\": 120"), notAPattern },
        { patternText ("velquorin-session", "\"tempo\": 120"), notAPattern },
        { "{ \"type\": 1 }", notAPattern },
        { patternText ("velquorin-pattern", "\"cells\": 12"), "This pattern's cells are not pattern text." },
        { patternText ("velquorin-pattern", "\"tempo\": 1e999"), notAPattern },   // beyond a double: not JSON read
        { patternText ("velquorin-pattern", "\"tempo\": \"1e999\""), "This pattern's tempo is not a number." },
        { patternText ("velquorin-pattern", "\"tempo\": \"fast\""), "This pattern's tempo is not a number." },
        { patternText ("velquorin-pattern", "\"scale\": true"), "This pattern's scale is not a number." },
        // Nesting deep enough to overflow a recursive parser's stack, after a quote that a scan
        // for double-quoted strings would take for the start of one.
        { patternText ("velquorin-pattern", "\"x\": ['\"', " + juce::String::repeatedString ("[", 100000)), notAPattern },
    };
    int n = 0;
    for (const auto& [text, sentence] : texts)
        expectRefused (write ("case" + juce::String (n++) + ".vlqbeat", text), sentence);
}

TEST_F (PatternFiles, OnlyRegularFilesWithinTheCapAreRead)
{
    fillStore();
    p().undoManager.clearUndoHistory();

    const auto folder = home.getChildFile ("folder.vlqbeat");
    ASSERT_TRUE (folder.createDirectory());
    expectRefused (folder, "Only a regular file can be loaded as a pattern.");

    // A FIFO would block the read until a writer appears.
    const auto fifo = home.getChildFile ("fifo.vlqbeat");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    expectRefused (fifo, "Only a regular file can be loaded as a pattern.");

    expectRefused (home.getChildFile ("absent.vlqbeat"), "The pattern file was not found.");

    // One byte over 16 MiB, as a sparse file; exactly 16 MiB is read (and is no pattern).
    const auto big = write ("big.vlqbeat", "not a pattern");
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), PatternFile::maxBytes + 1), 0);
    expectRefused (big, "This file is too large to be a pattern.");
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), PatternFile::maxBytes), 0);
    expectRefused (big, "This file is not a pattern.");
}

TEST_F (PatternFiles, ASaveReplacesTheFileWholeOrSaysItCouldNot)
{
    const auto file = write ("keep.vlqbeat", juce::String::repeatedString ("old ", 5000));
    p().seqLevel[1][3][3] = 0.4f;
    ASSERT_TRUE (page().savePatternTo (file));
    EXPECT_FALSE (file.loadFileAsString().contains ("old")) << "something of the old file remains";
    EXPECT_TRUE (home.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "a temporary file was left beside it";

    // Nowhere to write (a file where its folder should be, or a folder in its place): nothing is
    // written, the sentence says so and no success is claimed.
    const auto blocker = write ("not-a-folder", "x");
    EXPECT_FALSE (page().savePatternTo (blocker.getChildFile ("groove.vlqbeat")));
    EXPECT_EQ (page().statusText(), "Could not save the pattern.");
    const auto folder = home.getChildFile ("folder.vlqbeat");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (page().savePatternTo (folder));
    EXPECT_TRUE (folder.isDirectory()) << "the save replaced a folder";

    // The sentence stays until something replaces it: the page's timer never erases it.
    pumpMessagesUntil ([this] { page().advance(); return page().statusText().isEmpty(); }, 4500);
    EXPECT_EQ (page().statusText(), "Could not save the pattern.");
}

TEST_F (PatternFiles, TheFolderIsPatternsInTheProductFolder)
{
    const auto folder = PatternFile::folder();
    EXPECT_EQ (folder, documents().getChildFile ("Velquorin").getChildFile ("Patterns"));
    EXPECT_TRUE (folder.isDirectory());
}
