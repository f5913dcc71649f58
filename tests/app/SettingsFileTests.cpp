#include "tests/common/CapturedLog.h"
#include "tests/common/TestEnvironment.h"

#include "app/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace
{
// A settings file as the app writes it, holding this processor state block.
juce::String settingsWithState (const juce::MemoryBlock& state)
{
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", state.toBase64Encoding());
    return root.toString();
}

juce::MemoryBlock stateBlock (const juce::String& xml)
{
    juce::MemoryBlock block;
    if (auto element = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        file.loadFileAsData (block);
    return block;
}

juce::StringArray damagedCopies (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "Velquorin.settings.damaged-*",
                                                            juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    return names;
}
} // namespace

class SettingsFileTest : public TempHomeTest
{
protected:
    juce::File settingsFile() const { return config().getChildFile ("Velquorin.settings"); }

    // keepDamaged within a loose time bound, which must keep exactly one copy: its sentence and
    // that copy.
    std::pair<juce::String, juce::File> keepDamagedOnce (juce::PropertiesFile::Options& options) const
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto sentence = SettingsFile::keepDamaged (options);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
        const auto copies = damagedCopies (config());
        EXPECT_EQ (copies.size(), 1);
        return { sentence, config().getChildFile (copies[0]) };
    }
};

TEST_F (SettingsFileTest, LivesInTheConfigFolderAsXml)
{
    const auto options = SettingsFile::options();
    EXPECT_EQ (options.getDefaultFile(), settingsFile());
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
}

TEST_F (SettingsFileTest, ADamagedFileIsKeptAsideWithOneSentenceAndTheDefaultsAreUsed)
{
    const auto goodState = settingsWithState (stateBlock ("<Morvanel><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>"));
    juce::MemoryOutputStream noise;
    juce::Random random (42);
    for (int i = 0; i < (50 << 20) / 8; ++i)
        noise.writeInt64 (random.nextInt64());

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "garbage", [] (const juce::File& f) { f.replaceWithText ("\x01\x02 this is not a settings file"); } },
        { "truncated XML", [&] (const juce::File& f) { f.replaceWithText (goodState.substring (0, goodState.length() / 2)); } },
        { "50 MB of noise", [&] (const juce::File& f) { f.replaceWithData (noise.getData(), noise.getDataSize()); } },
        { "a folder", [] (const juce::File& f) { f.getChildFile ("inside").create(); } },
        { "an empty file", [] (const juce::File& f) { f.create(); } },
        { "another program's XML", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><OTHER/>"); } },
        // JUCE's decoder first allocates whatever byte count the text claims.
        { "a state claiming 2 GB", [] (const juce::File& f) {
              f.replaceWithText ("<PROPERTIES><VALUE name=\"filterState\" val=\"2000000000.ABCD\"/></PROPERTIES>"); } },
        { "a state that is no state", [] (const juce::File& f) {
              f.replaceWithText (settingsWithState (stateBlock ("<Other/>"))); } },
        // JUCE's XML reader loops forever on a processing instruction followed by text, overflows
        // its stack on deep nesting and reads past the end of a cut-short UTF-8 sequence.
        { "a processing instruction inside", [] (const juce::File& f) {
              f.replaceWithText ("<PROPERTIES><?x?>text</PROPERTIES>"); } },
        { "nesting 100000 deep", [] (const juce::File& f) {
              f.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)); } },
        { "malformed UTF-8", [] (const juce::File& f) { f.replaceWithData ("<PROPERTIES>\xf0", 13); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        config().deleteRecursively();
        config().createDirectory();
        c.make (settingsFile());
        const auto before = contents (settingsFile());
        const bool wasFolder = settingsFile().isDirectory();

        auto options = SettingsFile::options();
        const auto [sentence, kept] = keepDamagedOnce (options);
        EXPECT_EQ (sentence, "The settings file could not be read; it was kept as " + kept.getFullPathName()
                                 + " and the defaults are used.");
        EXPECT_FALSE (settingsFile().exists());
        EXPECT_FALSE (options.doNotSave);
        EXPECT_EQ (kept.isDirectory(), wasFolder);
        EXPECT_TRUE (contents (kept) == before);

        // The defaults, saved at quit, go to a new file; the damaged one stays.
        juce::PropertiesFile settings (options);
        settings.setValue ("windowX", 10);
        EXPECT_TRUE (SettingsFile::save (settings, options));
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_TRUE (kept.exists());
    }
}

