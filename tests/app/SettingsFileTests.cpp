#include "tests/common/CapturedLog.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/SyscallSteps.h"
#include "tests/common/TestEnvironment.h"

#include "app/SettingsFile.h"
#include "app/StartGuard.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
juce::MemoryBlock stateBlock (const juce::String& xml)
{
    juce::MemoryBlock block;
    if (auto element = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

const juce::String smallState = "<Morvanel><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>";

// A settings file as the app writes it, holding this processor state block.
juce::String settingsWithState (const juce::MemoryBlock& state)
{
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", state.toBase64Encoding());
    return root.toString();
}

juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        file.loadFileAsData (block);
    return block;
}

// What is at a path, told without reading a FIFO or a device: its kind, and a regular file's
// bytes (hashed).
juce::String identity (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    if (S_ISLNK (info.st_mode))
        return "link to " + file.getLinkedTarget().getFullPathName();
    if (S_ISDIR (info.st_mode))
        return "folder holding " + juce::String (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories));
    if (S_ISFIFO (info.st_mode))
        return "FIFO";
    const auto bytes = contents (file);
    juce::uint64 hash = 14695981039346656037ull;   // FNV-1a
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;
    return "file of " + juce::String ((juce::int64) bytes.getSize()) + " bytes, " + juce::String::toHexString ((juce::int64) hash);
}

juce::StringArray damagedCopies (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "Velquorin.settings.damaged-*",
                                                            juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    return names;
}

// Every value, in order, as "name=value" lines.
juce::String allValues (juce::PropertiesFile& settings)
{
    juce::String all;
    const auto& properties = settings.getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
        all << properties.getAllKeys()[i] << "=" << properties.getAllValues()[i] << "\n";
    return all;
}

// A real processor's saved state with this network allow mask.
juce::MemoryBlock stateWithMask (int mask)
{
    juce::MemoryBlock state;
    MorvanelProcessor processor;
    processor.apvts.state.setProperty ("netAllowMask", mask, nullptr);
    processor.getStateInformation (state);
    return state;
}

// The network allow mask a start brings back from this saved state (every service on without one).
int netAllowMaskOf (const juce::MemoryBlock& state)
{
    return MorvanelProcessor::startUpNetAllowMask (state.getData(), (int) state.getSize());
}

// A readable saved state of `bytes` bytes and more with this network allow mask, in the form whose
// masks read as they stand, filled out with a property no processor writes: its size grows by
// one byte with each byte of `bytes`.
juce::MemoryBlock largeState (int mask, int bytes)
{
    juce::XmlElement xml (MorvanelProcessor::stateType);
    xml.setAttribute ("stateFormat", 2);
    xml.setAttribute ("netAllowMask", mask);
    xml.setAttribute ("filler", std::string ((std::size_t) bytes, 'f'));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The same for the state in this settings file; -1 when it is no settings file.
int netAllowMaskIn (const juce::File& file)
{
    const auto bytes = contents (file);
    const auto reading = SettingsText::read (bytes.getData(), bytes.getSize());
    return reading.isSettings ? netAllowMaskOf (reading.savedState) : -1;
}

juce::String lines (int n)
{
    juce::StringArray names;
    for (int i = 0; i < n; ++i)
        names.add ("MIDI input " + juce::String (i));
    return names.joinIntoString ("\n");
}
} // namespace

class SettingsFileTest : public TempHomeTest
{
protected:
    juce::File settingsFile() const { return config().getChildFile ("Velquorin.settings"); }

    using Starts = SettingsPolicy::EarlierStarts;

    // open() within a loose time bound.
    SettingsFile::Opened open (juce::PropertiesFile::Options& options, Starts starts = Starts::finished) const
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto opened = SettingsFile::open (options, starts);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
        EXPECT_NE (opened.settings, nullptr);
        return opened;
    }

    // open(), which must keep exactly one copy: what it opened, and that copy.
    std::pair<SettingsFile::Opened, juce::File> openKeepingOneCopy (juce::PropertiesFile::Options& options,
                                                                    Starts starts = Starts::finished) const
    {
        auto opened = open (options, starts);
        const auto copies = damagedCopies (config());
        EXPECT_EQ (copies.size(), 1);
        return { std::move (opened), config().getChildFile (copies[0]) };
    }

    // A settings file as JUCE writes it: the saved state of a real processor, the audio setup as
    // XML, the MIDI inputs switched off (many lines), the window's place. Its bytes.
    juce::MemoryBlock writeAsJuceDoes() const
    {
        juce::MemoryBlock state;
        {
            MorvanelProcessor processor;
            processor.getStateInformation (state);
        }
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Scarlett 2i2 \xe2\x80\x93 USB & \"Main\" <out>"));
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keystation 49");

        auto options = SettingsFile::options();
        juce::PropertiesFile settings (options);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("midiInputsOff", lines (512));
        settings.setValue ("windowX", 120);
        settings.setValue ("shouldMuteInput", true);
        EXPECT_TRUE (settings.saveIfNeeded());
        return contents (settingsFile());
    }
};

TEST_F (SettingsFileTest, LivesInTheConfigFolderAsXml)
{
    const auto options = SettingsFile::options();
    EXPECT_EQ (options.getDefaultFile(), settingsFile());
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
}

// A file as JUCE writes it is read as it stands; the same settings laid out otherwise (another
// line break, white space, quotes, comments, a byte-order mark, the audio setup as escaped text)
// are rewritten, without a word, to exactly what JUCE would have written.
TEST_F (SettingsFileTest, WhatJuceWritesIsReadAsItStandsAndOtherLayoutsAreRewrittenToIt)
{
    const auto written = writeAsJuceDoes();
    ASSERT_GT (written.getSize(), 0u);
    juce::String expected;
    {
        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_TRUE (contents (settingsFile()) == written);
        EXPECT_EQ (juce::StringArray::fromLines (opened.settings->getValue ("midiInputsOff")).size(), 512);
        EXPECT_EQ (opened.settings->getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"),
                   juce::String::fromUTF8 ("Scarlett 2i2 \xe2\x80\x93 USB & \"Main\" <out>"));
        EXPECT_GT (SettingsFile::takeSavedState (*opened.settings).getSize(), 1000u);
        expected = allValues (*opened.settings);
    }

    // Single quotes, names after values, line breaks as they stand in values and between lines,
    // characters beyond ASCII unescaped, the audio setup as text: what a hand or an older
    // version may have written.
    const auto quoted = [] (const juce::String& text) { return text.replace ("&", "&amp;").replace ("<", "&lt;").replace ("'", "&apos;"); };
    juce::String relaid = "<?xml version='1.0' encoding='UTF-8'?>\n<!-- laid out by hand -->\n<PROPERTIES>\n";
    {
        auto options = SettingsFile::options();
        juce::PropertiesFile settings (options);
        const auto& properties = settings.getAllProperties();
        for (int i = 0; i < properties.size(); ++i)
            relaid << "  <VALUE val='" << quoted (properties.getAllValues()[i]) << "'\n         name='"
                   << properties.getAllKeys()[i] << "' />\n";
    }
    relaid << "</PROPERTIES>\n";
    const auto relaidBytes = "\xef\xbb\xbf" + relaid.toStdString();
    settingsFile().replaceWithData (relaidBytes.data(), relaidBytes.size());

    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    EXPECT_EQ (damagedCopies (config()).size(), 0);
    EXPECT_TRUE (contents (settingsFile()) == written);
    EXPECT_EQ (allValues (*opened.settings), expected);
}

// JUCE's reader takes some well-formed text otherwise than it is written. On the unknown entity
// "&a" it skips to the next ';', past the value's end, and then reads the elements that a comment
// holds (300,000 levels of them crashed every start), or loops on the instruction and text there
// (no window, for ever). The settings are read as written and JUCE gets its own text of them; a
// comment that holds 300,000 elements is more than any settings file holds and sets the file
// aside.
TEST_F (SettingsFileTest, TextJucesReaderMisreadsIsReadAsWrittenBeforeJuceSeesIt)
{
    const auto state = stateBlock (smallState);
    const auto filterState = "<VALUE name=\"filterState\" val=\"" + state.toBase64Encoding() + "\"/>";
    const auto settingsHiding = [&filterState] (const juce::String& hidden)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + filterState
               + "<VALUE name=\"x\" val=\"&a\"/><!-- ;\"/>" + hidden + "--></PROPERTIES>\n";
    };

    {
        settingsFile().replaceWithText (settingsHiding (juce::String::repeatedString ("<c>", 300000)));
        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_TRUE (opened.notice.startsWith ("The settings file could not be read; it was kept as ")) << opened.notice;
        EXPECT_EQ (damagedCopies (config()).size(), 1);
        EXPECT_EQ (allValues (*opened.settings).upToFirstOccurrenceOf ("=", false, false), SettingsText::savedStateKey);
    }

    for (const auto& hidden : { juce::String::repeatedString ("<c>", 1000), juce::String ("<?x?>text") })
    {
        config().deleteRecursively();
        config().createDirectory();
        settingsFile().replaceWithText (settingsHiding (hidden));

        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_EQ (opened.settings->getValue ("x"), "&a");
        EXPECT_TRUE (SettingsFile::takeSavedState (*opened.settings) == state);
        EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<VALUE name=\"x\" val=\"&amp;a\"/>"));
        EXPECT_FALSE (settingsFile().loadFileAsString().contains ("<c>"));
    }
}

