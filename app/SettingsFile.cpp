#include "app/SettingsFile.h"

#include "common/AtomicFile.h"
#include "common/FolderLock.h"
#include "common/OutsideText.h"
#include "common/RegularFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
using SettingsPolicy::Found;

// A user's name, or the number where the system knows no name for it.
juce::String userName (uid_t uid)
{
    struct passwd entry {};
    struct passwd* result = nullptr;
    char buffer[1024];
    if (::getpwuid_r (uid, &entry, buffer, sizeof (buffer), &result) == 0 && result != nullptr)
        return juce::String::fromUTF8 (result->pw_name);
    return juce::String ((juce::int64) uid);
}

// What is in the settings file's place. [message thread; does I/O]
Found find (const juce::File& file)
{
    Found found;
    switch (RegularFile::read (file, SettingsText::maxBytes, found.bytes))
    {
        case RegularFile::Problem::none:
            found.kind = Found::Kind::read;
            found.reading = SettingsText::read (found.bytes.getData(), found.bytes.getSize());
            break;
        case RegularFile::Problem::missing:
            // A link to nowhere (a synced folder not mounted yet, say) is kept aside like any
            // entry that is not the settings, never replaced by the first save.
            found.kind = file.isSymbolicLink() ? Found::Kind::refused : Found::Kind::nothing;
            break;
        case RegularFile::Problem::unreadable:
        {
            // Left by a run as another user (with sudo): the sentence says whose it is.
            const auto path = file.getFullPathName();
            struct stat info {};
            const bool denied = ::access (path.toRawUTF8(), R_OK) != 0 && errno == EACCES;
            if (denied && ::stat (path.toRawUTF8(), &info) == 0)
            {
                found.kind = Found::Kind::forbidden;
                found.owner = userName (info.st_uid);
                found.user = userName (::geteuid());
                break;
            }
            found.kind = Found::Kind::refused;
            break;
        }
        case RegularFile::Problem::notRegular:
        case RegularFile::Problem::tooLarge:
            found.kind = Found::Kind::refused;
            break;
    }
    return found;
}

constexpr const char* keptCopyMark = ".damaged-";