// JUCE's XML reader takes minutes for a value of 150,000 lines (each line break an entity
// reference): the app showed no window for seven minutes, at every start. Only that value is cut;
// the saved state and the rest stay, and the whole file is kept aside.
TEST_F (SettingsFileTest, AValueTooLongToReadIsCutAndTheRestKept)
{
    juce::StringArray names;
    for (int i = 0; i < 150000; ++i)
        names.add ("MIDI input " + juce::String (i));
    const auto state = stateBlock ("<Morvanel><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>");
    juce::XmlElement root ("PROPERTIES");
    const auto add = [&root] (const char* name, const juce::String& value)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", value);
    };
    add ("midiInputsOff", names.joinIntoString ("\n"));
    add ("filterState", state.toBase64Encoding());
    add ("windowX", "120");
    settingsFile().replaceWithText (root.toString());
    const auto before = contents (settingsFile());

    auto options = SettingsFile::options();
    const auto [sentence, kept] = keepDamagedOnce (options);
    EXPECT_EQ (sentence, "Part of the settings file was too long to read and was cut; the whole file was kept as "
                             + kept.getFullPathName() + ".");
    EXPECT_TRUE (contents (kept) == before);
    EXPECT_FALSE (options.doNotSave);

    juce::PropertiesFile settings (options);
    EXPECT_EQ (settings.getIntValue ("windowX"), 120);
    EXPECT_TRUE (SettingsFile::takeSavedState (settings) == state);
    const auto cut = juce::StringArray::fromLines (settings.getValue ("midiInputsOff"));
    EXPECT_GT (cut.size(), 512);
    EXPECT_LT (cut.size(), names.size());
    for (int i = 0; i + 1 < cut.size(); ++i)   // the last name may be cut short
        ASSERT_EQ (cut[i], names[i]) << i;
}

TEST_F (SettingsFileTest, AReadableFileIsLeftAloneAndAnotherDamagedOneGetsItsOwnName)
{
    const auto good = settingsWithState (stateBlock ("<Morvanel><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>"));
    settingsFile().replaceWithText (good);
    auto options = SettingsFile::options();
    EXPECT_EQ (SettingsFile::keepDamaged (options), "");
    EXPECT_EQ (settingsFile().loadFileAsString(), good);
    juce::PropertiesFile settings (options);
    EXPECT_TRUE (settings.getValue ("filterState").isNotEmpty());

    // No file at all is no damage either.
    settingsFile().deleteFile();
    EXPECT_EQ (SettingsFile::keepDamaged (options), "");

    // Two damaged files within one second keep both.
    for (int i = 0; i < 2; ++i)
    {
        settingsFile().replaceWithText ("garbage " + juce::String (i));
        EXPECT_TRUE (SettingsFile::keepDamaged (options).isNotEmpty());
    }
    EXPECT_EQ (damagedCopies (config()).size(), 2);
}

TEST_F (SettingsFileTest, ASettingsFileThatCannotBeWrittenIsLogged)
{
    // The settings folder's place is taken by a file: nothing can be written under it.
    config().deleteRecursively();
    config().replaceWithText ("not a folder");

    CapturedLog log;
    auto options = SettingsFile::options();
    EXPECT_EQ (SettingsFile::keepDamaged (options), "");
    juce::PropertiesFile settings (options);
    settings.setValue ("windowX", 10);
    EXPECT_FALSE (SettingsFile::save (settings, options));
    EXPECT_EQ (log.count ("Could not write the settings file " + settingsFile().getFullPathName()), 1);
}

// The wrapper decodes the saved state itself, trusting the byte count it declares: a state that
// cannot be read never reaches it, even from a damaged file that could not be moved aside.
TEST_F (SettingsFileTest, AStateThatCannotBeReadIsTakenOutBeforeTheWrapperDecodesIt)
{
    const auto good = stateBlock ("<Morvanel><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>");
    auto options = SettingsFile::options();
    options.doNotSave = true;
    for (const char* hostile : { "-1.AAAA", "4294967295.AAAA", "99999999999999999999.AAAA", "12.abc" })
    {
        SCOPED_TRACE (hostile);
        juce::PropertiesFile settings (options);
        settings.setValue ("filterState", hostile);
        EXPECT_EQ (SettingsFile::takeSavedState (settings).getSize(), 0u);
        EXPECT_FALSE (settings.containsKey ("filterState"));
    }

    juce::PropertiesFile settings (options);
    settings.setValue ("filterState", good.toBase64Encoding());
    EXPECT_TRUE (SettingsFile::takeSavedState (settings) == good);
    EXPECT_EQ (settings.getValue ("filterState"), good.toBase64Encoding());
}