TEST_F (SettingsFileTest, ADamagedFileIsKeptAsideWithOneSentenceAndTheDefaultsAreUsed)
{
    const auto goodState = settingsWithState (stateBlock (smallState));
    juce::MemoryOutputStream noise;
    juce::Random random (42);
    for (int i = 0; i < (50 << 20) / 8; ++i)
        noise.writeInt64 (random.nextInt64());

    const auto entries = [] (int n)
    {
        juce::MemoryOutputStream text;
        text << "<PROPERTIES>";
        for (int i = 0; i < n; ++i)
            text << "<VALUE name=\"k" << i << "\" val=\"" << i << "\"/>";
        text << "</PROPERTIES>";
        return text.toString();
    };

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
        { "nesting 100000 deep", [] (const juce::File& f) {
              f.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)); } },
        { "the audio setup nesting 63 levels", [] (const juce::File& f) {
              f.replaceWithText ("<PROPERTIES><VALUE name=\"audioSetup\">" + juce::String::repeatedString ("<a>", 63)
                                 + juce::String::repeatedString ("</a>", 63) + "</VALUE></PROPERTIES>"); } },
        { "malformed UTF-8", [] (const juce::File& f) { f.replaceWithData ("<PROPERTIES>\xf0", 13); } },
        // JUCE searches its list of values once per value it reads: 50,000 took 14 to 50 s.
        { "1,025 entries", [&] (const juce::File& f) { f.replaceWithText (entries (1025)); } },
        { "50,000 entries", [&] (const juce::File& f) { f.replaceWithText (entries (50000)); } },
        // JUCE's binary forms, which the app never wrote.
        { "binary form", [] (const juce::File& f) { f.replaceWithData ("PROP\x01\0\0\0" "a\0b\0", 12); } },
        { "compressed binary form", [] (const juce::File& f) { f.replaceWithData ("CPRP\x1f\x8b\x08\0", 8); } },
        // JUCE's reader opened a FIFO and waited for a writer for ever, and read a link to
        // /dev/zero until the process died at 3.6 GB.
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to /dev/zero", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        // The first save replaced a link whose target is away (a synced folder not mounted).
        { "a link to nowhere", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/nowhere/Velquorin.settings").createSymbolicLink (f, true)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        config().deleteRecursively();
        config().createDirectory();
        c.make (settingsFile());
        const auto before = identity (settingsFile());

        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options);
        EXPECT_EQ (opened.notice, "The settings file could not be read; it was kept as " + kept.getFullPathName()
                                      + " and the defaults are used, with every network service switched off (NET switches them on).");
        EXPECT_EQ (identity (kept), before);
        EXPECT_FALSE (options.doNotSave);
        // Nothing of its switches could be read: the defaults in its place switch no service on.
        EXPECT_EQ (netAllowMaskIn (settingsFile()), 0);
        EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 0);

        // What the instrument saves next replaces them; the damaged file stays.
        opened.settings->setValue ("windowX", 10);
        EXPECT_TRUE (opened.settings->write());
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_EQ (identity (kept), before);
    }
}

// JUCE's reader takes minutes for a value of 150,000 lines (each line break an entity
// reference): the app showed no window for seven minutes, at every start. JUCE's reader now sees
// only the audio setup, so a value there is cut; the rest, the same lines as a text value
// included, is read whole, and the whole file is kept aside.
TEST_F (SettingsFileTest, AnAudioSetupValueTooLongForJucesReaderIsCutAndTheRestKept)
{
    const auto names = juce::StringArray::fromLines (lines (150000));
    const auto state = stateBlock (smallState);
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", names.joinIntoString ("\n"));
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
    root.createNewChildElement ("VALUE")->setAttribute ("name", "audioSetup");
    root.getChildElement (3)->addChildElement (new juce::XmlElement (setup));
    settingsFile().replaceWithText (root.toString());
    const auto before = contents (settingsFile());

    auto options = SettingsFile::options();
    const auto [opened, kept] = openKeepingOneCopy (options);
    EXPECT_EQ (opened.notice, "Part of the settings file was too long to read and was cut; the whole file was kept as "
                                  + kept.getFullPathName() + ".");
    EXPECT_TRUE (contents (kept) == before);
    EXPECT_FALSE (options.doNotSave);

    auto& settings = *opened.settings;
    EXPECT_EQ (settings.getIntValue ("windowX"), 120);
    EXPECT_TRUE (SettingsFile::takeSavedState (settings) == state);
    EXPECT_EQ (settings.getValue ("midiInputsOff"), names.joinIntoString ("\n"));
    const auto readSetup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (readSetup, nullptr);
    EXPECT_EQ (readSetup->getStringAttribute ("deviceType"), "ALSA");
    const auto cut = juce::StringArray::fromLines (readSetup->getStringAttribute ("audioOutputDeviceName"));
    EXPECT_GT (cut.size(), 512);
    EXPECT_LT (cut.size(), names.size());
    for (int i = 0; i < cut.size(); ++i)
        ASSERT_EQ (cut[i], names[i]) << i;
}

// A text stays text whatever it starts with: names of MIDI inputs that start with '<', an
// instruction and text (which JUCE's own reader never returns from), something that reads as XML.
// What the app writes, its next start reads back the same, and leaves the file as it is.
TEST_F (SettingsFileTest, ATextThatStartsWithAnAngleBracketStaysText)
{
    const juce::String texts[] {
        "<3 Keys\nOther Keys", "First\n<?x?>y", "<?x?>y\nFirst", "  <a><?x?>text</a>", "<a>text</a>",
        "<a x='1'/>", "<a/>", "<", "<!-- -->", "<a>" + juce::String::repeatedString ("<b/>", 5000) + "</a>",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 40).toStdString());
        config().deleteRecursively();
        {
            auto options = SettingsFile::options();
            auto opened = open (options);
            opened.settings->setValue ("midiInputsOff", text);
            opened.settings->setValue ("windowX", 120);
            ASSERT_TRUE (opened.settings->write());
        }
        const auto written = contents (settingsFile());
        for (int start = 0; start < 2; ++start)
        {
            auto options = SettingsFile::options();
            auto opened = open (options);
            EXPECT_EQ (opened.notice, "");
            EXPECT_EQ (damagedCopies (config()).size(), 0);
            EXPECT_EQ (opened.settings->getValue ("midiInputsOff"), text);
            EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
            EXPECT_TRUE (contents (settingsFile()) == written);
        }
    }
}

// Values that are XML each within the door's caps can break them together (here 18,000 elements
// in a file read under 16,384): the app's file must still read back whole at the next start.
TEST_F (SettingsFileTest, XmlValuesThatTogetherBreakTheDoorsCapsStillReadBack)
{
    const auto many = "<a>" + juce::String::repeatedString ("<b>" + juce::String::repeatedString ("<c/>", 999) + "</b>", 9) + "</a>";
    {
        auto options = SettingsFile::options();
        auto opened = open (options);
        opened.settings->setValue ("first", many);
        opened.settings->setValue ("second", many);
        ASSERT_TRUE (opened.settings->write());
    }
    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    EXPECT_EQ (damagedCopies (config()).size(), 0);
    EXPECT_EQ (opened.settings->getValue ("first"), many);
    EXPECT_EQ (opened.settings->getValue ("second"), many);
}

// The writer stores only what the next start reads back whole. A value that cannot be stored so
// is left out with one line in the log, and everything else is written: alone, 70,000 '=' (the
// door's count of '=' takes them for attributes), an audio setup that is no XML, more bytes than
// a file may hold; together, more values than a file may hold, where the app's own come first,
// and the saved state, which holds the network switches, before them all (a 20 MB audio setup
// before a 16 MB state pushed the state out, and the next start switched every service on).
// Where even the state would not fit, the defaults keeping its switches take its place.
TEST_F (SettingsFileTest, AValueTheNextStartCouldNotReadBackIsLeftOutAndTheRestWritten)
{
    const auto handAdded = [] (int n)
    {
        return [n] (juce::PropertiesFile& settings)
        {
            for (int i = 0; i < n; ++i)
                settings.setValue ("hand" + juce::String (i), i);
        };
    };
    struct Case
    {
        const char* what;
        std::function<void (juce::PropertiesFile&)> add;
        juce::StringArray leftOut;
        bool standIn = false;   // the state's switches stand in for it
    };
    const Case cases[] {
        { "70,000 '='", [] (juce::PropertiesFile& s) { s.setValue ("equals", juce::String::repeatedString ("=", 70000)); }, { "equals" } },
        { "an audio setup that is no XML", [] (juce::PropertiesFile& s) { s.setValue ("audioSetup", "Scarlett"); }, { "audioSetup" } },
        { "33 MiB, more than a file may hold",
          [] (juce::PropertiesFile& s) { s.setValue ("large", juce::String::repeatedString ("p", (int) SettingsText::maxBytes + (1 << 20))); },
          { "large" } },
        { "1,023 values added by hand", handAdded (1023), { "hand1018", "hand1019", "hand1020", "hand1021", "hand1022" } },
        { "a 20 MB audio setup, then a 16 MB state",
          [] (juce::PropertiesFile& s)
          {
              s.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" filler=\"" + juce::String::repeatedString ("f", 20 << 20) + "\"/>");
              s.setValue ("filterState", largeState (5, 16 << 20).toBase64Encoding());
          },
          { "audioSetup" } },
        { "a state of 25 MB, 35 MB written",
          [] (juce::PropertiesFile& s) { s.setValue ("filterState", largeState (5, 25 << 20).toBase64Encoding()); }, {}, true },
    };
    // Made before the log is captured: the process's first processor installs the process log.
    const auto state = stateWithMask (5).toBase64Encoding();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        CapturedLog log;
        juce::String kept;
        {
            auto options = SettingsFile::options();
            auto opened = open (options);
            auto& settings = *opened.settings;
            c.add (settings);
            if (! settings.containsKey ("filterState"))
                settings.setValue ("filterState", state);
            settings.setValue ("windowX", 120);
            settings.setValue ("windowY", 80);
            settings.setValue ("shouldMuteInput", true);
            settings.setValue ("midiInputsOff", "Keystation 49");
            settings.setValue ("lastStateFile", "/home/player/state.xml");
            ASSERT_TRUE (settings.write());
            for (const auto& name : c.leftOut)
                EXPECT_FALSE (settings.containsKey (name));
            kept = allValues (settings);

            // Said once: the next write has nothing to leave out.
            settings.setValue ("windowX", 121);
            settings.setValue ("windowX", 120);
            ASSERT_TRUE (settings.write());
        }
        for (const auto& name : c.leftOut)
            EXPECT_EQ (log.count ("The setting \"" + name + "\" was left out of the settings file: the next start could not read it back."), 1) << name;
        EXPECT_EQ (log.count ("The saved state would not fit in the settings file once written; the file keeps its network switches in its place."),
                   c.standIn ? 1 : 0);
        EXPECT_EQ (log.lines.size(), c.leftOut.size() + (c.standIn ? 1 : 0)) << log.lines.joinIntoString ("\n");

        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_EQ (allValues (*opened.settings), kept);
        EXPECT_EQ (opened.settings->getIntValue ("windowY"), 80);
        const auto taken = SettingsFile::takeSavedState (*opened.settings);
        EXPECT_EQ (netAllowMaskOf (taken), 5);
        EXPECT_EQ (SettingsPolicy::isStandInDefaults (taken), c.standIn);
    }
}

