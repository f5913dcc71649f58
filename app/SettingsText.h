#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// The settings file's text, in JUCE's PropertiesFile layout (a PROPERTIES root, one VALUE per
// value with its "name" and "val", or the value's XML as the VALUE's child), and the one set of
// rules by which the app reads it and writes it: what the writer writes, the reader reads back
// as the same values. Nothing here touches a file.
namespace SettingsText
{
// A settings file this large is not the app's: it is not parsed. The app's own are some 25 KB;
// the largest state a patch file may hold (16 MiB) is 21.4 MiB as the base-64 text kept here.
constexpr juce::int64 maxBytes = 32 << 20;

// The app writes about ten values, each under a short name. JUCE keeps them in a list that it
// searches once per value it reads, comparing names: 200,000 values held a start back for more
// than 12 minutes. A file of more values is not read; a value with a longer name is left out.
constexpr int maxEntries = 1024;
constexpr int maxNameLength = 256;

// The audio setup's channel masks ("audioDeviceInChans", "audioDeviceOutChans") are binary
// numbers, lowest channel last, which JUCE parses in time square in their length (a million
// digits: 25 s at every start). A longer mask keeps its last (lowest) digits.
constexpr int maxChannelMaskDigits = 4096;

// Names are distinct as written: JUCE's store and the standalone wrapper compare them exactly.
// The saved processor state, in JUCE's base-64 form of a state block. A file whose state cannot
// be read is not the app's settings: the wrapper decodes it trusting the byte count it declares.
constexpr const char* savedStateKey = "filterState";
// The one value kept as XML and the one JUCE's own XML reader parses (the wrapper's audio device
// setup): it is read through the door, and written as XML only when it reads back the same.
constexpr const char* audioSetupKey = "audioSetup";

// What reading a file's bytes found.
struct Reading
{
    // The app's settings; otherwise not (not XML, cut off, beyond a cap, JUCE's binary forms,
    // which the app never wrote, or a saved state that cannot be read).
    bool isSettings = false;
    juce::StringPairArray values { false };
    juce::MemoryBlock savedState;   // the readable state among the values, else empty
    // The audio setup among the values as the XML its text reads as (what the wrapper's device
    // manager is given), else null: read once, it is neither parsed again to write it back nor
    // to tell the player about it.
    std::shared_ptr<const juce::XmlElement> audioSetup;
    bool cut = false;               // a value was shortened (see audioSetupKey)
    bool leftOut = false;           // a value was left out: a name too long, an audio setup that
                                    // is not XML, or an earlier value of a name given again
    bool changed = false;           // a name or value reads otherwise than the file holds it
};

// Reads a settings file's bytes (at most maxBytes): UTF-8, or UTF-16 with a byte-order mark. A
// VALUE gives its first child element as XML text, else its "val"; a name given again replaces
// the earlier value. An XML value whose text would not fit in a file beside the XML values before
// it is left out (that text can be six times the element, and more once written).
// [any thread, allocates]
Reading read (const void* data, std::size_t size);

// The file's text for these values, in their order. A value that the reader would not read back
// as it stands, alone or beside the others (beyond a cap), is left out, and its name added to
// leftOut. The order of keeping: the saved state first (it holds the network switches, and a
// file without it switches every service on), then the app's other own values, then the others
// in their order, each that still fits beside those kept before it. What the text would hold is
// counted before it is written, so that whatever the values (their text can be six times their
// own bytes), one text within the caps is written and read back. [any thread, allocates]
std::string write (const juce::StringPairArray& values, juce::StringArray& leftOut);

// write() for the values of this reading of these bytes, the audio setup laid out from the
// reading's XML. When the reading took them whole (nothing cut, left out or changed) and the
// text comes out as the bytes themselves, the text is not read again: it reads as they did.
// [any thread, allocates]
std::string rewrite (const Reading& reading, const void* data, std::size_t size, juce::StringArray& leftOut);

// Whether two sets of values are the same names and values in the same order, byte for byte
// (what reading a text back must give). [any thread]
bool sameValues (const juce::StringPairArray& a, const juce::StringPairArray& b);

// The saved state that a file which is not the app's settings (cut off, beyond a cap, holding a
// zero byte) still holds: the last VALUE named savedStateKey whose element is whole, when its
// state can be read. Else empty. [any thread, allocates]
juce::MemoryBlock survivingSavedState (const void* data, std::size_t size);

// The state block of an encoded saved state when it can be read, else empty.
// [any thread, allocates]
juce::MemoryBlock readableState (const juce::String& encoded);
} // namespace SettingsText
