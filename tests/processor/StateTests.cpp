/*
 * Saves a processor's state to a block, changes the block as XML, text or raw bytes, restores it
 * and compares the parameters, masks, pattern, texture and sky that result. The helpers come in
 * two kinds: those that go through JUCE's own XML conversion and those that build the bytes by
 * hand for input that JUCE would not write. The set of allowed network services is one global mask
 * shared by the processors, so the fixture clears it around each test. The first restore in the
 * turn that constructs a processor counts as the app's own and may set that mask, while later ones
 * can just narrow it. Tests of file behaviour therefore start from runningProcessor, which lets
 * that turn pass.
 */
#include "tests/common/CapturedLog.h"
#include "tests/common/ParameterSetter.h"
#include "tests/common/TestEnvironment.h"

#include "common/OutsideText.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Reads the value in the parameter's own units, such as Hz for the cut-off, where getValue on the
// parameter gives 0 to 1.
float plainValue (MorvanelProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

juce::MemoryBlock save (MorvanelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A saved block with its XML changed by `edit`.
juce::MemoryBlock editedBlock (MorvanelProcessor& p, const std::function<void (juce::XmlElement&)>& edit)
{
    // The block is rebuilt by JUCE after the edit, so its magic and length fit the new text. The
    // parsed XML is used without a null check, so the save must be readable.
    const auto block = save (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    edit (*xml);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

// A saved block's XML text, and a block of any text in the same form (the length leaves out the
// closing zero byte).
std::string xmlTextOf (const juce::MemoryBlock& block)
{
    // Bytes 0 to 3 are the magic, 4 to 7 the little-endian text length, and the text starts at
    // byte 8.
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    return std::string (static_cast<const char*> (block.getData()) + 8, length);
}

juce::MemoryBlock blockOf (const std::string& xml)
{
    // A text of 100 characters gives 109 bytes: 4 of magic, 4 of length, the text and the zero
    // that std::string keeps after its last character. The text is not parsed here, so it may be
    // malformed or larger than a state may be.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) xml.size());
    out.write (xml.data(), xml.size() + 1);
    return out.getMemoryBlock();
}

// The saved XML with `extra` put in the root, before its children or its end.
juce::MemoryBlock withInRoot (const juce::MemoryBlock& saved, const std::string& extra, bool attributes)
{
    auto xml = xmlTextOf (saved);
    // "<Morvanel " is 10 characters long, so attributes go right after the space, ahead of the
    // first existing one, and `extra` must end in a space of its own. Elements go before the last
    // closing tag, after the parameters.
    const auto at = attributes ? xml.find ("<Morvanel ") + 10 : xml.rfind ("</Morvanel>");
    return blockOf (xml.insert (at, extra));
}

std::string repeated (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

juce::File writeTone (const juce::File& file, int length)
{
    // A stereo sine of amplitude 0.3 that advances 0.05 radians per sample, about 351 Hz at 44.1
    // kHz.
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i));
    juce::WavAudioFormat wav;
    // JUCE's file stream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // or the stream would be deleted twice. If no writer was made, the unique_ptr still frees
        // it. The writer is destroyed on return, which completes the WAV header before the caller
        // opens the file.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }
    return file;
}
} // namespace

// Every test runs with the network switched off; the tests that switch it on point every service
// at a closed loopback port and run no curl.
class SavedState : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The mask is cleared before a test builds its processor, so nothing that an earlier test
        // allowed is still on.
        netAllowedMask = 0;
        for (int bit = 0; bit < 8; ++bit)
            NetFetch::setServiceBase (bit, "http://127.0.0.1:9");
        NetFetch::setCurlPath ("/bin/false");
    }

    void TearDown() override
    {
        // The mask goes to 0 before the real service addresses return, so there is no moment in
        // which a service is both allowed and reachable.
        netAllowedMask = 0;
        NetFetch::resetServiceBases();
        TempHomeTest::TearDown();
    }

    // A processor with LIVE off (a restore then asks for no sample) whose start-up turn has
    // passed: its restores count as files.
    static std::unique_ptr<MorvanelProcessor> runningProcessor()
    {
        // LIVE goes off before the messages are pumped, so the start-up turn already runs without
        // it. Pumping ends that turn; without it the next setStateInformation would count as the
        // app's own restore and replace the network mask.
        auto p = std::make_unique<MorvanelProcessor>();
        setParameter (*p, "astro_live", 0.0f);
        EXPECT_TRUE (pumpPostedMessages());
        return p;
    }
};