// The audio setup is the one value the wrapper reads as XML, with JUCE's own reader: in a file,
// it must pass the door (as text or as elements) and is then kept as the XML it is, else it is
// left out. So is a value whose name is too long. The whole file is kept aside, the rest used.
TEST_F (SettingsFileTest, TheAudioSetupMustPassTheDoor)
{
    const auto escaped = [] (const juce::String& xml) { return xml.replace ("&", "&amp;").replace ("<", "&lt;").replace ("\"", "&quot;"); };
    const auto deep = [] (int levels) { return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels); };

    const auto settings = [&] (const juce::String& value, const juce::String& name = "audioSetup")
    {
        return "<PROPERTIES><VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"" + name + "\" val=\"" + value + "\"/></PROPERTIES>";
    };
    struct Case { const char* what; juce::String file; const char* kept; };
    const Case cases[] {
        { "an instruction and text", settings (escaped ("  <a><?x?>text</a>")), "<a>text</a>" },
        { "elements", "<PROPERTIES><VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"audioSetup\">" + deep (2)
                          + "</VALUE></PROPERTIES>", "<a><a/></a>" },
        { "62 levels", settings (escaped (deep (62))), "xml" },
        { "empty, as the wrapper stores no device", settings (""), "" },
        { "63 levels (65 in the file)", settings (escaped (deep (63))), nullptr },
        { "unclosed", settings (escaped ("<a>")), nullptr },
        { "text", settings ("Scarlett"), nullptr },
        { "a name of 257 characters", settings ("1", juce::String::repeatedString ("n", 257)), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        settingsFile().replaceWithText (c.file);

        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
        if (c.kept != nullptr)
        {
            EXPECT_EQ (opened.notice, "");
            EXPECT_TRUE (opened.settings->containsKey ("audioSetup"));
            const auto juces = opened.settings->getXmlValue ("audioSetup");
            EXPECT_EQ (juces == nullptr, juce::String (c.kept).isEmpty());
            // The XML the start takes the saved device from, instead of parsing the text again,
            // is what JUCE's reader makes of it.
            if (juces != nullptr)
                EXPECT_TRUE (opened.audioSetup != nullptr && opened.audioSetup->isEquivalentTo (juces.get(), false));
            else
                EXPECT_EQ (opened.audioSetup, nullptr);
            if (juce::String (c.kept) != "xml")
            {
                EXPECT_EQ (opened.settings->getValue ("audioSetup"), c.kept);
            }
            continue;
        }
        EXPECT_EQ (opened.audioSetup, nullptr);
        const auto copies = damagedCopies (config());
        ASSERT_EQ (copies.size(), 1);
        EXPECT_EQ (opened.notice, "Part of the settings file could not be read and was left out; the whole file was kept as "
                                      + config().getChildFile (copies[0]).getFullPathName() + ".");
        EXPECT_EQ (opened.settings->getAllProperties().size(), 1);
    }
}

// A disk with less room than the settings need: every write leaves the old file whole or puts the
// whole new one in place, and one that did not is reported as failed, logged once for a run of
// failures. (JUCE's own writer took the short write for success and renamed a file cut at the
// limit over the settings.)
TEST_F (SettingsFileTest, AWriteThatDoesNotFitLeavesTheOldFileAndIsReportedAsFailed)
{
    const auto written = writeAsJuceDoes();
    ASSERT_GT (written.getSize(), 24576u + 1000u);

    for (const rlim_t room : { rlim_t (16384), rlim_t (20480), rlim_t (24576) })
    {
        SCOPED_TRACE (room);
        settingsFile().replaceWithData (written.getData(), written.getSize());
        auto options = SettingsFile::options();
        auto opened = open (options);
        ASSERT_EQ (opened.notice, "");
        const auto before = identity (settingsFile());

        CapturedLog log;
        {
            FileSizeLimit full (room);
            ASSERT_TRUE (full.isActive());
            opened.settings->setValue ("windowX", 640);
            EXPECT_FALSE (opened.settings->write());
            opened.settings->setValue ("windowY", 480);
            EXPECT_FALSE (opened.settings->write());
            EXPECT_EQ (identity (settingsFile()), before);
        }
        EXPECT_EQ (log.count ("Could not write the settings file " + settingsFile().getFullPathName()), 1);
        EXPECT_EQ (config().getNumberOfChildFiles (juce::File::findFiles), 1);   // no temporary file left

        // Once there is room, the next write puts all of it in place.
        EXPECT_TRUE (opened.settings->write());
        auto again = SettingsFile::options();
        auto reopened = open (again);
        EXPECT_EQ (reopened.notice, "");
        EXPECT_EQ (reopened.settings->getIntValue ("windowX"), 640);
        EXPECT_EQ (reopened.settings->getIntValue ("windowY"), 480);
        EXPECT_EQ (allValues (*reopened.settings).length(), allValues (*opened.settings).length());
    }
}

// A file the app cannot rewrite in its own layout (a folder that cannot be written, a full disk)
// is read all the same: its values are used, the file stays as it is, one sentence says so, and
// no failed save is logged after it until a save succeeds.
TEST_F (SettingsFileTest, AFileThatCannotBeRewrittenIsReadAndLeftAsItIs)
{
    const auto written = writeAsJuceDoes();
    const auto relaid = written.toString().replace ("\r\n", "\n").replace ("  <", "\t<");
    ASSERT_NE (relaid, written.toString());
    settingsFile().replaceWithText (relaid);
    const auto before = identity (settingsFile());

    CapturedLog log;
    FileSizeLimit full (512);
    ASSERT_TRUE (full.isActive());
    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "The settings file " + settingsFile().getFullPathName()
                                  + " cannot be written; its settings are used, but no change is saved while it cannot be written.");
    EXPECT_EQ (identity (settingsFile()), before);
    EXPECT_EQ (damagedCopies (config()).size(), 0);
    EXPECT_EQ (juce::StringArray::fromLines (opened.settings->getValue ("midiInputsOff")).size(), 512);
    EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
    EXPECT_GT (SettingsFile::takeSavedState (*opened.settings).getSize(), 1000u);
    ASSERT_NE (opened.settings->getXmlValue ("audioSetup"), nullptr);

    opened.settings->setValue ("windowX", 10);
    EXPECT_FALSE (opened.settings->write());
    EXPECT_EQ (identity (settingsFile()), before);
    EXPECT_EQ (log.count ("Could not write the settings file"), 0);
}

