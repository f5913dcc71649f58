#pragma once

#include "app/SettingsPolicy.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The app's settings file "Velquorin.settings" (in ~/.config on Linux). JUCE's PropertiesFile
// keeps the values in memory, where the standalone wrapper reads and sets them, but JUCE neither
// reads nor writes the file: its reader is JUCE's XML parser, which outside text can hang or
// crash, and its writer took a short write on a full disk for success. The app reads the file
// through the door for outside XML (SettingsText) and writes it through common/AtomicFile, which
// puts a file in place only when all of it is on the disk; SettingsPolicy decides what a start
// does with what it finds.
namespace SettingsFile
{
// XML, saved 3 s after a change and at quit.
juce::PropertiesFile::Options options();

// The settings in memory, written only by write(): a few seconds after a value changed (as
// JUCE's own save would), and when the app asks. [message thread]
class Store final : public juce::PropertiesFile,
                    private juce::ChangeListener
{
public:
    // Holds `values`, which the file on disk holds as well; options.getDefaultFile() is where
    // write() puts them, unless options.doNotSave. With writeFailing, the first failure to write
    // is not logged (the user was already told the file cannot be written).
    Store (const juce::PropertiesFile::Options& options, const juce::StringPairArray& values, bool writeFailing);
    ~Store() override;

    // Writes the file whole when a value changed since the last write, or leaves the file on
    // disk as it was. A value that the next start would not read back as it stands is left out
    // of the file and the store, with one line in the log; the saved state is the last to go,
    // and where even it would not fit, the defaults keeping its network switches take its place
    // in both (SettingsPolicy::write). When the file on disk holds a value so lost, it is kept
    // beside its replacement as a damaged copy (one sentence in the log) once the replacement is
    // in place; where no copy can be made nothing is written over it. Returns whether the file
    // holds the values now. The first failure of a run is logged with the file's path; a write
    // that succeeds ends the run. [message thread]
    bool write();

private:
    // A value changed: the write follows after the options' millisecondsBeforeSaving.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Logs the first failure of a run; returns false.
    bool writeFailed();

    struct DelayedWrite final : juce::Timer
    {
        explicit DelayedWrite (Store& s) : store (s) {}
        void timerCallback() override;
        Store& store;
    };

    juce::File target;
    int delayMs;
    bool mayWrite, failing;
    juce::StringArray namesOnDisk;   // of the player's values the file on disk holds
    bool copyOwed = false;           // a value of the file on disk was left out, and no copy kept yet
    DelayedWrite delayedWrite { *this };

    JUCE_DECLARE_NON_COPYABLE (Store)
};

// The settings as the app reads them, and one sentence for the log and the window about what was
// found (empty when the file was fine or absent).
struct Opened
{
    std::unique_ptr<Store> settings;
    juce::String notice;
    // The audio setup the settings hold, as the XML the reader read (what the wrapper's device
    // manager is given), else null: a large one takes JUCE's reader most of a second.
    std::shared_ptr<const juce::XmlElement> audioSetup;
};

// Reads what is in the settings file's place (only a regular file of at most
// SettingsText::maxBytes is read) and does what SettingsPolicy::plan says: a file kept aside is
// exchanged with its replacement in one step, so that a start killed at any moment leaves the
// old file or the whole replacement in place. When the replacement cannot be written, the file
// stays as it is and options.doNotSave is set. Two instances starting at once take turns (a lock
// on the settings folder). [message thread, once at start]
Opened open (juce::PropertiesFile::Options& options,
             SettingsPolicy::EarlierStarts starts = SettingsPolicy::EarlierStarts::finished);

// Whether a file name is that of a settings file's copy kept aside, as open() and Store::write
// name them: settingsName + ".damaged-" + YYYYMMDD-HHMMSS, and "-2", "-3"... when that name was
// taken. [any thread]
bool isKeptCopyName (const juce::String& name, const juce::String& settingsName);

// The saved processor state as bytes, for its network allow mask; empty when there is none. A
// state that cannot be read is taken out of the settings first, because the standalone wrapper
// decodes it trusting the byte count it declares, and a hostile count ends the process. So are
// the defaults that stand in for a file set aside (SettingsPolicy::isStandInDefaults): the
// wrapper then restores nothing, and a new processor is those defaults. [message thread]
juce::MemoryBlock takeSavedState (juce::PropertiesFile& settings);

// Puts back the defaults that stand in for a file set aside, when `taken` (what takeSavedState
// returned) is those defaults and nothing took their place: once the wrapper has restored what
// it restores, every save keeps their allow mask until the processor's own state replaces them,
// also in a run that never saves that state (a self-capture run). [message thread]
void putBackStandIn (juce::PropertiesFile& settings, const juce::MemoryBlock& taken);
} // namespace SettingsFile