TEST_F (SavedState, BlockIsMagicLengthOneLineOfXmlAndAZero)
{
    MorvanelProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();
    // Eight bytes of header and the closing zero make 9, so a block with any text in it is larger
    // than that.
    ASSERT_GT (size, 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ ((size_t) length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), (size_t) length);
    // The XML declaration is followed by a space where a line break could stand, which keeps the
    // text on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Morvanel "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // A fresh processor's save still carries the pattern and the place.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    for (auto* property : { "seqPattern", "latitude", "longitude", "locationName" })
        EXPECT_TRUE (xml->hasAttribute (property)) << property;
    EXPECT_EQ (xml->getStringAttribute ("locationName"), "Greenwich");
    // The tree holds one child element per parameter and no others.
    EXPECT_EQ (xml->getNumChildElements(), p.getParameters().size());
}

TEST_F (SavedState, RoundTripRestoresParametersMasksTextureAndSky)
{
    MorvanelProcessor source;
    // The texture lies in the test's temporary home and must stay there until the restore, which
    // is checked for its name and its 4410 samples.
    const auto texture = writeTone (home.getChildFile ("Field Recording.wav"), 4410);

    // Every parameter at a value of its own away from its default.
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.23f : 0.71f);
    // The loop above also moved LIVE, so it is switched off after it. Left on, a restore would ask
    // for a fresh sample and leave the saved moment.
    setParameter (source, "astro_live", 0.0f);
    // 0x155 sets bits 0, 2, 4, 6 and 8, every second one of the ten destinations, so a shifted or
    // inverted mask would show. The feed mask 7 is likewise a part of its five groups.
    source.setSkyLockMask (0x155);
    source.setSkyFeedMask (7);
    ASSERT_TRUE (source.loadAuxTexture (texture));
    source.apvts.state.setProperty ("nightTheme", false, nullptr);
    source.astroEngine.bodyOffsetDeg[4].store (12.5);
    // The offset is a bare atomic store, so the geometry is computed again to take it in.
    source.astroEngine.rerenderGeometry();
    source.astroEngine.setLocation (-33.8688, 151.2093, "Sydney", false);
    const std::int64_t moment = 1199145600000;   // 2008-01-01 00:00 UTC
    source.astroEngine.setSkyTime (moment);
    const auto block = save (source);

    MorvanelProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    const auto& sourceParams = source.getParameters();
    const auto& restoredParams = restored.getParameters();
    ASSERT_EQ (sourceParams.size(), restoredParams.size());
    for (int i = 0; i < sourceParams.size(); ++i)
    {
        // The tree carries plain values: what a parameter holds after snapping to its steps.
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (sourceParams[i]);
        // A parameter may hold a position between its steps, while the tree has the stepped value.
        // A two-step switch left at 0.71 is saved as 1, so the expected value makes the same trip
        // to plain units and back.
        const float saved = param->convertTo0to1 (param->convertFrom0to1 (param->getValue()));
        EXPECT_NEAR (restoredParams[i]->getValue(), saved, 1.0e-6) << param->getParameterID();
    }

    EXPECT_EQ (restored.skyLockMask.load(), 0x155);
    EXPECT_EQ (restored.skyFeedMask.load(), 7);
    EXPECT_EQ (restored.auxTextureName, "Field Recording");
    ASSERT_NE (restored.auxTexture.current.load(), nullptr);
    EXPECT_EQ (restored.auxTexture.current.load()->length(), 4410);
    // The theme is a property of the tree itself and no parameter, so the loop above does not
    // cover it.
    EXPECT_FALSE ((bool) restored.apvts.state["nightTheme"]);
    EXPECT_FALSE (restored.astroEngine.liveFollow.load());

    EXPECT_NEAR (restored.astroEngine.latitude.load(), -33.8688, 1.0e-9);
    EXPECT_NEAR (restored.astroEngine.longitude.load(), 151.2093, 1.0e-9);
    const auto sky = restored.astroEngine.getDisplayState();
    EXPECT_EQ (sky.skyTimeUtcMs, moment);
    // 12.5 has an exact binary form, so it must come back without any rounding; the coordinates
    // above are allowed 1e-9.
    EXPECT_EQ (sky.bodyOffsetDeg[4], 12.5);
    EXPECT_EQ (sky.locationName, "Sydney");
    EXPECT_FALSE (restored.astroEngine.atPresent.load());
    {
        // The status text is shared and is read under the engine's lock, in a scope of its own so
        // that the lock is released before the next check.
        const juce::ScopedLock lock (restored.astroEngine.displayLock);
        EXPECT_TRUE (restored.astroEngine.statusText.startsWith ("restored sky of ")) << restored.astroEngine.statusText;
    }
    // A restore must not be something the user can undo step by step.
    EXPECT_FALSE (restored.undoManager.canUndo());
}

