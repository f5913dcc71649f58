/*
 * Exercises saving, listing, loading and deleting sky presets on disk. A computed AstroState gets
 * a default name from its place and local time, that name becomes a file in the preset folder, and
 * the JSON read back is compared with what went in. Further tests feed in long places, names that
 * look like paths, foreign files and broken content. What they share lies outside the objects: the
 * preset folder, which the exact listings need to find empty at the start, and the process time
 * zone, which must be UTC for the expected names.
 */
#include "common/OutsideText.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/SkyPresetStore.h"
#include "tests/common/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
// A whole minute, since names show no seconds: 25740 s into day 19787 is 7 x 3600 + 9 x 60.
constexpr std::int64_t march5th0709 = 1709622540000;   // 2024-03-05 07:09:00 UTC

// Some tests leave presets behind while others compare the whole listing, so they count on the
// base class for a fresh home.
class SkyPresetStoreTest : public TempHomeTest
{
protected:
    static AstroState sky (const juce::String& place)
    {
        AstroState s;
        s.skyTimeUtcMs = march5th0709;
        s.locationName = place;
        s.latitude = 45.76;
        s.longitude = 4.84;
        s.kp = 4.0f;
        // Runs last, so that whatever it derives comes from the time, place and kp set above.
        Brevarost::computeAll (s);
        return s;
    }

    // Keeps the order of list() and the file extensions, so one comparison checks sorting,
    // filtering and both preset types.
    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& f : SkyPresetStore::list())
            names.add (f.getFileName());
        return names;
    }
};

// Changes the zone for the whole process; tzset makes the C library read TZ again. A test that
// calls this has to set UTC back before it ends.
void setTimeZone (const char* tz)
{
    ::setenv ("TZ", tz, 1);
    ::tzset();
}
} // namespace

TEST_F (SkyPresetStoreTest, FolderAndDefaultNames)
{
    // Other tests write straight into this folder without creating it, so the call must hand back
    // one that exists.
    const auto dir = SkyPresetStore::presetDirectory();
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_EQ (dir, config().getChildFile ("Velquorin").getChildFile ("SkyPresets"));

    struct Case
    {
        const char* place;
        const char* name;
    };

    // The place part is the text before the first comma, trimmed. Only a wholly empty place
    // becomes Somewhere; one that starts with a comma leaves that part blank.
    const Case cases[] {
        { "Greenwich, Greater London, United Kingdom", "Greenwich - 2024-03-05 0709" },
        { "", "Somewhere - 2024-03-05 0709" },
        { "  Reykjavik  ", "Reykjavik - 2024-03-05 0709" },
        { "Lyon , France", "Lyon - 2024-03-05 0709" },
        { ", nowhere", " - 2024-03-05 0709" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SkyPresetStore::defaultNameFor (sky (c.place)), c.name);

    // Local time: the same sky under another zone gets another name.
    setTimeZone ("JST-9");
    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC: 07:09 becomes 16:09.
    EXPECT_EQ (SkyPresetStore::defaultNameFor (sky ("Kyoto, Japan")), "Kyoto - 2024-03-05 1609");
    // The check above is an EXPECT, which does not leave the test, so UTC comes back even when it
    // fails.
    setTimeZone ("UTC");

    auto early = sky ("Alexandria");
    // The year is not padded to four digits: year 1 gives 1-01-01.
    early.skyTimeUtcMs = AstroState::earliestUtcMs;
    EXPECT_EQ (SkyPresetStore::defaultNameFor (early), "Alexandria - 1-01-01 0000");
}

TEST_F (SkyPresetStoreTest, SaveListLoadDeleteRoundTrip)
{
    const auto lyon = sky ("Lyon, France");
    const auto name = SkyPresetStore::defaultNameFor (lyon);
    ASSERT_TRUE (SkyPresetStore::save (lyon, name).wasOk());

    const auto file = SkyPresetStore::presetDirectory().getChildFile ("Lyon - 2024-03-05 0709.vlqsky");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), lyon.toJson());   // exactly the JSON: one line, no BOM, no line end

    // A legacy preset sits beside it and is listed, loaded and deleted alike.
    auto older = sky ("Oslo, Norway");
    const auto legacy = SkyPresetStore::presetDirectory().getChildFile ("Oslo.brvsky");
    ASSERT_TRUE (legacy.replaceWithText (older.toJson()));
    ASSERT_TRUE (SkyPresetStore::presetDirectory().getChildFile ("notes.txt").replaceWithText ("x"));

    // notes.txt is in the folder too, but only the two preset extensions are listed.
    EXPECT_EQ (listedNames(), (juce::StringArray { "Lyon - 2024-03-05 0709.vlqsky", "Oslo.brvsky" }));

    AstroState loaded;
    ASSERT_TRUE (SkyPresetStore::load (file, loaded).wasOk());
    EXPECT_EQ (loaded.toJson(), lyon.toJson());
    ASSERT_TRUE (SkyPresetStore::load (legacy, loaded).wasOk());
    EXPECT_EQ (loaded.locationName, "Oslo, Norway");

    // Saving under the same name again replaces the preset; no temporary file stays behind.
    auto changed = lyon;
    changed.kp = 7.0f;
    ASSERT_TRUE (SkyPresetStore::save (changed, name).wasOk());
    ASSERT_TRUE (SkyPresetStore::load (file, loaded).wasOk());
    EXPECT_EQ (loaded.kp, 7.0f);
    // Three files are the Lyon preset, the legacy one and notes.txt; a leftover temporary file
    // would make four.
    EXPECT_EQ (SkyPresetStore::presetDirectory().getNumberOfChildFiles (juce::File::findFiles), 3);

    EXPECT_TRUE (SkyPresetStore::remove (file).wasOk());
    EXPECT_TRUE (SkyPresetStore::remove (legacy).wasOk());
    EXPECT_TRUE (SkyPresetStore::list().isEmpty());
    // Deleting a preset that is already gone reports an error.
    EXPECT_FALSE (SkyPresetStore::remove (file).wasOk());
}