// A file in UTF-16 with a byte-order mark, in either order, is read as JUCE's reader read it,
// characters beyond the first plane included, and rewritten in UTF-8.
TEST_F (SettingsFileTest, UnicodeSixteenWithAByteOrderMarkIsRead)
{
    auto options = SettingsFile::options();
    {
        juce::PropertiesFile settings (options);
        settings.setValue ("windowX", 120);
        settings.setValue ("name", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\xb9"));
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    const auto utf8 = contents (settingsFile());
    juce::String expected;
    {
        auto opened = open (options);
        expected = allValues (*opened.settings);
    }

    for (const bool bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");
        const auto text = utf8.toString().replace ("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        juce::MemoryOutputStream utf16;
        utf16.writeShort (bigEndian ? (short) 0xfffe : (short) 0xfeff);   // written little-endian
        for (auto p = text.toUTF16(); ! p.isEmpty();)
        {
            const auto unit = (juce::uint16) *reinterpret_cast<const juce::uint16*> (p.getAddress());
            utf16.writeShort ((short) (bigEndian ? juce::ByteOrder::swap (unit) : unit));
            p = juce::CharPointer_UTF16 (p.getAddress() + 1);
        }
        settingsFile().replaceWithData (utf16.getData(), utf16.getDataSize());

        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_EQ (damagedCopies (config()).size(), 0);
        EXPECT_EQ (allValues (*opened.settings), expected);
        EXPECT_TRUE (contents (settingsFile()) == utf8);
    }
}

// Channel masks of absurd length in the audio setup (JUCE's parser of them takes time in the
// square of their length: a million digits held the window back 25 s) keep their last, lowest
// digits; the rest of the audio setup stays, and the whole file is kept aside.
TEST_F (SettingsFileTest, ChannelMasksOfAbsurdLengthAreCut)
{
    const auto mask = "10" + juce::String::repeatedString ("0", 999990) + "11110011";
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Scarlett");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceInChans", mask);
    setup.setAttribute ("audioDeviceOutChans", "11");
    {
        auto options = SettingsFile::options();
        juce::PropertiesFile settings (options);
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("windowX", 120);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    auto options = SettingsFile::options();
    const auto [opened, kept] = openKeepingOneCopy (options);
    EXPECT_EQ (opened.notice, "Part of the settings file was too long to read and was cut; the whole file was kept as "
                                  + kept.getFullPathName() + ".");
    EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
    const auto read = opened.settings->getXmlValue ("audioSetup");
    ASSERT_NE (read, nullptr);
    const auto inChannels = read->getStringAttribute ("audioDeviceInChans");
    EXPECT_EQ (inChannels.length(), SettingsText::maxChannelMaskDigits);
    EXPECT_TRUE (mask.endsWith (inChannels));
    EXPECT_EQ (read->getStringAttribute ("audioDeviceOutChans"), "11");
    EXPECT_EQ (read->getStringAttribute ("audioOutputDeviceName"), "Scarlett");
    EXPECT_EQ (read->getDoubleAttribute ("audioDeviceRate"), 48000.0);

    // What was cut is what is written and read at the next start, without a word.
    auto again = SettingsFile::options();
    EXPECT_EQ (open (again).notice, "");
}

// ---- The writer's text, and files as large as the reader takes ---------------------------------

namespace
{
juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Every character up to U+007F but zero and '=', and some beyond: each way JUCE's writer writes a
// character in a value ("&quot;", "&#9;", "&#233;"...).
juce::String everyKindOfCharacter()
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        if (c != '=')
            text += juce::String::charToString (c);
    return text + fromUtf8 ("\xc2\x80\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbd\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
}

// The bytes as JUCE's own PropertiesFile saves these values.
juce::MemoryBlock savedByJuce (const juce::StringPairArray& values, const juce::File& file)
{
    file.deleteFile();
    juce::PropertiesFile settings (file, SettingsFile::options());
    for (int i = 0; i < values.size(); ++i)
        settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]);
    settings.setNeedsToBeSaved (true);
    EXPECT_TRUE (settings.saveIfNeeded());
    return contents (file);
}

// A settings file of `head`, then 1,000 VALUEs named v0 to v999, each its name followed by
// `rest`: 32,000 '"' in single quotes take 192,000 bytes written ("&quot;").
std::string thousandValues (const std::string& head, const std::string& rest)
{
    std::string text = "<PROPERTIES>" + head;
    for (int i = 0; i < 1000; ++i)
        text += "<VALUE name=\"v" + std::to_string (i) + "\"" + rest;
    return text + "</PROPERTIES>";
}

const auto quotes = std::string (32000, '"');

// How many of the values, from `from` on, are v0, v1... in order.
int leadingValues (const juce::StringPairArray& values, int from = 0)
{
    int n = 0;
    while (from + n < values.size() && values.getAllKeys()[from + n] == "v" + juce::String (n))
        ++n;
    return n;
}
} // namespace

// The app writes the file as JUCE's own PropertiesFile does, byte for byte: every way a character
// is written, a name long enough to put the value on a line of its own, the audio setup as its
// elements (attributes wrapped onto lines of their own three levels in), and no value at all.
TEST_F (SettingsFileTest, TheTextIsJucesOwnByteForByte)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", everyKindOfCharacter());
    setup.setAttribute ("audioDeviceRate", 48000.0);
    auto* input = setup.createNewChildElement ("MIDIINPUT");
    input->setAttribute ("name", "Keystation 49 & \"friends\"");
    auto* deeper = input->createNewChildElement ("CHANNELS");
    for (int i = 0; i < 12; ++i)
        deeper->setAttribute ("channel" + juce::String (i), "some longer text " + juce::String (i));
    setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", fromUtf8 ("Piano \xe2\x80\x93 USB"));

    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> values;
    };
    const Case cases[] {
        { "every kind of character", { { "windowX", "120" }, { "every", everyKindOfCharacter() } } },
        { "names long and short, odd and empty values",
          { { juce::String::repeatedString ("n", 52), "on the same line" },
            { juce::String::repeatedString ("n", 53), "on a line of its own" },
            { fromUtf8 ("\xc3\xa9t\xc3\xa9 & \"q\" <name>"), "" },
            { "lines", "one\ntwo\r\nthree\ttabbed" } } },
        { "the audio setup", { { "audioSetup", setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
                               { "shouldMuteInput", "1" } } },
        { "no value", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringPairArray values (false);
        for (const auto& [name, value] : c.values)
            values.set (name, value);
        const auto juces = savedByJuce (values, config().getChildFile ("juce.settings"));
        juce::StringArray leftOut;
        const auto text = SettingsText::write (values, leftOut);
        EXPECT_TRUE (leftOut.isEmpty());
        EXPECT_EQ (text, juces.toString().toStdString());
    }
}

// An XML value reads as JUCE's own reader reads it: its text as JUCE writes an element on one
// line. Where an element with children follows a text, JUCE's own writer crashes (it writes a null
// line end: every start crashed on such a file); that element is laid out on lines of its own.
TEST_F (SettingsFileTest, AnXmlValueReadsAsJucesOwnReaderReadsIt)
{
    const auto file = "<PROPERTIES><VALUE name=\"mixed\"><a x=\"1 &amp; &quot;2&quot; &lt;3&gt; \xc3\xa9\">one\ntwo &amp; "
                      "&lt;three&gt; \"q\" \xc3\xa9<b first=\"short\"/><b2><c d=\"e\"/><c/></b2>tail</a></VALUE>"
                      "<VALUE name=\"plain\"><p q=\"r\"><s/></p></VALUE></PROPERTIES>";
    settingsFile().replaceWithText (file);
    juce::PropertiesFile juces (settingsFile(), SettingsFile::options());
    ASSERT_EQ (juces.getAllProperties().size(), 2);
    auto bytes = contents (settingsFile());
    auto reading = SettingsText::read (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (reading.isSettings);
    EXPECT_EQ (reading.values["mixed"], juces.getValue ("mixed"));
    EXPECT_EQ (reading.values["plain"], juces.getValue ("plain"));

    settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>");
    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.settings->getValue ("x"), "<a>t<b>\r\n  <c/>\r\n</b></a>");
    auto again = SettingsFile::options();
    EXPECT_EQ (open (again).notice, "");
}

// What the writer counts before it writes is what it writes, to the byte: a value that fills the
// file to its cap exactly is kept, and one byte more leaves it out.
TEST_F (SettingsFileTest, AValueThatFillsTheFileToItsCapIsKeptAndOneByteMoreLeavesItOut)
{
    const auto unit = everyKindOfCharacter();
    const auto sizeWith = [] (const juce::String& value)
    {
        juce::StringPairArray values (false);
        values.set ("windowX", "120");
        values.set ("v", value);
        juce::StringArray leftOut;
        const auto text = SettingsText::write (values, leftOut);
        EXPECT_TRUE (leftOut.isEmpty());
        return (juce::int64) text.size();
    };
    const auto empty = sizeWith ({});
    const auto perUnit = sizeWith (unit) - empty;
    const auto units = (SettingsText::maxBytes - empty) / perUnit;
    const auto filling = juce::String::repeatedString (unit, (int) units)
                       + juce::String::repeatedString ("a", (int) (SettingsText::maxBytes - empty - units * perUnit));

    for (const bool oneMore : { false, true })
    {
        SCOPED_TRACE (oneMore ? "one byte more" : "the file's cap exactly");
        juce::StringPairArray values (false);
        values.set ("windowX", "120");
        values.set ("v", oneMore ? filling + "a" : filling);
        juce::StringArray leftOut;
        const auto text = SettingsText::write (values, leftOut);
        EXPECT_EQ (leftOut, oneMore ? juce::StringArray ("v") : juce::StringArray());
        if (! oneMore)
        {
            EXPECT_EQ ((juce::int64) text.size(), SettingsText::maxBytes);
        }
        const auto back = SettingsText::read (text.data(), text.size());
        ASSERT_TRUE (back.isSettings);
        EXPECT_EQ (back.values.size(), oneMore ? 1 : 2);
        EXPECT_EQ (back.values["windowX"], "120");
    }
}

// A file within the reader's cap whose values take six times their bytes once written: 1,000
// values of 32,000 '"' in single-quoted attributes, which JUCE writes as "&quot;". Its first values
// fill the app's text to the cap; the rest, read whole but too large once written, are left out
// and the whole file kept aside; the next start reads that text as it stands; the app's own
// values, added, come first (300 KB of MIDI inputs leave out the last values kept).
TEST_F (SettingsFileTest, ValuesThatGrowSixFoldWhenWrittenAreKeptWhileTheFileHoldsThem)
{
    const auto crafted = thousandValues ({}, " val='" + quotes + "'/>");
    ASSERT_LE ((juce::int64) crafted.size(), SettingsText::maxBytes);
    settingsFile().replaceWithData (crafted.data(), crafted.size());

    // One more value's line would take its 192,000 bytes of "&quot;" alone.
    const auto filled = [this]
    {
        const auto size = settingsFile().getSize();
        return size <= SettingsText::maxBytes && size > SettingsText::maxBytes - 192000;
    };
    int first = 0;
    {
        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options);
        EXPECT_EQ (opened.notice, "Part of the settings file would not fit once written and was left out; the whole file was kept as "
                                      + kept.getFullPathName() + ".");
        EXPECT_EQ (kept.getSize(), (juce::int64) crafted.size());
        first = leadingValues (opened.settings->getAllProperties());
        EXPECT_EQ (opened.settings->getAllProperties().size(), first);
        EXPECT_GT (first, 0);
        EXPECT_LT (first, 1000);
        EXPECT_EQ (opened.settings->getValue ("v0"), juce::String (quotes));
        EXPECT_TRUE (filled());
    }

    // Made before the log is captured: the process's first processor installs the process log.
    const auto state = stateWithMask (5).toBase64Encoding();
    CapturedLog log;
    {
        auto options = SettingsFile::options();
        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_EQ (leadingValues (opened.settings->getAllProperties()), first);
        opened.settings->setValue ("filterState", state);
        opened.settings->setValue ("windowX", 120);
        opened.settings->setValue ("midiInputsOff", lines (20000));
        ASSERT_TRUE (opened.settings->write());
    }
    EXPECT_TRUE (filled());
    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    const auto& values = opened.settings->getAllProperties();
    EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 5);
    EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
    EXPECT_EQ (opened.settings->getValue ("midiInputsOff"), lines (20000));
    const auto still = leadingValues (values);
    EXPECT_EQ (values.size(), still + 3);
    EXPECT_GT (still, 0);
    EXPECT_LT (still, first);
    // One line for each value left out, and one for the copy of the file that held them.
    EXPECT_EQ (log.lines.size(), first - still + 1);
    EXPECT_EQ (log.count ("was left out of the settings file"), first - still);
    EXPECT_EQ (log.count ("The setting \"v" + juce::String (first - 1) + "\" was left out of the settings file"), 1);
    EXPECT_EQ (log.count ("could not be written back and was left out; the whole file was kept as"), 1);
}