TEST_F (SavedState, PatternTravelsWithTheState)
{
    MorvanelProcessor source;
    // These are direct stores with no persistSeqState after them, so the save itself has to
    // collect the current pattern.
    source.seqLevel[0][2][5].store (0.56f);
    source.seqNote[1][7].store (3.4f);
    source.seqLength[2].store (24);
    const auto block = save (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_TRUE (xml->getStringAttribute ("seqPattern").startsWith ("v3#"));

    MorvanelProcessor restored;
    // This step is on before the restore and off in the saved pattern. It must end at 0, which
    // shows that the pattern is replaced and not merged.
    restored.seqLevel[3][0][0].store (1.0f);
    restored.setStateInformation (block.getData(), (int) block.getSize());
    // The tolerances leave room for a level rounded to hundredths and a note rounded to tenths.
    EXPECT_NEAR (restored.seqLevel[0][2][5].load(), 0.56f, 0.005f);
    EXPECT_NEAR (restored.seqNote[1][7].load(), 3.4f, 0.05f);
    EXPECT_EQ (restored.seqLength[2].load(), 24);
    EXPECT_EQ (restored.seqLevel[3][0][0].load(), 0.0f);
}

TEST_F (SavedState, MasksAreReadAsSavedAndAFileNeverSwitchesTheNetworkOn)
{
    // States this version saves carry a format mark and their masks are read as they stand: 127
    // is every service but Updates, 15 every feed group but QUAKE. Unmarked states come from
    // versions with seven services and four groups, where 127 and 15 meant everything on.
    struct Case
    {
        const char* name;
        bool marked;
        MorvanelProcessor::StateOrigin origin;
        int current, storedNet, expectedNet;
        int storedFeed, expectedFeed;
    };
    using O = MorvanelProcessor::StateOrigin;
    // At start-up the stored mask replaces the current one: 0x81 over 3 gives 0x81, where ANDing
    // would give 1. From a file it is ANDed, and an unmarked 127 is widened to 255 first: with
    // 0xff in force the result is 0xff, not 127. The feed mask switches no network on, so it is
    // taken from a file without ANDing.
    const Case cases[] = {
        { "saved without Updates and QUAKE", true, O::ownStartUp, 0, 127, 127, 15, 15 },
        { "saved in full", true, O::ownStartUp, 3, 0x81, 0x81, 31, 31 },
        { "old 127 and 15 mean all", false, O::ownStartUp, 0, 127, 255, 15, 31 },
        { "old 126 and 7 stay", false, O::ownStartUp, 0, 126, 126, 7, 7 },
        { "file is ANDed", true, O::file, 0x0f, 0xff, 0x0f, 15, 15 },
        { "file without Updates", true, O::file, 0xff, 127, 127, 31, 31 },
        { "old file is ANDed", false, O::file, 0x0f, 0xff, 0x0f, 15, 31 },
        { "old file switches off", false, O::file, 0xff, 0x12, 0x12, 16, 16 },
        { "old file 127 with all off", false, O::file, 0, 127, 0, 31, 31 },
        { "old file 127 with all on", false, O::file, 0xff, 127, 0xff, 31, 31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        netAllowedMask = 0;
        MorvanelProcessor p;
        setParameter (p, "astro_live", 0.0f);
        const auto block = editedBlock (p, [&] (juce::XmlElement& xml)
        {
            // This assertion leaves just the lambda when it fails, not the test.
            ASSERT_TRUE (xml.hasAttribute ("stateFormat"));
            if (! c.marked)
                xml.removeAttribute ("stateFormat");
            xml.setAttribute ("netAllowMask", c.storedNet);
            xml.setAttribute ("skyFeedMask", c.storedFeed);
            // Without coordinates the restore has no place to set, so the rows differ in their
            // masks alone.
            xml.removeAttribute ("latitude");
            xml.removeAttribute ("longitude");
        });

        // The app reads the start-up mask from the same block before it builds a processor.
        if (c.origin == O::ownStartUp)
        {
            EXPECT_EQ (MorvanelProcessor::startUpNetAllowMask (block.getData(), (int) block.getSize()), c.expectedNet);
        }

        // Set after the processor is built and just before the restore, so this is the mask that a
        // file's mask is ANDed with.
        netAllowedMask = c.current;
        p.restoreState (block.getData(), (int) block.getSize(), c.origin);
        EXPECT_EQ (netAllowedMask.load(), c.expectedNet);
        EXPECT_EQ (p.skyFeedMask.load(), c.expectedFeed);

        // What is in force is what the next save brings back at the next start.
        const auto again = save (p);
        EXPECT_EQ (MorvanelProcessor::startUpNetAllowMask (again.getData(), (int) again.getSize()), c.expectedNet);
        netAllowedMask = 0;
        MorvanelProcessor next;
        next.setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (netAllowedMask.load(), c.expectedNet);
        EXPECT_EQ (next.skyFeedMask.load(), c.expectedFeed);
        netAllowedMask = 0;
    }
}

TEST_F (SavedState, OnlyTheFirstRestoreOfTheConstructionTurnIsTheAppsOwn)
{
    MorvanelProcessor source;
    const auto block = editedBlock (source, [] (juce::XmlElement& xml) { xml.setAttribute ("netAllowMask", 0x21); });

    {
        MorvanelProcessor startUp;
        startUp.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (netAllowedMask.load(), 0x21);
        // A second restore in the same turn is treated as a file: 0x21 AND 0x01 is 0x01. Had it
        // still counted as the app's own, the mask would return to 0x21.
        netAllowedMask = 0x01;
        startUp.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (netAllowedMask.load(), 0x01);
    }
    netAllowedMask = 0;
    {
        // Once the turn has passed, even the first restore is a file, and 0x21 AND 0 stays 0.
        const auto later = runningProcessor();
        later->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (netAllowedMask.load(), 0);
    }
}

TEST_F (SavedState, DamagedBlocksChangeNothing)
{
    const auto p = runningProcessor();
    setParameter (*p, "filt_cutoff", 2222.0f);
    p->setSkyLockMask (5);
    p->setSkyFeedMask (9);
    const auto good = save (*p);

    // Changes a copy of the good block. The header's length is left as it was unless the change
    // touches it, so a shortened block promises more text than it holds.
    const auto withBytes = [&good] (std::function<void (juce::MemoryBlock&)> change)
    {
        juce::MemoryBlock b (good);
        change (b);
        return b;
    };
    const auto otherTag = editedBlock (*p, [] (juce::XmlElement& xml) { xml.setTagName ("Brevarost"); });
    struct Case { const char* name; juce::MemoryBlock block; };
    // Cutting 12 bytes removes exactly the closing zero and the 11 characters of "</Morvanel>".
    // The caps are passed by one: 64 nested elements inside the root make 65 levels, and the added
    // children bring the parameters' own up to 4,097.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", withBytes ([] (auto& b) { b.setSize (8); }) },
        { "wrong magic", withBytes ([] (auto& b) { static_cast<char*> (b.getData())[0] = 'X'; }) },
        { "zero length", withBytes ([] (auto& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); }) },
        { "negative length", withBytes ([] (auto& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0xff, 4); }) },
        { "truncated in the middle", withBytes ([] (auto& b) { b.setSize (b.getSize() / 2); }) },
        { "truncated before the root closes", withBytes ([] (auto& b) { b.setSize (b.getSize() - 12); }) },
        { "not XML", withBytes ([] (auto& b) { std::memset (static_cast<char*> (b.getData()) + 8, '#', b.getSize() - 9); }) },
        { "another root tag", otherTag },
        // Beyond the door's caps: JUCE's value tree took 41 s over 200,000 attributes.
        { "200,000 attributes", withInRoot (good, [] {
              // The names run from a0 to a199999 because XML allows a name once per element, and
              // each entry ends in the space that withInRoot needs.
              std::string a;
              for (int i = 0; i < 200000; ++i)
                  (a += 'a') += std::to_string (i) + "=\"1\" ";
              return a;
          }(), true) },
        { "nesting 65 levels", withInRoot (good, repeated ("<a>", 64) + repeated ("</a>", 64), false) },
        { "4,097 children", withInRoot (good, repeated ("<a/>", 4097 - p->getParameters().size()), false) },
    };

    // Neither mask now equals the 5 and 9 inside the good block, and the cut-off is set to 3333
    // against its 2222, so a restore that stopped halfway would show.
    p->setSkyLockMask (6);
    p->setSkyFeedMask (10);
    CapturedLog log;
    for (const auto& c : cases)
    {
        setParameter (*p, "filt_cutoff", 3333.0f);
        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_NEAR (plainValue (*p, "filt_cutoff"), 3333.0f, 0.5f) << c.name;
        // A block that cannot be read gives no mask, and the start-up value is then 255, which is
        // all eight service bits.
        EXPECT_EQ (MorvanelProcessor::startUpNetAllowMask (c.block.getData(), (int) c.block.getSize()), 255) << c.name;
        EXPECT_EQ (p->skyLockMask.load(), 6) << c.name;
        EXPECT_EQ (p->skyFeedMask.load(), 10) << c.name;
    }
    // Each refusal leaves one line in the log.
    EXPECT_EQ (log.count ("A state or patch was refused: it is not a readable Velquorin state"), (int) std::size (cases));

    // The same bytes undamaged restore, and the state type in capitals is accepted.
    setParameter (*p, "filt_cutoff", 3333.0f);
    // This block is saved at 3333 Hz and restored over 1111, so reading 3333 proves that it was
    // taken.
    const auto capitals = editedBlock (*p, [] (juce::XmlElement& xml) { xml.setTagName ("MORVANEL"); });
    setParameter (*p, "filt_cutoff", 1111.0f);
    p->setStateInformation (capitals.getData(), (int) capitals.getSize());
    EXPECT_NEAR (plainValue (*p, "filt_cutoff"), 3333.0f, 0.5f);
    p->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_NEAR (plainValue (*p, "filt_cutoff"), 2222.0f, 0.5f);
    EXPECT_EQ (p->skyLockMask.load(), 5);
    EXPECT_EQ (p->apvts.state.getType().toString(), "Morvanel");
}