// A place of 110 characters or more pushed the date out of the file name, so SAVE SKY at another
// moment silently replaced the first one. The place part is shortened instead, in characters
// and in bytes; a crafted place of 20,000 characters is cut where the preset is read.
TEST_F (SkyPresetStoreTest, ALongPlaceKeepsTheDateInTheFileName)
{
    // The multi-byte places have only 120 and 90 characters, so a limit counted in characters
    // alone could let 360 bytes through.
    const juce::String places[] {
        juce::String::repeatedString ("Llanfair", 20),                                  // 160 characters
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x9d\xb1"), 120),     // 360 bytes
        juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8c\x99"), 90), // 360 bytes
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE (place.length());
        auto first = sky (place), second = sky (place);
        // One minute later, so the two names differ only in their last digits, 0709 and 0710.
        // Losing the end of the name would make the second save overwrite the first.
        second.skyTimeUtcMs += 60000;
        for (const auto& state : { first, second })
        {
            const auto name = SkyPresetStore::defaultNameFor (state);
            EXPECT_TRUE (name.startsWith (place.substring (0, 10))) << name;
            // 255 bytes is the usual file system limit for one file name, and the extension counts
            // towards it.
            EXPECT_LE (SkyPresetStore::fileForName (name).getFileName().getNumBytesAsUTF8(), 255u);
            ASSERT_TRUE (SkyPresetStore::save (state, name).wasOk());
        }
        const auto files = SkyPresetStore::list();
        ASSERT_EQ (files.size(), 2);
        EXPECT_TRUE (files[0].getFileNameWithoutExtension().endsWith (" - 2024-03-05 0709"));
        EXPECT_TRUE (files[1].getFileNameWithoutExtension().endsWith (" - 2024-03-05 0710"));
        // Empties the folder, so that the next place again finds exactly two files.
        for (const auto& file : files)
            ASSERT_TRUE (SkyPresetStore::remove (file).wasOk());
    }

    const auto crafted = SkyPresetStore::presetDirectory().getChildFile ("crafted.vlqsky");
    ASSERT_TRUE (crafted.replaceWithText (sky (juce::String::repeatedString ("x", 20000)).toJson()));
    AstroState loaded;
    ASSERT_TRUE (SkyPresetStore::load (crafted, loaded).wasOk());
    // An overlong place is shortened on loading; it does not make the preset fail.
    EXPECT_EQ (loaded.locationName.length(), OutsideText::maxNameLength);
}

TEST_F (SkyPresetStoreTest, ListedByPathIgnoringCase)
{
    // Names that differ only in case sit side by side; digits compare as characters.
    const auto dir = SkyPresetStore::presetDirectory();
    // Written out of order. With case ignored, "oslo b" sorts before "Oslo." because a space
    // precedes a dot, and "Paris 10" before "paris 9" because 1 precedes 9.
    for (const char* name : { "paris 9.vlqsky", "Oslo.brvsky", "Paris 10.vlqsky", "oslo b.vlqsky", "Zurich.vlqsky" })
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (sky ("x").toJson()));
    ASSERT_TRUE (dir.getChildFile ("sub.vlqsky").createDirectory());   // folders are not presets

    EXPECT_EQ (listedNames(), (juce::StringArray { "oslo b.vlqsky", "Oslo.brvsky", "Paris 10.vlqsky", "paris 9.vlqsky",
                                                   "Zurich.vlqsky" }));
}