// XML values are kept as their text, which can be six times the element (and ten once written
// again): those whose text would not fit in a file beside the XML values before them are left out
// as they are read, and so is an audio setup whose text alone would not.
TEST_F (SettingsFileTest, XmlValuesAreReadOnlyWhileAFileCouldHoldTheirText)
{
    const auto crafted = thousandValues ("<VALUE name=\"windowX\" val=\"120\"/>", "><a b='" + quotes + "'/></VALUE>");
    auto reading = SettingsText::read (crafted.data(), crafted.size());
    ASSERT_TRUE (reading.isSettings);
    EXPECT_TRUE (reading.leftOut);
    EXPECT_EQ (reading.values["windowX"], "120");
    const auto read = leadingValues (reading.values, 1);
    EXPECT_EQ (reading.values.size(), read + 1);
    EXPECT_GT (read, 0);
    const auto text = "<a b=\"" + juce::String::repeatedString ("&quot;", 32000) + "\"/>";
    EXPECT_EQ (reading.values["v0"], text);
    // What each takes written as a value's text ("&amp;quot;"...): as many are read as a file holds.
    const auto written = [] (const juce::String& value)
    {
        juce::StringPairArray values (false);
        values.set ("v", value);
        juce::StringArray leftOut;
        return (juce::int64) SettingsText::write (values, leftOut).size();
    };
    const auto textBytes = written (text) - written ({});
    EXPECT_LE (read * textBytes, SettingsText::maxBytes);
    EXPECT_GT ((read + 1) * textBytes, SettingsText::maxBytes);

    std::string setup = "<PROPERTIES><VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"audioSetup\"><DEVICESETUP>";
    for (int i = 0; i < 33; ++i)
    {
        setup += "<S";
        for (int a = 0; a < 250; ++a)
            setup += " a" + std::to_string (a) + "='" + std::string (4000, '"') + "'";
        setup += "/>";
    }
    setup += "</DEVICESETUP></VALUE></PROPERTIES>";
    reading = SettingsText::read (setup.data(), setup.size());
    ASSERT_TRUE (reading.isSettings);
    EXPECT_TRUE (reading.leftOut);
    EXPECT_EQ (reading.values.size(), 1);
    EXPECT_EQ (reading.values["windowX"], "120");
}

namespace
{
// A settings file of these VALUE elements, laid out as JUCE writes it.
std::string settingsOf (const juce::String& valueElements)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>" + valueElements + "</PROPERTIES>\r\n").toStdString();
}

juce::String stateElement (int mask)
{
    return "<VALUE name=\"filterState\" val=\"" + stateWithMask (mask).toBase64Encoding() + "\"/>";
}

// The sentence's end for the defaults that stand in for a file: which services they leave off.
juce::String keptServices (int mask)
{
    if (mask == 0)
        return ", with every network service switched off (NET switches them on)";
    return mask == 255 ? "" : ", with the network services that were switched off left off";
}
} // namespace

// Whatever sets a file aside puts the defaults in its place in the same step: a start killed at
// any moment after leaves a file that keeps off the network services the old one had switched
// off. Their allow mask is read from the file's saved state, or from what survives of it (the
// state's VALUE when it is whole); where none can be read, every service is off.
TEST_F (SettingsFileTest, ASetAsideLeavesInPlaceTheDefaultsWithTheSwitchesItCouldRead)
{
    const auto stateThenWindow = settingsOf (stateElement (5) + "<VALUE name=\"windowX\" val=\"120\"/>");
    auto zeroInAValue = settingsOf (stateElement (5) + "<VALUE name=\"windowX\" val=\"12\"/>");
    zeroInAValue[zeroInAValue.find ("val=\"12") + 6] = '\0';
    juce::String tenThousand;
    for (int i = 0; i < 10000; ++i)
        tenThousand << "<VALUE name=\"k" << i << "\" val=\"1\"/>";

    struct Case
    {
        const char* what;
        std::string file;
        Starts starts;
        int mask;
    };
    const Case cases[] {
        { "cut off after its whole state", stateThenWindow.substr (0, stateThenWindow.find ("windowX") + 3), Starts::finished, 5 },
        { "a zero byte in another value", zeroInAValue, Starts::finished, 5 },
        { "10,000 values after the state", settingsOf (stateElement (5) + tenThousand), Starts::finished, 5 },
        { "cut off inside its state", stateThenWindow.substr (0, stateThenWindow.find ("val=\"") + 40), Starts::finished, 0 },
        { "two unfinished starts, services off", stateThenWindow, Starts::lastTwoUnfinished, 5 },
        { "two unfinished starts, all on", settingsOf (stateElement (255)), Starts::lastTwoUnfinished, 255 },
        { "two unfinished starts, no saved state", settingsOf ("<VALUE name=\"windowX\" val=\"120\"/>"), Starts::lastTwoUnfinished, 0 },
        { "two unfinished starts, no values", "<PROPERTIES/>", Starts::lastTwoUnfinished, 0 },
        { "two unfinished starts, not readable", "garbage", Starts::lastTwoUnfinished, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.file.data(), c.file.size()));
        const auto before = identity (settingsFile());

        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options, c.starts);
        EXPECT_EQ (identity (kept), before);
        const auto start = c.starts == Starts::lastTwoUnfinished
                               ? "The last two starts ended before the window appeared; the settings file was kept as "
                               : "The settings file could not be read; it was kept as ";
        EXPECT_EQ (opened.notice, start + kept.getFullPathName() + " and the defaults are used" + keptServices (c.mask) + ".");

        // What this start uses, and what a start killed now leaves for the next, which reads it
        // as it stands; so does a start killed after a save made before the instrument's own
        // state replaced the defaults (the window moved), once they are back in the settings.
        const auto taken = SettingsFile::takeSavedState (*opened.settings);
        EXPECT_EQ (netAllowMaskOf (taken), c.mask);
        EXPECT_EQ (netAllowMaskIn (settingsFile()), c.mask);
        SettingsFile::putBackStandIn (*opened.settings, taken);
        opened.settings->setValue ("windowX", 10);
        ASSERT_TRUE (opened.settings->write());
        EXPECT_EQ (netAllowMaskIn (settingsFile()), c.mask);
        auto next = SettingsFile::options();
        EXPECT_EQ (open (next).notice, "");
        EXPECT_EQ (damagedCopies (config()).size(), 1);
    }

    // Read as it stands at an ordinary start, a file without a saved state switches nothing off.
    config().deleteRecursively();
    config().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES/>"));
    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    EXPECT_EQ (damagedCopies (config()).size(), 0);
    EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 255);
}

// The defaults that stand in for a file set aside are a saved state holding only the allow mask.
// A start takes it out of the settings for that mask alone (read as it stands: 127, which a
// state of an older form meant as "every service on", included): restored, it would leave every
// parameter out of the next save. A state that holds anything more is left for the wrapper.
TEST_F (SettingsFileTest, TheDefaultsThatStandInForAFileGiveTheirMaskAndAreNotRestored)
{
    auto options = SettingsFile::options();
    options.doNotSave = true;
    for (const int mask : { 0, 5, 127, 255 })
    {
        SCOPED_TRACE (mask);
        juce::PropertiesFile settings (options);
        settings.getAllProperties().addArray (SettingsPolicy::defaultsKeeping (mask));
        const auto taken = SettingsFile::takeSavedState (settings);
        EXPECT_EQ (netAllowMaskOf (taken), mask);
        EXPECT_FALSE (settings.containsKey (SettingsText::savedStateKey));
        EXPECT_TRUE (settings.needsToBeSaved());

        // Put back once the wrapper has built the processor, they stay until its own state
        // replaces them.
        SettingsFile::putBackStandIn (settings, taken);
        EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (settings)), mask);
        settings.setValue (SettingsText::savedStateKey, stateWithMask (mask).toBase64Encoding());
        SettingsFile::putBackStandIn (settings, taken);
        EXPECT_EQ (settings.getValue (SettingsText::savedStateKey), stateWithMask (mask).toBase64Encoding());
    }

    for (const auto& xml : { smallState, juce::String ("<Morvanel netAllowMask=\"5\" orreryView=\"0\"/>") })
    {
        SCOPED_TRACE (xml);
        juce::PropertiesFile settings (options);
        settings.setValue (SettingsText::savedStateKey, stateBlock (xml).toBase64Encoding());
        const auto taken = SettingsFile::takeSavedState (settings);
        EXPECT_TRUE (taken == stateBlock (xml));
        EXPECT_TRUE (settings.containsKey (SettingsText::savedStateKey));
        settings.removeValue (SettingsText::savedStateKey);
        SettingsFile::putBackStandIn (settings, taken);
        EXPECT_FALSE (settings.containsKey (SettingsText::savedStateKey));
    }
}