// JUCE's own reader jumped from the unknown entity "&a" past the value's end, into a comment that
// held elements (300,000 levels of them crashed the restore) or an instruction followed by text
// (it never returned). Such a patch is read as written: the comment is a comment. A comment that
// holds 300,000 elements is more than any state holds and is refused, changing nothing.
TEST_F (SavedState, APatchThatJucesReaderMisreadsIsReadAsWritten)
{
    const auto p = runningProcessor();
    setParameter (*p, "filt_cutoff", 2222.0f);
    const auto good = save (*p);
    const auto hiding = [&good] (const std::string& hidden)
    {
        // The semicolon and the quote stand inside the comment. A reader that searches on from
        // "&a" for the end of the entity finds them there and takes the hidden text for markup.
        return withInRoot (good, "<PARAM id=\"x\" value=\"&a\"/><!-- ;\"/>" + hidden + "-->", false);
    };
    // A thousand unclosed elements would break the nesting cap if they counted as elements. As
    // comment text they are accepted, and the return to 2222 Hz shows that the rest of the patch
    // was used.
    for (const auto& hidden : { repeated ("<c>", 1000), std::string ("<?x?>text") })
    {
        setParameter (*p, "filt_cutoff", 3333.0f);
        const auto crafted = hiding (hidden);
        EXPECT_TRUE (p->restoreState (crafted.getData(), (int) crafted.getSize(), MorvanelProcessor::StateOrigin::file));
        EXPECT_NEAR (plainValue (*p, "filt_cutoff"), 2222.0f, 0.5f);
    }

    setParameter (*p, "filt_cutoff", 3333.0f);
    const auto deep = hiding (repeated ("<c>", 300000));
    EXPECT_FALSE (p->restoreState (deep.getData(), (int) deep.getSize(), MorvanelProcessor::StateOrigin::file));
    EXPECT_NEAR (plainValue (*p, "filt_cutoff"), 3333.0f, 0.5f);
}