TEST_F (SkyPresetStoreTest, NamesNeverSteerThePath)
{
    const auto dir = SkyPresetStore::presetDirectory();

    // Covers climbing with either slash, absolute paths, blank names and a leading dot, which
    // would hide the file on Unix.
    for (const char* name : { "../../escape", "/etc/passwd", "..", "", "   ", ".hidden", "a/../../b", "C:\\x\\y",
                              "sub/dir/name", "..\\..\\up" })
    {
        const auto target = SkyPresetStore::fileForName (name);
        EXPECT_EQ (target.getParentDirectory(), dir) << name;
        EXPECT_FALSE (target.getFileName().startsWithChar ('.')) << name;
        EXPECT_TRUE (target.hasFileExtension ("vlqsky")) << name;
        EXPECT_TRUE (SkyPresetStore::save (sky (name), name).wasOk()) << name;
    }

    // Nothing was written anywhere but the preset folder.
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.vlqsky").size(),
               dir.findChildFiles (juce::File::findFiles, false, "*.vlqsky").size());
    EXPECT_FALSE (home.getChildFile ("escape.vlqsky").exists());
    // The slashes in sub/dir/name must not create folders.
    EXPECT_FALSE (dir.getChildFile ("sub").exists());

    // A name of 300 characters still gives one legal file name in the folder.
    const auto longName = juce::String::repeatedString ("Ah", 150);
    EXPECT_TRUE (SkyPresetStore::save (sky ("x"), longName).wasOk());
    // The limit includes the seven characters of .vlqsky, which leaves at most 128 of the 300.
    EXPECT_LE (SkyPresetStore::fileForName (longName).getFileName().length(), 135);

    // Files outside the folder are neither loaded nor deleted.
    const auto outside = home.getChildFile ("elsewhere.vlqsky");
    // The content is a valid preset, so only its location can be the reason for the refusal.
    ASSERT_TRUE (outside.replaceWithText (sky ("x").toJson()));
    AstroState state;
    EXPECT_FALSE (SkyPresetStore::load (outside, state).wasOk());
    EXPECT_FALSE (SkyPresetStore::remove (outside).wasOk());
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (SkyPresetStoreTest, BadPresetFilesAreRefusedAndChangeNothing)
{
    const auto dir = SkyPresetStore::presetDirectory();
    const auto current = sky ("Quito, Ecuador");

    struct Case
    {
        const char* file;
        juce::String content;
    };

    // The array is valid JSON but not an object, and the huge entry is a well-formed object that
    // only its size can rule out.
    const Case cases[] {
        { "empty.vlqsky", {} },
        { "text.vlqsky", "this is not a sky" },
        { "array.brvsky", "[1, 2, 3]" },
        { "cut.vlqsky", current.toJson().substring (0, 200) },
        { "huge.vlqsky", "{\"locationName\": \"" + juce::String::repeatedString ("x", 1200000) + "\"}" },
    };

    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.file);
        if (c.content.isEmpty())
            ASSERT_TRUE (file.create().wasOk());
        else
            ASSERT_TRUE (file.replaceWithText (c.content));
        const auto sizeBefore = file.getSize();

        // Starts as a full copy, so a load that fails halfway and has already written some fields
        // shows up in the JSON comparison below.
        auto state = current;
        const auto result = SkyPresetStore::load (file, state);
        EXPECT_FALSE (result.wasOk()) << c.file;

        // One sentence for the status line.
        const auto message = result.getErrorMessage();
        EXPECT_TRUE (message.endsWithChar ('.')) << c.file;
        // The first full stop must also be the last character, so the message cannot quote a file
        // name with its extension.
        EXPECT_EQ (message.indexOfChar ('.'), message.length() - 1) << message;

        EXPECT_EQ (state.toJson(), current.toJson()) << c.file;
        EXPECT_EQ (file.getSize(), sizeBefore) << c.file;
    }

    // A minimal object is a preset: what it does not say keeps the defaults.
    const auto minimal = dir.getChildFile ("minimal.vlqsky");
    ASSERT_TRUE (minimal.replaceWithText ("{\"skyTimeUtcMs\": 1709622540000}"));
    // Starts out as Quito, so ending at Greenwich shows that a load replaces the whole state and
    // does not merge into the old one.
    AstroState state = current;
    EXPECT_TRUE (SkyPresetStore::load (minimal, state).wasOk());
    EXPECT_EQ (state.locationName, "Greenwich");
}
