#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The app's settings file "Velquorin.settings" (in ~/.config on Linux): what it is, how it is
// read and how it is written. JUCE's PropertiesFile keeps the values in memory, and the
// standalone wrapper reads and sets them there, but JUCE neither reads nor writes the file:
// - JUCE's reader is JUCE's XML parser, which outside text can hang or crash
//   (common/OutsideText.h). The app reads the bytes through the door for outside XML and hands
//   JUCE the values it found.
// - JUCE's writer renames its temporary file over the settings without checking what reached the
//   disk: FileOutputStream takes a short write on a full disk for success, so a save there left a
//   file cut short and the next start lost every setting. The app writes through
//   common/AtomicFile, which puts the new file in place only when all of it is on the disk.
// - JUCE's writer also stores any value that its XML reader takes as XML, and tries that reader
//   on every value at every save. Here a value goes into the file as XML only when it is plain
//   XML that reads back as the very same text; every other text stays text, whatever it starts
//   with.
namespace SettingsFile
{
// XML, saved 3 s after a change and at quit.
juce::PropertiesFile::Options options();

// A settings file this large is not the app's: it is treated as damaged without being parsed.
// The app's own are some 25 KB; the largest state a patch file may hold (16 MiB) is 21.4 MiB as
// the base-64 text the settings keep it in.
constexpr juce::int64 maxBytes = 32 << 20;

// The app writes about ten values (the saved state, the audio setup, the window's place, the
// MIDI inputs switched off...), each under a short name. JUCE keeps them in a list that it
// searches once per value it reads, comparing names, so that many more values, or long names
// alike at their start, made a start take minutes (200,000 values: no window after 12 minutes).
// A file with more values is damaged; a value with a longer name is left out.
constexpr int maxEntries = 1024;
constexpr int maxNameLength = 256;

// The value the standalone wrapper reads as XML (its audio device manager's setup), with JUCE's
// own reader: it must be XML that passed the door, or it is left out.
constexpr const char* audioSetupKey = "audioSetup";

// The audio setup's channel masks ("audioDeviceInChans", "audioDeviceOutChans") are binary
// numbers, one digit per channel, lowest channel last. JUCE's BigInteger::parseString takes time
// in the square of their length: a million digits held the window back 25 s at every start. No
// device has this many channels; a longer mask keeps its last (lowest) digits.
constexpr int maxChannelMaskDigits = 4096;

// The settings in memory, written only by write(): a few seconds after a value changed (as
// JUCE's own save would), and when the app asks. [message thread]
class Store final : public juce::PropertiesFile,
                    private juce::ChangeListener
{
public:
    // Values are put in by open(); options.getDefaultFile() is where write() puts them, unless
    // options.doNotSave. With writeFailing, the first failure to write is not logged (the user
    // was already told the file cannot be written).
    Store (const juce::PropertiesFile::Options& options, bool writeFailing);
    ~Store() override;

    // Writes the file whole when a value changed since the last write, or leaves the file on
    // disk as it was. Returns whether the file holds the values now. The first failure of a run
    // is logged with the file's path; a write that succeeds ends the run. [message thread]
    bool write();

private:
    // A value changed: the write follows after the options' millisecondsBeforeSaving.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    struct DelayedWrite final : juce::Timer
    {
        explicit DelayedWrite (Store& s) : store (s) {}
        void timerCallback() override;
        Store& store;
    };

    juce::File target;
    int delayMs;
    bool mayWrite, failing;
    DelayedWrite delayedWrite { *this };

    JUCE_DECLARE_NON_COPYABLE (Store)
};

// The file's text for these values, as write() puts it on the disk: JUCE's layout (PROPERTIES,
// one VALUE per value), a value that is plain XML as a child element, every other as text. The
// next start reads it through the door as the same values. [any thread, allocates]
std::string fileTextOf (const juce::StringPairArray& values);

// The settings as the app reads them, and one sentence for the log and the window about what was
// found (empty when the file was fine or absent).
struct Opened
{
    std::unique_ptr<Store> settings;
    juce::String notice;
    // The network allow mask of the saved state in a settings file that was set aside, when one
    // could be read (else -1): the defaults used instead never switch those services on.
    int keptNetAllowMask = -1;
};

// Reads the settings file (only a regular file of at most maxBytes, UTF-8 or UTF-16 with a
// byte-order mark) through the door, and puts in its place the text write() makes of the values
// read when the file differs from it:
// - a file that differs from that text only in its layout is rewritten without a word; when it
//   cannot be rewritten (a folder that cannot be written, a full disk) its values are used all
//   the same, one sentence says that nothing will be saved while it cannot be written, and the
//   file stays as it is;
// - a file from which something was cut (an audio setup value too costly for JUCE's reader, a
//   channel mask longer than maxChannelMaskDigits) or left out (an audio setup that is not XML, a name too
//   long) is moved aside to "Velquorin.settings.damaged-<time>", the rest used and written in its
//   place;
// - a file that cannot be read as the app's settings (not XML, cut off, too large, too many
//   entries, a folder, FIFO or device in its place, JUCE's binary forms, which the app never
//   wrote, or a saved processor state in it that is not a readable state) is moved aside and
//   the defaults are used, so that they are never saved over it;
// - with lastStartsUnfinished (StartGuard), the file is moved aside whatever it holds.
// A file moved aside keeps its network allow mask in Opened when its saved state can be read.
// When a file that is not wholly read cannot be moved aside, options.doNotSave is set and the
// sentence says nothing will be saved over it. Two instances starting at once take turns (a lock
// on the settings folder). [message thread, once at start]
Opened open (juce::PropertiesFile::Options& options, bool lastStartsUnfinished = false);

// The saved processor state ("filterState") as bytes; empty when there is none. A state that
// cannot be read is taken out of the settings first, because the standalone wrapper decodes it
// trusting the byte count it declares, and a hostile count ends the process. [message thread]
juce::MemoryBlock takeSavedState (juce::PropertiesFile& settings);
} // namespace SettingsFile
