/*
 * Finds a user folder by looking its type up in a fixed table and then scanning user-dirs.dirs for
 * that entry's name. The first matching line whose value is an existing folder wins; otherwise the
 * table's fallback is returned. Nothing is cached, so each lookup of a type in the table reads the
 * file again.
 */
#include "common/UserFolders.h"

#include "common/OutsideText.h"
#include "common/RegularFile.h"

#include <algorithm>
#include <iterator>

namespace
{
struct XdgFolder
{
    juce::File::SpecialLocationType type;
    const char* name;
    const char* fallback;
};

// JUCE's table (juce_linux_Files.cpp, getSpecialLocation).
constexpr XdgFolder xdgFolders[] = {
    { juce::File::userDocumentsDirectory, "XDG_DOCUMENTS_DIR", "~/Documents" },
    { juce::File::userMusicDirectory, "XDG_MUSIC_DIR", "~/Music" },
    { juce::File::userMoviesDirectory, "XDG_VIDEOS_DIR", "~/Videos" },
    { juce::File::userPicturesDirectory, "XDG_PICTURES_DIR", "~/Pictures" },
    { juce::File::userDesktopDirectory, "XDG_DESKTOP_DIR", "~/Desktop" },
    { juce::File::userApplicationDataDirectory, "XDG_CONFIG_HOME", "~/.config" },
};

// A refused or failed read gives no lines, so location() goes straight on to the fallback.
juce::StringArray userDirsLines()
{
    juce::MemoryBlock bytes;
    juce::StringArray lines;
    if (RegularFile::read (juce::File ("~/.config/user-dirs.dirs"), UserFolders::maxUserDirsBytes, bytes) == RegularFile::Problem::none)
        lines.addLines (OutsideText::fromBytes (bytes.getData(), bytes.getSize()));
    return lines;
}

// A path as juce::File's constructor takes it: a relative one is taken from the working folder
// (JUCE does the same, after an assertion in debug builds).
juce::File pathOf (const juce::String& text)
{
    // Without this, an empty value would become the working folder itself, which exists and would
    // be accepted.
    if (text.isEmpty())
        return {};
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

juce::File UserFolders::location (juce::File::SpecialLocationType type)
{
    const auto* folder = std::find_if (std::begin (xdgFolders), std::end (xdgFolders), [type] (const XdgFolder& f) { return f.type == type; });
    if (folder == std::end (xdgFolders))
        return juce::File::getSpecialLocation (type);

    // As JUCE's resolveXDGFolder: XDG_MUSIC_DIR="$HOME/Music" is /home/user/Music.
    for (const auto& line : userDirsLines())
    {
        const auto trimmed = line.trimStart();
        if (! trimmed.startsWith (folder->name))
            continue;
        // White space must go before the quotes: unquoted() looks only at the two ends, so a blank
        // after the closing quote would leave that quote in the path.
        const auto path = pathOf (trimmed.replace ("$HOME", juce::File ("~").getFullPathName())
                                      .fromFirstOccurrenceOf ("=", false, false)
                                      .trim()
                                      .unquoted());
        if (path.isDirectory())
            return path;
    }
    // Returned whether or not the folder exists.
    return juce::File (folder->fallback);
}
