#pragma once

#include "common/FileDescriptor.h"

#include <juce_core/juce_core.h>

// Starts that never showed the window. Each start leaves a marker file in the settings folder,
// locked (flock) for as long as the process runs, and removes it once its window has appeared.
// A marker nobody holds locked is left by a start that ended, or was killed, before its window
// appeared; one still locked belongs to an instance that is starting now, so two instances
// never count each other. When the last two starts left markers, the settings are set aside
// (SettingsFile::open), so that a start that cannot finish does not lock the player out.
// Only a regular file is a marker: a folder, FIFO, device node or link of a marker's name is
// never counted, opened or removed.
//
// On a file system that keeps no locks the marker is made unlocked. A marker there cannot be
// told from a running instance's, so none found is counted or removed: there the settings are
// never set aside for unfinished starts, and a start removes only its own marker.
class StartGuard
{
public:
    // Counts the markers of earlier unfinished starts in `folder` and leaves this start's own.
    // [message thread, at start, before the settings are read]
    explicit StartGuard (const juce::File& folder);

    // Whether the last two starts ended before their window appeared (since the last start whose
    // window did). [message thread]
    bool lastStartsUnfinished() const noexcept { return unfinished >= unfinishedToSetAside; }
    // How many of them there were, counted up to unfinishedToSetAside.
    int unfinishedStarts() const noexcept { return unfinished; }

    // Whether this start could leave its marker. Where it cannot (a folder that cannot be
    // written), markers can be neither left nor removed, so those found tell nothing: none is
    // counted. [message thread]
    bool markedThisStart() const noexcept { return marked; }

    static constexpr int unfinishedToSetAside = 2;

    // The window has appeared: this start's marker and those of the unfinished starts before it
    // are removed, and so are the files of starts killed while they made their marker (under
    // makingPrefix) that no running instance holds. Idempotent. [message thread]
    void windowAppeared();

    // This start ends before its window appeared, but not unfinished: it stops on purpose (its
    // display was lost). Its own marker is removed, so the next start does not count it; the
    // markers of earlier starts stay. Idempotent. [message thread]
    void removeOwnMarker();

    // The markers' names: ".Velquorin.start-<process id>-<time>-<count>".
    static constexpr const char* markerPrefix = ".Velquorin.start-";
    // A marker's name while it is made and locked, before it is renamed to its own: a name no
    // count reads, as the file is not locked yet when it appears.
    static constexpr const char* makingPrefix = ".Velquorin.starting-";

private:
    juce::File folder, marker;
    // This start's marker, locked. Closed without removing the marker when the guard goes: a
    // start that ends before its window appeared leaves it for the next one to count.
    FileDescriptor descriptor;
    int unfinished = 0;
    bool marked = false;

    JUCE_DECLARE_NON_COPYABLE (StartGuard)
};
