#pragma once

#include "app/SettingsText.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// What a start does with what it finds in the settings file's place, and the one sentence that
// says so. The rule: a file is never written over unless every value it holds reads back the
// same, or it was kept beside its replacement ("Velquorin.settings.damaged-<time>") in the same
// step; and a file set aside never switches on a network service that it had switched off. Only
// decisions live here: SettingsFile reads and writes the files.
namespace SettingsPolicy
{
// What the start guard knows of the starts before this one.
enum class EarlierStarts
{
    finished,            // the last start showed its window, or there was none
    lastTwoUnfinished,   // the last two ended before their window appeared
    unknown              // the settings folder cannot be written, so starts cannot be marked
};

// What is in the settings file's place.
struct Found
{
    enum class Kind
    {
        nothing,
        read,        // a regular file, read whole: bytes and reading
        refused,     // a folder, FIFO or device, a link to nowhere, a file too large, or one that
                     // could not be read
        forbidden    // a file this user may not read
    };
    Kind kind = Kind::nothing;
    juce::MemoryBlock bytes;
    SettingsText::Reading reading;
    juce::String owner, user;   // forbidden: who owns the file, and who runs the app
};

// What the start will do.
struct Plan
{
    enum class Why
    {
        nothing,      // no file
        asWritten,    // the app's text as it stands
        relaid,       // the same values laid out otherwise: rewritten without a word
        part,         // a value cut, left out or changed, or one that would not fit once
                      // written: the rest stands in its place
        unreadable,   // not the app's settings: the defaults stand in its place
        forbidden,    // the same, for a file this user may not read
        unfinished    // set aside after two unfinished starts: the defaults stand in its place
    };
    Why why = Why::nothing;
    bool cut = false, leftOut = false, changed = false;   // Why::part: what befell the values as read
    bool wouldNotFit = false;                    // Why::part: a value read whole was left out of the text
    juce::StringPairArray values { false };      // what the start uses
    std::shared_ptr<const juce::XmlElement> audioSetup;   // the audio setup among them as XML, else null
    std::string text;                            // what stands in the file's place; empty: nothing
    bool keepAside = false;                      // the file is kept beside `text`
    int keptMask = -1;                           // the network allow mask the defaults keep
    bool nothingReadable = false;                // no saved state could be read for that mask
};

// [any thread, allocates]
Plan plan (const Found& found, EarlierStarts starts);

// What happened, as the start's one sentence (empty when there is nothing to say).
struct Outcome
{
    juce::File file;
    juce::File kept;              // the file's copy beside it, when it was kept aside
    bool inPlace = true;          // the plan's text stands in the file's place (or was not needed)
    bool folderWritable = true;
};

// [any thread, allocates]
juce::String notice (const Plan& plan, const Found& found, EarlierStarts starts, const Outcome& outcome);

// The defaults with this network allow mask, as the values that stand in for a file set aside: a
// saved state holding nothing but the mask (in the form whose masks read as they stand). A start
// that finds it puts the mask in force and lets a new processor be the rest (isStandInDefaults).
// [any thread, allocates]
juce::StringPairArray defaultsKeeping (int netAllowMask);

// Whether a saved state holds nothing but an allow mask: no parameter, and no property but the
// mask and its form. Restoring it would leave the parameters out of what the processor saves
// next (JUCE writes a parameter's value only once it changed), so such a state is not restored.
// [any thread, allocates]
bool isStandInDefaults (const juce::MemoryBlock& state);

// The settings file's text for some values, and what befell them on the way.
struct Written
{
    std::string text;
    juce::StringArray leftOut;   // the names of the values left out
    bool standIn = false;        // the saved state would not fit: the defaults keeping its mask took its place
};

// The file's text for `values`, which become the values it holds: SettingsText's text, which
// keeps the saved state before every other value, and takes out of them each value it leaves
// out. Where even the saved state would not fit, the defaults keeping its network allow mask
// (defaultsKeeping; every service off when the state cannot be read) take its place, so that a
// text the app writes never lacks the switches it was given. With `readFrom`, the values are that
// file's reading (SettingsText::rewrite). The one place where a start and a save get their text.
// [any thread, allocates]
Written write (juce::StringPairArray& values, const Found* readFrom = nullptr);
} // namespace SettingsPolicy