namespace
{
// The file a tester crafted: the audio setup first, whose 1,440 attributes hold 5,700 raw tabs
// each (as many as JUCE's reader takes cheaply, so none is cut; each attribute some 22,808 bytes
// once the app writes each tab back as "&#9;") and a filler of plain bytes that takes its text to
// some 100 KB below the file's cap; then these VALUEs. It reads whole.
std::string tabbedAudioSetupThen (const juce::String& valueElements)
{
    const auto filler = (std::size_t) SettingsText::maxBytes - 100000 - 1440 * std::size_t (22808);
    auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP filler=\""
              + std::string (filler, 'f') + "\">";
    const std::string tabs (5700, '\t');
    for (int element = 0; element < 8; ++element)
    {
        text += "<T";
        for (int i = 0; i < 180; ++i)
            text += " a" + std::to_string (i) + "=\"" + tabs + "\"";
        text += "/>";
    }
    return text + "</DEVICESETUP></VALUE>" + valueElements.toStdString() + "</PROPERTIES>\r\n";
}

// A file of nothing but a saved state with this mask, laid out with no byte to spare and filled to
// the reader's cap: the app's layout of it takes some 50 bytes more.
std::string stateFillingTheCap (int mask)
{
    const auto tight = [] (const juce::String& value)
    {
        return ("<PROPERTIES><VALUE name=\"filterState\" val=\"" + value + "\"/></PROPERTIES>").toStdString();
    };
    const auto room = SettingsText::maxBytes - (juce::int64) tight ({}).size();
    // JUCE's base 64: the byte count, a dot, then four characters for every three bytes.
    const auto encodedSize = [] (juce::int64 bytes) { return juce::String (bytes).length() + 1 + (bytes * 8 + 5) / 6; };
    const auto base = (juce::int64) largeState (mask, 0).getSize();
    auto filler = room * 6 / 8 - base;
    while (encodedSize (base + filler) > room)
        --filler;
    return tight (largeState (mask, (int) filler).toBase64Encoding());
}
} // namespace

// The saved state holds the network switches, and a file without one switches every service on:
// a start gives it up last. The tester's file reads whole, but written back its audio setup left
// no room for the state beside it, and the file put in place held no state: now the state is
// kept and the audio setup left out. A file that holds its state in fewer bytes than the app's
// layout takes keeps at least the state's switches, as the defaults that stand in for a file. The
// notice says the part would not fit once written, not that it could not be read, unless part
// also could not be read.
TEST_F (SettingsFileTest, AStartGivesUpTheSavedStateLastAndNeverItsSwitches)
{
    const auto encodedState = largeState (0, 150000).toBase64Encoding();
    const auto state = "<VALUE name=\"filterState\" val=\"" + encodedState + "\"/>";
    struct Case
    {
        const char* what;
        std::string file;
        int mask;
        bool standIn;       // the defaults keeping the state's switches stand in for it
        bool unreadable;    // part of the file could not be read as well
    };
    const Case cases[] {
        { "an audio setup of raw tabs, then the state", tabbedAudioSetupThen (state), 0, false, false },
        { "the same and a name too long to read",
          tabbedAudioSetupThen (state + "<VALUE name=\"" + juce::String::repeatedString ("n", 300) + "\" val=\"1\"/>"), 0, false, true },
        { "a state that only a tighter layout holds", stateFillingTheCap (5), 5, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        ASSERT_LE ((juce::int64) c.file.size(), SettingsText::maxBytes);
        if (! c.standIn)
        {
            // Read whole (but for the long name), with an audio setup that a file holds alone (the
            // app's layout adds some 15 KB of line breaks to its text) but not beside the state.
            const auto reading = SettingsText::read (c.file.data(), c.file.size());
            ASSERT_TRUE (reading.isSettings);
            EXPECT_FALSE (reading.cut || reading.changed);
            EXPECT_EQ (reading.leftOut, c.unreadable);
            const auto setupBytes = (juce::int64) reading.values[SettingsText::audioSetupKey].getNumBytesAsUTF8();
            EXPECT_LT (setupBytes, SettingsText::maxBytes - 50000);
            EXPECT_GT (setupBytes + encodedState.length(), SettingsText::maxBytes);
        }
        ASSERT_TRUE (settingsFile().replaceWithData (c.file.data(), c.file.size()));
        const auto before = identity (settingsFile());

        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options);
        EXPECT_EQ (opened.notice, juce::String ("Part of the settings file ") + (c.unreadable ? "could not be read" : "would not fit once written")
                                      + " and was left out; the whole file was kept as " + kept.getFullPathName() + ".");
        EXPECT_EQ (identity (kept), before);
        EXPECT_FALSE (opened.settings->containsKey (SettingsText::audioSetupKey));
        EXPECT_EQ (opened.audioSetup, nullptr);
        EXPECT_EQ (netAllowMaskIn (settingsFile()), c.mask);
        const auto taken = SettingsFile::takeSavedState (*opened.settings);
        EXPECT_EQ (netAllowMaskOf (taken), c.mask);
        EXPECT_EQ (SettingsPolicy::isStandInDefaults (taken), c.standIn);

        auto next = SettingsFile::options();
        EXPECT_EQ (open (next).notice, "");
    }
}

// On a file system that cannot exchange two names (NFS answers RENAME_EXCHANGE with EINVAL), a
// set-aside still leaves something whole in the file's place at every step: a start killed
// before any rename or link it makes leaves the old file or the whole replacement there. A
// folder is moved aside and the replacement moved in; where the file system makes no links
// either, nothing is set aside and nothing will be saved over the file.
TEST_F (SettingsFileTest, WhereNamesCannotBeExchangedASetAsideKeepsThePlaceFilledAtEveryStep)
{
    if (! SyscallSteps::isAvailable())
        GTEST_SKIP() << "system calls are trapped on x86-64 only";
    const auto original = settingsOf (stateElement (5) + "<VALUE name=\"windowX\" val=\"120\"/>");
    juce::StringArray leftOut;
    const auto replacement = SettingsText::write (SettingsPolicy::defaultsKeeping (5), leftOut);
    const auto bytesOf = [] (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); };
    const auto reset = [this] (const std::string& file)
    {
        config().deleteRecursively();
        config().createDirectory();
        return settingsFile().replaceWithData (file.data(), file.size());
    };
    // The set-aside, in the child: whether its start said this and leaves the settings to be
    // saved only where a copy was kept.
    const auto setAsideSaying = [this] (const juce::String& sentence)
    {
        return [this, sentence]
        {
            auto options = SettingsFile::options();
            const auto opened = SettingsFile::open (options, Starts::lastTwoUnfinished);
            const auto copies = damagedCopies (config());
            const auto kept = copies.isEmpty() ? juce::String() : config().getChildFile (copies[0]).getFullPathName();
            return opened.notice == sentence.replace ("<kept>", kept).replace ("<file>", settingsFile().getFullPathName())
                   && options.doNotSave == copies.isEmpty();
        };
    };

    SyscallSteps noExchange;
    noExchange.failing (SYS_renameat2, EINVAL, 4, RENAME_EXCHANGE);
    for (const long number : { SYS_rename, SYS_renameat, SYS_link, SYS_linkat })
        noExchange.counting (number);

    auto ended = SyscallSteps::Ended::atStep;
    int kills = 0;
    for (int step = 1; ended == SyscallSteps::Ended::atStep && step <= 10; ++step)
    {
        SCOPED_TRACE ("killed before step " + juce::String (step));
        ASSERT_TRUE (reset (original));
        ended = noExchange.run (step, setAsideSaying ("The last two starts ended before the window appeared; the settings file was "
                                                      "kept as <kept> and the defaults are used, with the network services that "
                                                      "were switched off left off."));
        const auto inPlace = contents (settingsFile());
        EXPECT_TRUE (inPlace == bytesOf (original) || inPlace == bytesOf (replacement)) << identity (settingsFile());
        kills += ended == SyscallSteps::Ended::atStep ? 1 : 0;
    }
    ASSERT_EQ (ended, SyscallSteps::Ended::finished);
    EXPECT_GE (kills, 2);   // before the old file is linked aside, and before the replacement is renamed over it
    EXPECT_TRUE (contents (settingsFile()) == bytesOf (replacement));
    auto copies = damagedCopies (config());
    ASSERT_EQ (copies.size(), 1);
    EXPECT_TRUE (contents (config().getChildFile (copies[0])) == bytesOf (original));
    EXPECT_EQ (config().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // A folder in the place.
    config().deleteRecursively();
    ASSERT_TRUE (settingsFile().getChildFile ("inside").create());
    EXPECT_EQ (noExchange.run (0, setAsideSaying ("The last two starts ended before the window appeared; the settings file was kept as "
                                                  "<kept> and the defaults are used, with every network service switched off (NET "
                                                  "switches them on).")),
               SyscallSteps::Ended::finished);
    EXPECT_EQ (netAllowMaskIn (settingsFile()), 0);
    copies = damagedCopies (config());
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (identity (config().getChildFile (copies[0])), "folder holding 1");

    // No links either: the file stays as it is.
    SyscallSteps noLinks;
    noLinks.failing (SYS_renameat2, EINVAL, 4, RENAME_EXCHANGE).failing (SYS_link, EPERM).failing (SYS_linkat, EPERM);
    ASSERT_TRUE (reset (original));
    EXPECT_EQ (noLinks.run (0, setAsideSaying ("The last two starts ended before the window appeared; as nothing could be written "
                                               "beside it, the settings file <file> stays as it is, the defaults are used, with the "
                                               "network services that were switched off left off and nothing will be saved over it.")),
               SyscallSteps::Ended::finished);
    EXPECT_TRUE (contents (settingsFile()) == bytesOf (original));
    EXPECT_EQ (config().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A set-aside keeps a regular file's owner, as every save does, and its mode, with the owner's
// reading and writing: a user's file that a run as root (sudo keeping HOME) sets aside is
// replaced by one that the user's next start reads.
TEST_F (SettingsFileTest, ASetAsideKeepsTheFilesOwnerAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    struct Case
    {
        const char* what;
        std::string file;
        Starts starts;
        mode_t mode, expected;
    };
    const Case cases[] {
        { "damaged, 0600", "garbage", Starts::finished, 0600, 0600 },
        { "two unfinished starts, 0440", settingsOf (stateElement (5)), Starts::lastTwoUnfinished, 0440, 0640 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.file.data(), c.file.size()));
        const auto path = settingsFile().getFullPathName();
        ASSERT_EQ (::chown (path.toRawUTF8(), 1234, 1235), 0);
        ASSERT_EQ (::chmod (path.toRawUTF8(), c.mode), 0);

        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options, c.starts);
        struct stat placed {}, old {};
        ASSERT_EQ (::stat (path.toRawUTF8(), &placed), 0);
        ASSERT_EQ (::stat (kept.getFullPathName().toRawUTF8(), &old), 0);
        EXPECT_EQ (placed.st_uid, 1234u);
        EXPECT_EQ (placed.st_gid, 1235u);
        EXPECT_EQ (placed.st_mode & 07777, c.expected);
        EXPECT_EQ (old.st_uid, 1234u);
        EXPECT_EQ (old.st_mode & 07777, c.mode);
    }
}

