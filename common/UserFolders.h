#pragma once

#include <juce_core/juce_core.h>

// The user's folders (Documents, Music, Desktop, the application-data folder...) as JUCE finds
// them on Linux, from ~/.config/user-dirs.dirs, but with that file read only when it is a regular
// file of at most maxUserDirsBytes: JUCE's own reader (File::getSpecialLocation) opens whatever
// is there, and a FIFO in its place blocked the app's start for ever. Every folder the app asks
// for goes through here.
namespace UserFolders
{
// A real user-dirs.dirs is a few hundred bytes.
constexpr juce::int64 maxUserDirsBytes = 65536;

// The folder File::getSpecialLocation (type) gives for a normal user-dirs.dirs or none: the
// first line starting with the folder's XDG name whose value ("$HOME" replaced) is an existing
// folder, else JUCE's default (~/Documents, ~/.config...). A user-dirs.dirs that is not a regular
// file, or is larger than the cap, counts as absent. Other types are JUCE's answer.
// [any thread; does I/O]
juce::File location (juce::File::SpecialLocationType type);
} // namespace UserFolders