TEST_F (SavedState, ValuesFromOutsideAreCheckedBeforeUse)
{
    const auto p = runningProcessor();
    p->astroEngine.setLocation (10.0, 20.0, "Here", false);
    // Both parameter values are text that is no usable number: "nan" is not finite, and 1e999 is
    // beyond the range of a float and a double.
    const auto block = editedBlock (*p, [] (juce::XmlElement& xml)
    {
        for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        {
            if (param->getStringAttribute ("id") == "filt_cutoff")
                param->setAttribute ("value", "nan");
            if (param->getStringAttribute ("id") == "filt_reso")
                param->setAttribute ("value", "1e999");
        }
        xml.setAttribute ("latitude", "north");
        xml.setAttribute ("longitude", "20.5");
        xml.setAttribute ("skyLockMask", "70000");
        xml.setAttribute ("skyFeedMask", "-3");
    });
    p->setStateInformation (block.getData(), (int) block.getSize());

    const auto* cutoff = p->apvts.getParameter ("filt_cutoff");
    EXPECT_NEAR (cutoff->getValue(), cutoff->getDefaultValue(), 1.0e-6);
    EXPECT_TRUE (std::isfinite (plainValue (*p, "filt_reso")));
    // The lock mask keeps its lowest ten bits: 70000 less 68 x 1024 is 368.
    EXPECT_EQ (p->skyLockMask.load(), 70000 & 1023);
    // A negative feed mask becomes 0. Masking -3 to five bits would give 29 instead.
    EXPECT_EQ (p->skyFeedMask.load(), 0);
    // The longitude 20.5 was valid, but the two are taken together or not at all, so it stays at
    // 20.
    EXPECT_EQ (p->astroEngine.latitude.load(), 10.0);    // a place that is no number is not used
    EXPECT_EQ (p->astroEngine.longitude.load(), 20.0);
}