// The writer never drops a value the file held without a copy. A file of the saved state and
// 1,023 other values is read whole; the app's own values then leave no room for five of them,
// and the first write that goes in keeps the file as it was beside its replacement, with one
// sentence (and a line for each value left out). Writes that fail (a file-size limit) leave no
// copy behind, however many are tried (each start under `ulimit -f 2` left one more), and the
// copy is still owed to the one that goes in. A later write leaves nothing of the file's out;
// where no copy can be made, nothing is written over the file.
TEST_F (SettingsFileTest, AWriteThatLeavesOutValuesOfTheFileKeepsTheFileBesideIt)
{
    juce::String others;
    for (int i = 0; i < SettingsText::maxEntries - 1; ++i)
        others << "<VALUE name=\"k" << i << "\" val=\"" << i << "\"/>";
    const auto addOwnValues = [] (juce::PropertiesFile& settings)
    {
        settings.setValue ("windowX", 120);
        settings.setValue ("windowY", 80);
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("midiInputsOff", "Keystation 49");
        settings.setValue ("lastStateFile", "/home/player/state.xml");
    };
    // Laid out as the app writes it.
    const auto file = settingsOf (stateElement (5) + others);
    ASSERT_TRUE (settingsFile().replaceWithData (file.data(), file.size()));
    {
        auto options = SettingsFile::options();
        ASSERT_EQ (open (options).notice, "");
    }
    const auto fileBytes = contents (settingsFile());

    // Where no copy can be made (a file system without links), the file stays as it is.
    if (SyscallSteps::isAvailable())
    {
        SyscallSteps noLinks;
        noLinks.failing (SYS_link, EPERM).failing (SYS_linkat, EPERM);
        EXPECT_EQ (noLinks.run (0, [&]
        {
            auto options = SettingsFile::options();
            auto opened = SettingsFile::open (options);
            addOwnValues (*opened.settings);
            const bool first = opened.settings->write();
            opened.settings->setValue ("windowX", 121);
            return opened.notice.isEmpty() && ! first && ! opened.settings->write();
        }), SyscallSteps::Ended::finished);
        EXPECT_TRUE (contents (settingsFile()) == fileBytes);
        EXPECT_EQ (config().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    {
        // Three starts whose writes fail (a file-size limit): none leaves a copy behind.
        SettingsFile::Opened opened;
        {
            CapturedLog log;
            for (int start = 0; start < 3; ++start)
            {
                auto options = SettingsFile::options();
                opened = open (options);
                ASSERT_EQ (opened.notice, "");
                ASSERT_EQ (opened.settings->getAllProperties().size(), SettingsText::maxEntries);
                addOwnValues (*opened.settings);
                const FileSizeLimit limit (2048);
                ASSERT_TRUE (limit.isActive());
                EXPECT_FALSE (opened.settings->write());
            }
            EXPECT_EQ (damagedCopies (config()).size(), 0) << damagedCopies (config()).joinIntoString (", ");
            EXPECT_TRUE (contents (settingsFile()) == fileBytes);
            for (int i = SettingsText::maxEntries - 6; i < SettingsText::maxEntries - 1; ++i)
                EXPECT_EQ (log.count ("The setting \"k" + juce::String (i) + "\" was left out of the settings file"), 3) << i;
            EXPECT_EQ (log.count ("Could not write the settings file " + settingsFile().getFullPathName()), 3);
            EXPECT_EQ (log.lines.size(), 18) << log.lines.joinIntoString ("\n");
        }

        // The last start's next write goes in, and makes the copy it owed.
        CapturedLog log;
        ASSERT_TRUE (opened.settings->write());
        const auto copies = damagedCopies (config());
        ASSERT_EQ (copies.size(), 1);
        const auto kept = config().getChildFile (copies[0]);
        EXPECT_TRUE (contents (kept) == fileBytes);
        EXPECT_EQ (log.count ("Part of the settings file could not be written back and was left out; the whole file was kept as "
                              + kept.getFullPathName() + "."), 1);
        EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");

        opened.settings->setValue ("windowX", 121);
        ASSERT_TRUE (opened.settings->write());
        EXPECT_EQ (damagedCopies (config()).size(), 1);
        EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    }

    auto options = SettingsFile::options();
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    EXPECT_EQ (opened.settings->getAllProperties().size(), SettingsText::maxEntries);
    EXPECT_EQ (opened.settings->getIntValue ("windowX"), 121);
    EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 5);
}

// Where nothing can be written beside the file (a full disk, a folder that cannot be written),
// it stays where it is, as it is, and nothing is saved over it; the start uses what it could
// read, and the sentence says what befell the file and why it stays.
TEST_F (SettingsFileTest, WhereNothingCanBeWrittenBesideItTheFileStaysAsItIs)
{
    const auto longMask = "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\" audioDeviceInChans=\""
                          + juce::String::repeatedString ("1", 5000) + "\"/></VALUE>";
    const auto cutFile = settingsOf (stateElement (5) + longMask + "<VALUE name=\"windowX\" val=\"120\"/>");
    const auto cutOffFile = cutFile.substr (0, cutFile.find ("windowX"));

    for (const bool readOnly : { false, true })
    {
        for (const bool cut : { true, false })
        {
            SCOPED_TRACE (juce::String (readOnly ? "a folder that cannot be written, " : "a full disk, ") + (cut ? "a mask to cut" : "cut off"));
            config().deleteRecursively();
            config().createDirectory();
            const auto& file = cut ? cutFile : cutOffFile;
            ASSERT_TRUE (settingsFile().replaceWithData (file.data(), file.size()));
            const auto before = identity (settingsFile());

            auto options = SettingsFile::options();
            SettingsFile::Opened opened;
            {
                std::optional<ReadOnlyFolder> folder;
                std::optional<FileSizeLimit> full;
                if (readOnly)
                    ASSERT_TRUE (folder.emplace (config()).isActive());
                else
                    ASSERT_TRUE (full.emplace (64).isActive());
                opened = open (options);
            }
            EXPECT_EQ (identity (settingsFile()), before);
            EXPECT_EQ (damagedCopies (config()).size(), 0);
            EXPECT_TRUE (options.doNotSave);
            EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 5);

            const auto why = juce::String (readOnly ? "its folder cannot be written" : "nothing could be written beside it");
            const auto stays = "; as " + why + ", the settings file " + settingsFile().getFullPathName() + " stays as it is, ";
            if (cut)
            {
                EXPECT_EQ (opened.notice, "Part of the settings file was too long to read and was cut" + stays
                                              + "the rest is used and nothing will be saved over it.");
                EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);
                EXPECT_EQ (opened.settings->getXmlValue ("audioSetup")->getStringAttribute ("audioDeviceInChans").length(),
                           SettingsText::maxChannelMaskDigits);
            }
            else
            {
                EXPECT_EQ (opened.notice, "The settings file could not be read" + stays + "the defaults are used" + keptServices (5)
                                              + " and nothing will be saved over it.");
            }
            opened.settings->setValue ("windowX", 10);
            EXPECT_FALSE (opened.settings->write());
            EXPECT_EQ (identity (settingsFile()), before);
        }
    }
}