// Whether text holds count ASCII digits from `from` on (at least one).
bool digitsAt (const juce::String& text, int from, int count)
{
    if (count < 1 || from + count > text.length())
        return false;
    for (int i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// "Velquorin.settings.damaged-20260131-174502", with "-2", "-3"... when that name is taken
// (isKeptCopyName reads the form).
juce::File damagedCopyName (const juce::File& file)
{
    const auto name = file.getFileName() + keptCopyMark + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto copy = file.getSiblingFile (name);
    for (int n = 2; copy.exists() || copy.isSymbolicLink(); ++n)
        copy = file.getSiblingFile (name + "-" + juce::String (n));
    return copy;
}

// Gives the entry in the file's place (whatever it is; a link is not followed) a second name, a
// damaged copy's, and returns it; nothing when the file system makes no such link, with errno
// set (ENOENT: nothing is there). [message thread; does I/O]
juce::File linkAside (const juce::File& file)
{
    const auto path = file.getFullPathName();
    int error = EEXIST;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt)   // EEXIST: another instance took the name first
    {
        const auto copy = damagedCopyName (file);
        if (::linkat (AT_FDCWD, path.toRawUTF8(), AT_FDCWD, copy.getFullPathName().toRawUTF8(), 0) == 0)
            return copy;
        error = errno;
    }
    errno = error;
    return {};
}

// Puts `text` in the file's place and keeps whatever was there (a file, a folder, a FIFO...)
// beside it as a damaged copy, in one step: the text is written whole under the copy's name,
// then the two names are exchanged (renameat2's RENAME_EXCHANGE), so that a kill at any moment
// leaves the old entry or the whole text in the file's place. Returns the copy, or nothing, with
// the place as it was, when the text cannot be written or the entry not kept aside.
// [message thread; does I/O]
juce::File keepAsideAndReplace (const juce::File& file, const std::string& text)
{
    // The replacement keeps a regular file's owner and mode (a file the player kept private stays
    // so; one of theirs that a run with sudo sets aside stays theirs), but stays the owner's to
    // read and write.
    const auto kept = damagedCopyName (file);
    if (! AtomicFile::tryReplaceWithDataLike (kept, file, text.data(), text.size()))
        return {};
    const auto path = file.getFullPathName();
    const auto keptPath = kept.getFullPathName();
    struct stat info {};
    const bool found = ::lstat (path.toRawUTF8(), &info) == 0;
    if (found && S_ISREG (info.st_mode))
        ::chmod (keptPath.toRawUTF8(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR);

    if (::renameat2 (AT_FDCWD, keptPath.toRawUTF8(), AT_FDCWD, path.toRawUTF8(), RENAME_EXCHANGE) == 0)
        return kept;

    // A file system that cannot exchange names (NFS answers EINVAL): the old entry is linked
    // aside, then the text renamed over it, so that the place is never empty. One that makes no
    // links either sets nothing aside. A folder cannot be linked: it is moved aside and the text
    // moved in, and only there a kill between the two leaves the place empty.
    if (found && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
    {
        if (! S_ISDIR (info.st_mode))
        {
            if (const auto aside = linkAside (file); aside != juce::File())
            {
                if (::rename (keptPath.toRawUTF8(), path.toRawUTF8()) == 0)
                    return aside;
                ::unlink (aside.getFullPathName().toRawUTF8());
            }
        }
        else if (const auto aside = damagedCopyName (file); ::rename (path.toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        {
            if (::rename (keptPath.toRawUTF8(), path.toRawUTF8()) == 0)
                return aside;
            ::rename (aside.getFullPathName().toRawUTF8(), path.toRawUTF8());
        }
    }
    ::unlink (keptPath.toRawUTF8());
    return {};
}

// Two instances starting at once take turns, from reading the file to handing its values to
// JUCE. A start waits for the other at most a few seconds (what the other does in its turn takes
// well under one).
constexpr int settingsTurnWaitMs = 5000;

// JUCE's PropertiesFile is given no file and never writes one: Store::write() does.
juce::PropertiesFile::Options withoutJucesSave (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

juce::PropertiesFile::Options SettingsFile::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Velquorin";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

SettingsFile::Store::Store (const juce::PropertiesFile::Options& settingsOptions, const juce::StringPairArray& values, bool writeFailing)
    : juce::PropertiesFile (juce::File(), withoutJucesSave (settingsOptions)),
      target (settingsOptions.getDefaultFile()),
      delayMs (settingsOptions.millisecondsBeforeSaving),
      mayWrite (! settingsOptions.doNotSave),
      failing (writeFailing),
      namesOnDisk (values.getAllKeys())
{
    getAllProperties().addArray (values);
    addChangeListener (this);
}

SettingsFile::Store::~Store()
{
    removeChangeListener (this);
    delayedWrite.stopTimer();
}

void SettingsFile::Store::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (delayMs >= 0 && ! delayedWrite.isTimerRunning())
        delayedWrite.startTimer (juce::jmax (1, delayMs));
}

void SettingsFile::Store::DelayedWrite::timerCallback()
{
    stopTimer();
    store.write();
}

bool SettingsFile::Store::write()
{
    delayedWrite.stopTimer();
    if (! mayWrite)
        return false;

    SettingsPolicy::Written written;
    juce::StringArray namesWritten;
    {
        const juce::ScopedLock valuesLock (getLock());
        if (! needsToBeSaved())
            return true;
        // The store keeps what the file will hold, so that what is left out is said once.
        written = SettingsPolicy::write (getAllProperties());
        namesWritten = getAllProperties().getAllKeys();
    }
    for (const auto& name : written.leftOut)
    {
        juce::Logger::writeToLog ("The setting \"" + OutsideText::boundedName (name)
                                  + "\" was left out of the settings file: the next start could not read it back.");
        copyOwed = copyOwed || namesOnDisk.contains (name);
    }
    if (written.standIn)
    {
        juce::Logger::writeToLog ("The saved state would not fit in the settings file once written; the file keeps its network switches "
                                  "in its place.");
        copyOwed = copyOwed || namesOnDisk.contains (SettingsText::savedStateKey);
        // What the file holds then is no state of the player's: replacing it loses nothing.
        namesWritten.removeString (SettingsText::savedStateKey);
    }

    // A value the file on disk holds is never dropped without a copy: the file is given a second
    // name before its replacement goes in (where nothing is on disk any more, nothing is lost).
    // A replacement that fails leaves no new name behind, and the copy is still owed.
    juce::File kept;
    if (copyOwed)
    {
        kept = linkAside (target);
        if (kept == juce::File() && errno != ENOENT)
            return writeFailed();
    }

    if (AtomicFile::tryReplaceWithData (target, written.text.data(), written.text.size()))
    {
        if (kept != juce::File())
            juce::Logger::writeToLog ("Part of the settings file could not be written back and was left out; the whole file was kept as "
                                      + kept.getFullPathName() + ".");
        copyOwed = false;
        setNeedsToBeSaved (false);
        failing = false;
        namesOnDisk = namesWritten;
        return true;
    }
    if (kept != juce::File())
        ::unlink (kept.getFullPathName().toRawUTF8());
    return writeFailed();
}

bool SettingsFile::Store::writeFailed()
{
    if (! failing)
        juce::Logger::writeToLog ("Could not write the settings file " + target.getFullPathName());
    failing = true;
    return false;
}

SettingsFile::Opened SettingsFile::open (juce::PropertiesFile::Options& options, SettingsPolicy::EarlierStarts starts)
{
    const auto file = options.getDefaultFile();
    const FolderLock turn (file.getParentDirectory(), settingsTurnWaitMs);
    if (turn.timedOut())
        juce::Logger::writeToLog ("Another start held the settings folder for 5 s; the settings are read without waiting longer.");

    const auto found = find (file);
    const auto plan = SettingsPolicy::plan (found, starts);

    SettingsPolicy::Outcome outcome;
    outcome.file = file;
    if (! plan.text.empty())
    {
        if (plan.keepAside)
        {
            outcome.kept = keepAsideAndReplace (file, plan.text);
            outcome.inPlace = outcome.kept != juce::File();
        }
        else
        {
            outcome.inPlace = AtomicFile::tryReplaceWithData (file, plan.text.data(), plan.text.size());
        }
    }
    if (! outcome.inPlace)
        outcome.folderWritable = ::access (file.getParentDirectory().getFullPathName().toRawUTF8(), W_OK) == 0;

    // A file not read whole is never saved over unless it was kept aside.
    if (plan.keepAside && ! outcome.inPlace)
        options.doNotSave = true;

    using Why = SettingsPolicy::Plan::Why;
    const bool toldUnsaved = ! outcome.inPlace
                          || (starts == SettingsPolicy::EarlierStarts::unknown && (plan.why == Why::nothing || plan.why == Why::asWritten));

    Opened opened;
    opened.settings = std::make_unique<Store> (options, plan.values, toldUnsaved);
    opened.notice = SettingsPolicy::notice (plan, found, starts, outcome);
    opened.audioSetup = plan.audioSetup;
    return opened;
}

juce::MemoryBlock SettingsFile::takeSavedState (juce::PropertiesFile& settings)
{
    const auto encoded = settings.getValue (SettingsText::savedStateKey);
    auto block = SettingsText::readableState (encoded);
    if ((encoded.isNotEmpty() && block.isEmpty()) || SettingsPolicy::isStandInDefaults (block))
        settings.removeValue (SettingsText::savedStateKey);
    return block;
}

bool SettingsFile::isKeptCopyName (const juce::String& name, const juce::String& settingsName)
{
    const auto prefix = settingsName + keptCopyMark;
    const auto stamp = name.substring (prefix.length());
    if (! name.startsWith (prefix) || ! digitsAt (stamp, 0, 8) || stamp[8] != '-' || ! digitsAt (stamp, 9, 6))
        return false;
    const auto n = stamp.substring (16);
    return stamp.length() == 15
        || (stamp[15] == '-' && digitsAt (n, 0, n.length()) && n.length() <= 9 && n[0] != '0' && n != "1");
}

void SettingsFile::putBackStandIn (juce::PropertiesFile& settings, const juce::MemoryBlock& taken)
{
    if (! settings.containsKey (SettingsText::savedStateKey) && SettingsPolicy::isStandInDefaults (taken))
        settings.setValue (SettingsText::savedStateKey, taken.toBase64Encoding());
}