TEST_F (SavedState, PlaceNeedsBothCoordinatesAndTakesADefaultName)
{
    const auto p = runningProcessor();
    p->astroEngine.setLocation (10.0, 20.0, "Here", false);
    // One coordinate alone would mix the saved latitude with the longitude in force, a place that
    // nobody chose.
    const auto oneCoordinate = editedBlock (*p, [] (juce::XmlElement& xml)
    {
        xml.setAttribute ("latitude", 45.0);
        xml.removeAttribute ("longitude");
    });
    p->setStateInformation (oneCoordinate.getData(), (int) oneCoordinate.getSize());
    EXPECT_EQ (p->astroEngine.latitude.load(), 10.0);

    const auto noName = editedBlock (*p, [] (juce::XmlElement& xml)
    {
        xml.setAttribute ("latitude", 45.0);
        xml.setAttribute ("longitude", 7.0);
        xml.removeAttribute ("locationName");
        // The saved sky names a place too, so it is removed as well and the default name has to
        // come from the missing property.
        xml.removeAttribute ("astroSnapshotJson");
    });
    p->setStateInformation (noName.getData(), (int) noName.getSize());
    EXPECT_EQ (p->astroEngine.latitude.load(), 45.0);
    EXPECT_EQ (p->astroEngine.longitude.load(), 7.0);
    const juce::ScopedLock lock (p->astroEngine.displayLock);
    EXPECT_EQ (p->astroEngine.placeName, "saved location");
}

