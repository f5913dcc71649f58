// Patch files: what SAVE PATCH writes (the processor's saved state, replacing a file whole) and
// what LOAD PATCH takes back, and the files it refuses in one sentence without changing anything.

#include "tests/ui/editor/EditorFixture.h"

#include <sys/stat.h>

namespace
{
// Takes the state through getStateInformation, the call a host uses to save, so a test can compare
// it with a file on disk or with an earlier snapshot. MemoryBlock compares size and content, so
// two snapshots are equal only when every byte is.
juce::MemoryBlock stateOf (MorvanelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The last character is dropped before the search, and a stop inside a file name does not count
// because no space follows it: "gone.velquorin was not found." passes, while "Not found. Try
// again." fails. Empty text fails too, so a cleared status line is not taken for a message.
bool isOneSentence (const juce::String& text)
{
    return text.isNotEmpty() && text.endsWithChar ('.') && ! text.dropLastCharacters (1).contains (". ");
}
} // namespace

class EditorPatchFiles : public EditorTest
{
protected:
    juce::String status() { return editor->astroPanel.statusLabel.getText(); }
    // Spells the path out independently of MorvanelEditor::patchFolder(), so comparing the two is
    // a real check. getChildFile only builds a path and creates nothing on disk, which is why the
    // tests call patchFolder() before they put files here.
    juce::File patches() const { return documents().getChildFile ("Velquorin").getChildFile ("Patches"); }
};

TEST_F (EditorPatchFiles, APatchSavedAndLoadedBringsTheStateBack)
{
    auto& e = build();
    // This call has to come before the directory check: patchFolder() makes the folder, patches()
    // does not.
    EXPECT_EQ (MorvanelEditor::patchFolder(), patches());
    EXPECT_TRUE (patches().isDirectory()) << "made when a dialog is about to open";

    setParam ("filt_cutoff", 2500.0f);
    setParam ("engine_mode", 1.0f);
    // Both extensions take the same path. The second pass sets no values first, because the load
    // at the end of the first has brought 2500 and 1 back.
    for (const char* name : { "patch.velquorin", "old.brevarost" })
    {
        const auto file = patches().getChildFile (name);
        ASSERT_TRUE (e.savePatchTo (file)) << name;
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        // "VC2!" is the marker that JUCE's copyXmlToBinary puts at the start of its blocks. The
        // length 4 is passed because the file's bytes are not a terminated string.
        EXPECT_EQ (juce::String (static_cast<const char*> (written.getData()), 4), "VC2!");
        EXPECT_EQ (written, stateOf (*processor)) << "exactly the saved state";

        // Moves both parameters away from the saved values; otherwise the checks below would pass
        // even if the load did nothing.
        setParam ("filt_cutoff", 300.0f);
        setParam ("engine_mode", 0.0f);
        ASSERT_TRUE (e.loadPatchFrom (file)) << name;
        EXPECT_NEAR (param ("filt_cutoff"), 2500.0f, 0.5f);
        EXPECT_EQ (param ("engine_mode"), 1.0f);
    }
}

TEST_F (EditorPatchFiles, ANameTypedWithoutTheExtensionIsSavedWithIt)
{
    // LOAD PATCH lists only *.velquorin and *.brevarost: "mine" alone could never be loaded.
    auto& e = build();
    setParam ("filt_cutoff", 2500.0f);
    e.savePatchChosen (MorvanelEditor::patchFolder().getChildFile ("mine"));
    const auto written = patches().getChildFile ("mine.velquorin");
    EXPECT_FALSE (patches().getChildFile ("mine").exists());
    ASSERT_TRUE (written.existsAsFile());
    // Searching with the editor's own filter ties the written name to what the filter accepts.
    // Exactly one match also rules out a second file left beside it.
    EXPECT_EQ (patches().findChildFiles (juce::File::findFiles, false, MorvanelEditor::patchFileFilter).size(), 1);

    setParam ("filt_cutoff", 300.0f);
    ASSERT_TRUE (e.loadPatchFrom (written));
    EXPECT_NEAR (param ("filt_cutoff"), 2500.0f, 0.5f);
}

TEST_F (EditorPatchFiles, SavingReplacesTheWholeFileOrSaysWhyItCouldNot)
{
    auto& e = build();
    MorvanelEditor::patchFolder();
    const auto file = patches().getChildFile ("patch.velquorin");
    // Ten characters times 100,000 make a million bytes. A save that wrote over the start without
    // cutting off the rest would leave the file longer than the state, and the size check below
    // would fail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old patch ", 100000)));
    ASSERT_TRUE (e.savePatchTo (file));
    EXPECT_EQ (file.getSize(), (juce::int64) stateOf (*processor).getSize());

    // A folder in the way, and a path whose parent is a file: nothing is written, one sentence.
    const auto folder = patches().getChildFile ("folder.velquorin");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (e.savePatchTo (folder));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (status(), "Could not save the patch as folder.velquorin.");

    // Clears the sentence left by the folder case, so the one checked next must come from this
    // save.
    e.showSkyStatus ({});
    EXPECT_FALSE (e.savePatchTo (file.getChildFile ("inside.velquorin")));
    EXPECT_TRUE (isOneSentence (status())) << status();
    EXPECT_EQ (file.getSize(), (juce::int64) stateOf (*processor).getSize()) << "the old file stays whole";
}

TEST_F (EditorPatchFiles, WhatIsNotAPatchIsRefusedInOneSentenceAndChangesNothing)
{
    auto& e = build();
    MorvanelEditor::patchFolder();
    setParam ("filt_cutoff", 2500.0f);

    const auto big = patches().getChildFile ("big.velquorin");
    {
        // 20 MiB, as a sparse file.
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // 20 << 20 is 20,971,520. Seeking there and writing one byte gives a file one byte longer
        // than that, without writing out the gap.
        ASSERT_TRUE (out.setPosition (20 << 20));
        // The stream buffers its output; leaving this block destroys it, so the byte is in the
        // file before any load is tried.
        out.writeByte (0);
    }
    const auto text = patches().getChildFile ("notes.velquorin");
    ASSERT_TRUE (text.replaceWithText ("a shopping list, not a patch"));
    const auto empty = patches().getChildFile ("empty.velquorin");
    ASSERT_TRUE (empty.create());
    const auto folder = patches().getChildFile ("folder.velquorin");
    ASSERT_TRUE (folder.createDirectory());
    const auto fifo = patches().getChildFile ("fifo.velquorin");
    // Opening a FIFO for reading normally blocks until a writer appears, so the loader has to
    // refuse it by its kind before opening it, or the test would hang. Mode 0600 lets the owner
    // read it, so permissions are not the reason for the refusal.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Another program's saved state: readable, but not this instrument's.
    const auto foreign = patches().getChildFile ("foreign.velquorin");
    {
        juce::MemoryBlock block;
        // Uses JUCE's usual binary wrapping for XML, so the block can be decoded and only its root
        // tag, "OtherSynth", gives it away.
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherSynth"), block);
        ASSERT_TRUE (foreign.replaceWithData (block.getData(), block.getSize()));
    }

    struct Case { juce::File file; juce::String sentence; };
    const Case cases[] {
        { big, "big.velquorin is too large to be a patch." },
        { text, "notes.velquorin is not a Velquorin patch." },
        { empty, "empty.velquorin is not a Velquorin patch." },
        { foreign, "foreign.velquorin is not a Velquorin patch." },
        { folder, "Only a regular file can be loaded as a patch." },
        { fifo, "Only a regular file can be loaded as a patch." },
        { patches().getChildFile ("gone.velquorin"), "gone.velquorin was not found." },
    };
    // Taken once, after the cutoff is set, and compared after each case, so a change made by any
    // refused file shows up.
    const auto before = stateOf (*processor);
    for (const auto& c : cases)
    {
        // The folder and the FIFO expect the same sentence; without clearing, the second could
        // pass on the message left by the first.
        e.showSkyStatus ({});
        EXPECT_FALSE (e.loadPatchFrom (c.file)) << c.file.getFileName();
        EXPECT_EQ (status(), c.sentence);
        EXPECT_TRUE (isOneSentence (status()));
        EXPECT_EQ (stateOf (*processor), before) << c.file.getFileName();
    }
    EXPECT_NEAR (param ("filt_cutoff"), 2500.0f, 0.5f);
}
