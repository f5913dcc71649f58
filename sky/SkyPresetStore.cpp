#include "sky/SkyPresetStore.h"

#include "common/AtomicFile.h"
#include "common/FileNames.h"
#include "common/OutsideText.h"
#include "common/UserFolders.h"

#include "sky/AstroState.h"

#include <cstring>
#include <ctime>

juce::File SkyPresetStore::presetDirectory()
{
    auto dir = UserFolders::location (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Velquorin")
                   .getChildFile ("SkyPresets");
    (void) dir.createDirectory();
    return dir;
}

juce::String SkyPresetStore::defaultNameFor (const AstroState& state)
{
    // A long place is shortened so that the date always stays in the file name (which
    // createLegalFileName cuts at 128 characters) and the name fits the file system: otherwise
    // two moments at one long place share a file, and the second save replaces the first.
    auto place = state.locationName.isEmpty() ? juce::String ("Somewhere")
                                              : state.locationName.upToFirstOccurrenceOf (",", false, false).trim();
    place = FileNames::fitBytes (place.substring (0, maxPlaceCharacters), maxPlaceBytes).trimEnd();

    // The computer's local calendar time; 1900-01-01 00:00 when it cannot be determined.
    std::tm local {};
    const auto seconds = static_cast<std::time_t> (state.skyTimeUtcMs / 1000);
    if (::localtime_r (&seconds, &local) == nullptr)
        local = {};   // year 1900, month 1, every other field 0

    const auto year = local.tm_year + 1900LL;
    return place + " - " + juce::String (year) + "-" + juce::String (local.tm_mon + 1).paddedLeft ('0', 2) + "-"
           + juce::String (local.tm_mday).paddedLeft ('0', 2) + " " + juce::String (local.tm_hour).paddedLeft ('0', 2)
           + juce::String (local.tm_min).paddedLeft ('0', 2);
}

bool SkyPresetStore::isPresetFile (const juce::File& file)
{
    return file.getParentDirectory() == presetDirectory() && file.hasFileExtension ("vlqsky;brvsky");
}

juce::File SkyPresetStore::fileForName (const juce::String& name)
{
    // No path separators and no leading dots, so a name can neither climb out of the folder nor
    // hide its file; short enough that the name with its extension fits the file system.
    auto stem = FileNames::fitBytes (FileNames::legalName (name),
                                     FileNames::maxNameBytes - (int) std::strlen (extension)).trimEnd();
    if (stem.isEmpty())
        stem = "Sky preset";

    return presetDirectory().getChildFile (stem + extension);
}

juce::Result SkyPresetStore::save (const AstroState& state, const juce::String& name)
{
    const auto failed = juce::Result::fail ("Could not save the sky preset.");
    const auto target = fileForName (name);

    if (! isPresetFile (target) || target.isDirectory())
        return failed;

    // Replaced whole or not at all, so a full disk cannot leave a cut-off preset behind.
    const auto text = state.toJson().replace ("\n", "\r\n").toStdString();
    return AtomicFile::replaceWithData (target, text.data(), text.size()) ? juce::Result::ok() : failed;
}

juce::Array<juce::File> SkyPresetStore::list()
{
    auto files = presetDirectory().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, wildcard);

    // By full path ignoring case, so two names that differ only in case sit side by side.
    struct ByPath
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } byPath;
    files.sort (byPath, true);
    return files;
}

juce::Result SkyPresetStore::load (const juce::File& file, AstroState& state)
{
    if (! isPresetFile (file) || ! file.existsAsFile())
        return juce::Result::fail ("This sky preset could not be found.");

    const auto size = file.getSize();
    if (size == 0)
        return juce::Result::fail ("This sky preset is empty.");

    if (size > maxFileBytes)
        return juce::Result::fail ("This file is too large to be a sky preset.");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("Could not read the sky preset.");

    const auto text = OutsideText::fromBytes (bytes.getData(), bytes.getSize());

    if (OutsideText::parseJson (text).getDynamicObject() == nullptr)
        return juce::Result::fail ("This file is not a sky preset.");

    state = AstroState::fromJson (text);
    return juce::Result::ok();
}

juce::Result SkyPresetStore::remove (const juce::File& file)
{
    if (! isPresetFile (file) || ! file.existsAsFile())
        return juce::Result::fail ("This sky preset could not be found.");

    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("Could not delete the sky preset.");
}