// A patch, a session's patch or the settings holding a place of 100,000 characters froze the
// window, and was saved again at quit: the name is cut where the state is read.
TEST_F (SavedState, ALongPlaceNameIsCutWhereTheStateIsRead)
{
    const auto p = runningProcessor();
    const auto longName = juce::String::repeatedString ("Place ", 20000);
    const auto shown = longName.substring (0, OutsideText::maxNameLength);
    // A copy of the current sky with the long name, written as JSON in the second round.
    auto sky = p->astroEngine.getDisplayState();
    sky.locationName = longName;

    // The place property alone, and with the saved sky that names it too.
    for (const bool withSky : { false, true })
    {
        SCOPED_TRACE (withSky ? "with the saved sky" : "the place alone");
        // Each round starts from a short name, so the second cannot pass on what the first left
        // behind.
        p->astroEngine.setLocation (10.0, 20.0, "Here", false);
        const auto block = editedBlock (*p, [&] (juce::XmlElement& xml)
        {
            xml.setAttribute ("latitude", 45.0);
            xml.setAttribute ("longitude", 7.0);
            xml.setAttribute ("locationName", longName);
            if (withSky)
                xml.setAttribute ("astroSnapshotJson", sky.toJson());
            else
                xml.removeAttribute ("astroSnapshotJson");
        });
        p->setStateInformation (block.getData(), (int) block.getSize());

        // Lengths first, so that a failure does not print 120,000 characters.
        const auto displayed = p->astroEngine.getDisplayState().locationName;
        EXPECT_EQ (displayed.length(), shown.length());
        EXPECT_TRUE (displayed == shown);
        const juce::ScopedLock lock (p->astroEngine.displayLock);
        EXPECT_EQ (p->astroEngine.placeName.length(), shown.length());
        EXPECT_TRUE (p->astroEngine.placeName == shown);
    }
}

TEST_F (SavedState, LiveOnAsksForAFreshSampleAfterTheSavedSky)
{
    const auto p = runningProcessor();
    setParameter (*p, "astro_live", 0.0f);
    // Moves the sky to 2008 so that the block holds a moment other than now.
    p->astroEngine.setSkyTime (1199145600000);
    const auto block = editedBlock (*p, [] (juce::XmlElement& xml)
    {
        for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "astro_live")
                param->setAttribute ("value", 1.0);
    });

    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (p->astroEngine.liveFollow.load());
    // The saved moment would leave this false, as in the round trip above. True means that the
    // fresh sample was asked for after the saved sky had been put back, and not before it.
    EXPECT_TRUE (p->astroEngine.atPresent.load());
}

// The app saves a few seconds after the state's change count moves: every kind of change to
// what a save holds moves it, and it stays still while nothing changes.
TEST_F (SavedState, EveryChangeOfTheSavedStateIsCountedAndNothingElse)
{
    const auto p = runningProcessor();
    // Taking the quiet count before the tree has the new value would let that late update look
    // like a change of its own.
    pumpMessages (600);   // the parameter tree takes LIVE's new value
    const auto quiet = p->stateChanges();
    pumpMessages (1500);
    EXPECT_EQ (p->stateChanges(), quiet) << "a change counted while nothing changed";

    struct Case { const char* what; std::function<void()> change; };
    const Case cases[] {
        { "a parameter", [&] { setParameter (*p, "filt_cutoff", 1234.0f); } },
        { "a pattern edit", [&] { p->seqLevel[0][0][3].store (1.0f); p->persistSeqState(); } },
        { "the place", [&] { p->astroEngine.setLocation (48.85, 2.35, "Paris", false); } },
        { "the sky's moment", [&] { p->astroEngine.setSkyTime (1199145600000); } },
        { "the lock mask", [&] { p->setSkyLockMask (3); } },
        { "the feed mask", [&] { p->setSkyFeedMask (7); } },
        { "the theme", [&] { p->apvts.state.setProperty ("nightTheme", true, nullptr); } },
        { "a restore", [&] { const auto block = save (*p); p->setStateInformation (block.getData(), (int) block.getSize()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The count is read again right before each change, as the earlier cases have moved it. A
        // change may reach the count through a posted message or a timer, so the test pumps for up
        // to three seconds and does not expect it at once.
        const auto before = p->stateChanges();
        c.change();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return p->stateChanges() != before; }, 3000));
    }
}