// Names are distinct as written, as JUCE's store and the wrapper compare them: a value whose
// name differs from the app's only in case is a value of its own. It never replaces the audio
// setup without passing the door (JUCE's own reader parses the audio setup, and an instruction
// followed by text holds it for ever), nor the saved state (which set the whole file aside).
TEST_F (SettingsFileTest, NamesAreDistinctAsWritten)
{
    const auto state = stateBlock (smallState).toBase64Encoding();
    using Values = std::vector<std::pair<juce::String, juce::String>>;
    struct Case
    {
        const char* what;
        Values values;
    };
    const Case cases[] {
        { "AUDIOSETUP beside audioSetup", { { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>" }, { "AUDIOSETUP", "<a><?x?>text</a>" } } },
        { "FilterState beside filterState", { { "filterState", state }, { "FilterState", "x" } } },
        { "dup and Dup", { { "dup", "1" }, { "Dup", "2" } } },
        { "WINDOWX and windowX", { { "WINDOWX", "3" }, { "windowX", "4" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        juce::String elements;
        for (const auto& [name, value] : c.values)
            elements << (name == "audioSetup" ? "<VALUE name=\"audioSetup\">" + value + "</VALUE>"
                                              : "<VALUE name=\"" + name + "\" val=\"" + value.replace ("&", "&amp;").replace ("<", "&lt;").replace ("\"", "&quot;") + "\"/>");
        const auto file = settingsOf (elements);
        ASSERT_TRUE (settingsFile().replaceWithData (file.data(), file.size()));

        juce::String expected;
        for (const auto& [name, value] : c.values)
            expected << name << "=" << value << "\n";
        for (int start = 0; start < 2; ++start)
        {
            auto options = SettingsFile::options();
            auto opened = open (options);
            EXPECT_EQ (opened.notice, "");
            EXPECT_EQ (damagedCopies (config()).size(), 0);
            EXPECT_EQ (allValues (*opened.settings), expected);
            // Only the door's text of the audio setup ever reaches JUCE's reader.
            for (const auto& [name, value] : c.values)
            {
                ASSERT_EQ (opened.settings->getValue (name), value);
            }
            if (opened.settings->containsKey ("audioSetup"))
            {
                EXPECT_EQ (opened.settings->getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");
            }
        }
    }
}

// A value that the reading changes (bytes that are not UTF-8, a reference to character zero or
// to a lone surrogate, a leading U+FEFF) or loses (the first of a name given twice) is never
// rewritten without a copy: the whole file is kept beside the app's text of what was read.
TEST_F (SettingsFileTest, AFileWhoseValuesTheReadingChangedIsKeptBesideItsRewrite)
{
    const auto withCity = [] (const std::string& city)
    {
        return settingsOf ("<VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"city\" val=\"" + juce::String::fromUTF8 (city.data(), (int) city.size()) + "\"/>");
    };
    const auto utf16WithLoneSurrogate = []
    {
        const std::string before = "<PROPERTIES><VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"city\" val=\"a";
        const std::string after = "b\"/></PROPERTIES>";
        std::string bytes = "\xff\xfe";
        for (const char ch : before)
            bytes += { ch, '\0' };
        bytes += { '\0', '\xd8' };   // U+D800, alone
        for (const char ch : after)
            bytes += { ch, '\0' };
        return bytes;
    };
    const juce::String replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    const juce::String changed = "Part of the settings file could not be read as it stands and was changed";

    struct Case
    {
        const char* what;
        std::string file;
        juce::String city, sentence;
    };
    std::string latin1 = withCity ("Koln");
    latin1[latin1.find ("Koln") + 1] = '\xf6';
    const Case cases[] {
        { "Latin-1", latin1, "K" + replacement + "ln", changed },
        { "a reference to character zero", withCity ("a&#0;b"), "a", changed },
        { "a reference to a lone surrogate", withCity ("a&#xD800;b"), "a" + replacement + replacement + replacement + "b", changed },
        { "a lone surrogate in UTF-16", utf16WithLoneSurrogate(), "a" + replacement + "b", changed },
        { "a leading U+FEFF", withCity ("\xef\xbb\xbf" "abc"), "abc", changed },
        { "a leading U+FEFF as a reference", withCity ("&#xFEFF;abc"), "abc", changed },
        { "a name given twice",
          settingsOf ("<VALUE name=\"windowX\" val=\"120\"/><VALUE name=\"city\" val=\"first\"/><VALUE name=\"city\" val=\"second\"/>"),
          "second", "Part of the settings file could not be read and was left out" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        config().deleteRecursively();
        config().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.file.data(), c.file.size()));

        auto options = SettingsFile::options();
        const auto [opened, kept] = openKeepingOneCopy (options);
        EXPECT_EQ (opened.notice, c.sentence + "; the whole file was kept as " + kept.getFullPathName() + ".");
        EXPECT_TRUE (contents (kept) == juce::MemoryBlock (c.file.data(), c.file.size()));
        EXPECT_EQ (opened.settings->getValue ("city"), c.city);
        EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);

        auto next = SettingsFile::options();
        EXPECT_EQ (open (next).notice, "");
    }
}

TEST_F (SettingsFileTest, AReadableFileIsLeftAloneAndAnotherDamagedOneGetsItsOwnName)
{
    const auto good = settingsWithState (stateBlock (smallState));
    settingsFile().replaceWithText (good);
    auto options = SettingsFile::options();
    {
        auto opened = open (options);
        EXPECT_EQ (opened.notice, "");
        EXPECT_TRUE (opened.settings->getValue ("filterState").isNotEmpty());
    }
    EXPECT_EQ (settingsFile().loadFileAsString(), good);

    // No file at all is no damage either.
    settingsFile().deleteFile();
    EXPECT_EQ (open (options).notice, "");

    // Two damaged files within one second keep both.
    for (int i = 0; i < 2; ++i)
    {
        settingsFile().replaceWithText ("garbage " + juce::String (i));
        EXPECT_TRUE (open (options).notice.isNotEmpty());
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
    auto opened = open (options);
    EXPECT_EQ (opened.notice, "");
    opened.settings->setValue ("windowX", 10);
    EXPECT_FALSE (opened.settings->write());
    EXPECT_EQ (log.count ("Could not write the settings file " + settingsFile().getFullPathName()), 1);
}

// The wrapper decodes the saved state itself, trusting the byte count it declares: a state that
// cannot be read never reaches it.
TEST_F (SettingsFileTest, AStateThatCannotBeReadIsTakenOutBeforeTheWrapperDecodesIt)
{
    const auto good = stateBlock (smallState);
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

// Two instances starting at once take turns: one reads the file while the other waits.
TEST_F (SettingsFileTest, AStartWaitsWhileAnotherReadsTheSettings)
{
    settingsFile().replaceWithText (settingsWithState (stateBlock (smallState)).replace ("\r\n", "\n"));
    const int fd = ::open (config().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    std::atomic<bool> done { false };
    std::thread start ([&]
    {
        auto options = SettingsFile::options();
        SettingsFile::open (options);
        done = true;
    });
    juce::Thread::sleep (300);
    EXPECT_FALSE (done.load());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("\n<PROPERTIES>"));   // not yet rewritten
    ::close (fd);
    for (int i = 0; i < 1000 && ! done; ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (done.load());
    start.join();
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("\r\n<PROPERTIES>"));
}

namespace
{
int markers (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles, juce::String (StartGuard::markerPrefix) + "*");
}
} // namespace

// A start that ends before its window appears leaves its marker. After two such starts the next
// one sets the settings aside (the defaults are used, one sentence says so); once its window has
// appeared, the count starts again.
TEST_F (SettingsFileTest, AfterTwoStartsThatNeverShowedTheWindowTheSettingsAreSetAside)
{
    const auto good = settingsWithState (stateBlock (smallState));
    settingsFile().replaceWithText (good);

    const auto startsFound = [] (const StartGuard& guard) { return guard.lastStartsUnfinished() ? Starts::lastTwoUnfinished : Starts::finished; };
    for (int unfinished = 0; unfinished < 2; ++unfinished)
    {
        const StartGuard guard (config());
        EXPECT_EQ (guard.unfinishedStarts(), unfinished);
        auto options = SettingsFile::options();
        EXPECT_EQ (open (options, startsFound (guard)).notice, "");
    }   // each ends before its window appeared

    StartGuard third (config());
    ASSERT_EQ (startsFound (third), Starts::lastTwoUnfinished);
    auto options = SettingsFile::options();
    const auto [opened, kept] = openKeepingOneCopy (options, Starts::lastTwoUnfinished);
    EXPECT_EQ (opened.notice, "The last two starts ended before the window appeared; the settings file was kept as "
                                  + kept.getFullPathName() + " and the defaults are used.");
    EXPECT_EQ (kept.loadFileAsString(), good);
    EXPECT_EQ (opened.settings->getAllProperties().size(), 1);
    EXPECT_EQ (netAllowMaskIn (settingsFile()), 255);

    third.windowAppeared();
    EXPECT_EQ (markers (config()), 0);
    StartGuard fourth (config());
    EXPECT_EQ (fourth.unfinishedStarts(), 0);
}

// In a folder that cannot be written no start can be marked, nor a marker removed: the markers
// of two starts from before tell nothing. Every start reads the settings as they stand (here
// with every network service off) and says once that nothing will be saved.
TEST_F (SettingsFileTest, InAFolderThatCannotBeWrittenOldMarkersAreNoUnfinishedStarts)
{
    {
        auto options = SettingsFile::options();
        auto opened = open (options);
        opened.settings->setValue ("filterState", stateWithMask (0).toBase64Encoding());
        opened.settings->setValue ("windowX", 120);
        ASSERT_TRUE (opened.settings->write());
    }
    for (const auto* name : { ".Velquorin.start-1-1-0", ".Velquorin.start-2-2-0" })
        ASSERT_TRUE (config().getChildFile (name).create());
    const auto before = identity (settingsFile());

    const ReadOnlyFolder folder (config());
    ASSERT_TRUE (folder.isActive());
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        StartGuard guard (config());
        EXPECT_FALSE (guard.markedThisStart());
        EXPECT_EQ (guard.unfinishedStarts(), 0);

        CapturedLog log;
        auto options = SettingsFile::options();
        auto opened = open (options, Starts::unknown);
        EXPECT_EQ (opened.notice, "The settings file " + settingsFile().getFullPathName()
                                      + " cannot be written; its settings are used, but no change is saved while it cannot be written.");
        EXPECT_EQ (netAllowMaskOf (SettingsFile::takeSavedState (*opened.settings)), 0);
        EXPECT_EQ (opened.settings->getIntValue ("windowX"), 120);

        opened.settings->setValue ("windowX", 10);
        EXPECT_FALSE (opened.settings->write());
        EXPECT_EQ (log.lines.size(), 0) << log.lines.joinIntoString ("\n");
        EXPECT_EQ (identity (settingsFile()), before);
        guard.windowAppeared();
    }
}

// An instance that is starting now holds its marker: it is no unfinished start, and the window of
// another instance appearing leaves its marker alone.
TEST_F (SettingsFileTest, AnInstanceStartingNowIsNoUnfinishedStart)
{
    auto first = std::make_unique<StartGuard> (config());
    {
        StartGuard second (config());
        EXPECT_EQ (second.unfinishedStarts(), 0);
        EXPECT_EQ (markers (config()), 2);
        second.windowAppeared();
        EXPECT_EQ (markers (config()), 1);
    }
    first = nullptr;   // ended before its window appeared
    StartGuard third (config());
    EXPECT_EQ (third.unfinishedStarts(), 1);
}

// Markers of many unfinished starts (left by a crash loop, or put there by hand) cost a start no
// more than two do: the count stops at the two that set the settings aside, and the window's
// appearance still removes every one of them.
TEST_F (SettingsFileTest, ManyMarkersAreCountedToTwoAndAllRemovedOnceTheWindowAppeared)
{
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (config().getChildFile (StartGuard::markerPrefix + juce::String (i)).create());

    StartGuard guard (config());
    EXPECT_EQ (guard.unfinishedStarts(), StartGuard::unfinishedToSetAside);
    EXPECT_TRUE (guard.lastStartsUnfinished());
    guard.windowAppeared();
    EXPECT_EQ (markers (config()), 0);
}
