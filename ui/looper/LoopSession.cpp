/*
 * Writes the looper's state to a session folder and reads it back. Saving builds the WAV, MIDI and
 * JSON files in a hidden folder and moves it into place at the end. Loading checks everything into
 * a Loaded object without touching the instrument, and apply then hands that object to the station
 * and the processor. The Fields reader does the type and range checks of the JSON, and the layer
 * file names come from one helper, so both directions agree on them.
 */
#include "ui/looper/LoopSession.h"

#include "common/AtomicFile.h"
#include "common/Base64Block.h"
#include "common/AudioFileOpen.h"
#include "common/FolderLock.h"
#include "common/OutsideText.h"
#include "common/RegularFile.h"
#include "ui/looper/LayerEdits.h"

#include <cmath>
#include <new>

namespace
{
const char* const invalidSession = "Invalid session.";
const char* const invalidWav = "Missing or invalid loop WAV.";

// Slots count from 0 and file names from 1: slot 0 with ".wav" gives "loop-1.wav".
juce::String layerName (int slot, const char* extension)
{
    return "loop-" + juce::String (slot + 1) + extension;
}

//==================================================================================================
// Saving

bool writeLoopWav (const juce::File& file, const LoopStation::Clip& clip)
{
    const int frames = clip.loopLength();
    // A FileOutputStream on an existing file appends to it, so `file` must not exist yet; save
    // meets this by writing into a newly made folder.
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk() || frames < 1 || clip.audio.getNumChannels() < 2)
        return false;

    juce::WavAudioFormat wav;
    // When no writer can be made the stream is not taken over, so the unique_ptr keeps it until
    // the null check below has passed.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), clip.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (clip.audio, 0, frames))
        return false;
    // Must happen before the size is read, or buffered samples would be missing from it. One
    // second at 48000 Hz needs at least 48000 * 2 * 3 = 288000 bytes; the WAV header comes on top,
    // hence "at least" and not "equal".
    writer.reset();   // flushes and closes the file

    // A full disk does not always fail the write itself: the samples must be on the disk.
    return file.getSize() >= (juce::int64) frames * 2 * 3;
}

// Mute, gain and MIDI mode come from the slot, the rest from the clip. The keys must match those
// load reads; a key renamed on one side only would quietly load as its fallback.
juce::var clipObject (int slot, const LoopStation::Clip& clip, const LoopStation::Slot& layer)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("midiMode", layer.midiMode.load());
    object->setProperty ("slot", slot);
    object->setProperty ("file", layerName (slot, ".wav"));
    object->setProperty ("sequenceSlot", clip.sequenceSlot);
    object->setProperty ("sequenceSteps", clip.sequenceSteps);
    object->setProperty ("bars", clip.bars);
    object->setProperty ("source", clip.source);
    object->setProperty ("bpm", clip.bpm);
    object->setProperty ("origin", clip.origin);
    object->setProperty ("muted", layer.muted.load());
    object->setProperty ("gain", (double) layer.gain.load());
    return juce::var (object);
}

// The framework's multi-line JSON with every line ended by CR LF, as UTF-8 without a BOM.
juce::MemoryBlock jsonText (const juce::var& value)
{
    // CR LF is first reduced to LF so that a line already ended by CR LF does not become CR CR LF.
    auto text = juce::JSON::toString (value, false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
    if (! text.endsWith ("\r\n"))
        text << "\r\n";
    // The byte count leaves out the terminating zero, so none ends up in the file.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

//==================================================================================================
// Loading: the checks of the numbers in "session.json"

// Reads the values of one JSON object; the first value that does not pass marks it failed.
class Fields
{
public:
    // Keeps a bare pointer into the JSON value, so that value must outlive this reader. Anything
    // but an object gives null, and each key then counts as absent.
    explicit Fields (const juce::var& v) : object (v.getDynamicObject()) {}

    // Has to be asked separately: on a value that is no object the readers return their fallbacks
    // without marking a failure.
    bool isObject() const noexcept { return object != nullptr; }
    // A failure stays set, so a caller can read a whole group of keys and check once at the end.
    bool failed() const noexcept { return ! passed; }

    // A finite number; `fallback` when the key is absent.
    double number (const char* key, double fallback)
    {
        const auto* v = find (key);
        if (v == nullptr)
            return fallback;
        // Text such as "120" and true/false fail here; they are not converted.
        if (! (v->isInt() || v->isInt64() || v->isDouble()) || ! std::isfinite ((double) *v))
            return fail (fallback);
        return (double) *v;
    }

    // A value brought into low..high: a finite number as it is, a value that is no number as
    // the framework reads one (text by its leading number, anything else as 0); a number that
    // is not finite fails. `fallback` when the key is absent.
    double clamped (const char* key, double fallback, double low, double high)
    {
        const auto* v = find (key);
        if (v == nullptr)
            return fallback;
        const double d = (double) *v;
        // Only real number types can fail. For a tempo limited to 20..400, the text "abc" reads as
        // 0 and becomes 20, while 500 becomes 400.
        if ((v->isInt() || v->isInt64() || v->isDouble()) && ! std::isfinite (d))
            return fail (fallback);
        // NaN needs its own case because jlimit's comparisons are all false for it and would let
        // it through.
        return std::isnan (d) ? low : juce::jlimit (low, high, d);
    }

    // A number brought into low..high, as an integer (toward zero).
    int integer (const char* key, int fallback, int low, int high)
    {
        // Limited while still a double, since converting a double outside int's range is
        // undefined. With limits 1..8, 1e300 gives 8 and 2.9 gives 2. The fallback is limited as
        // well.
        return (int) juce::jlimit ((double) low, (double) high, number (key, fallback));
    }

    // true / false (a number counts as true when it is not 0); false when absent.
    bool flag (const char* key)
    {
        const auto* v = find (key);
        if (v == nullptr)
            return false;
        if (v->isBool() || v->isInt() || v->isInt64() || v->isDouble())
            return (bool) *v;
        // Text fails too, even "true".
        return fail (false);
    }

    // Text; empty when absent.
    juce::String text (const char* key)
    {
        const auto* v = find (key);
        if (v == nullptr)
            return {};
        if (! v->isString())
            return fail (juce::String());
        return v->toString();
    }

    // Null when the key is absent or there is no object; a key holding JSON null still returns a
    // pointer. The pointer is into the object and lives no longer than it.
    const juce::var* find (const char* key) const
    {
        return object != nullptr ? object->getProperties().getVarPointer (key) : nullptr;
    }

private:
    // Hands the value back so that a reader can mark the failure and return in one statement.
    template <typename T>
    T fail (T value)
    {
        passed = false;
        return value;
    }

    juce::DynamicObject* object;
    bool passed = true;
};

// A layer as decoded before its audio is read: the clip with its settings and MIDI, and the
// open WAV it will read.
struct PendingLayer
{
    int slot = -1;
    std::unique_ptr<LoopStation::Clip> clip;
    // Stays open from the header check until the audio is read in load's second pass.
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// A save's temporary folder: hidden, "(saving)" after the session's own name.
bool isUnfinishedSave (const juce::String& name)
{
    // Looks for the mark anywhere in the name, because a number in brackets may follow it when the
    // first choice of name was taken: ".Jam (saving) (2)".
    return name.startsWithChar ('.') && name.contains (" (saving)");
}

// The largest origin that still counts samples exactly.
constexpr double largestOrigin = 9007199254740992.0;   // 2^53
} // namespace

// Leftovers are cleared first, then the layers are written, then the metadata, and the move comes
// last. Once the temporary folder is locked, each failure leaves through `abandon`, which deletes
// the folder.
juce::String LoopSession::save (const juce::File& sessions, const juce::String& typedName, const juce::String& safeName,
                                LoopStation& station, MorvanelProcessor& processor, juce::Time now, juce::File* saved)
{
    clearUnfinishedSaves (sessions);
    const auto target = sessions.getNonexistentChildFile (safeName + " - " + now.formatted ("%Y-%m-%d %H-%M-%S"), {}, true);
    // Everything is written into a hidden folder beside it, moved into place when complete.
    const auto temporary = sessions.getNonexistentChildFile ("." + target.getFileName() + " (saving)", {}, true);
    // `sessions` itself must already exist; it is not created here.
    if (! sessions.isDirectory() || ! temporary.createDirectory())
        return "Could not create session folder.";
    // Held until the function returns, so that a clean-up running meanwhile does not take this
    // folder for a leftover.
    const FolderLock saving (temporary, FolderLock::waitForever);
    const auto abandon = [&temporary] (const char* sentence)
    {
        temporary.deleteRecursively();
        juce::Logger::writeToLog ("Loop session not saved: " + juce::String (sentence));
        return juce::String (sentence);
    };

    // Where the file system keeps no locks the save goes on without one: another instance's
    // clearUnfinishedSaves removes only what it can lock, so it leaves this folder alone there.
    if (! saving.heldWhereSupported())
        return abandon ("Could not create session folder.");

    juce::Array<juce::var> clips;
    for (int slot = 0; slot < LoopStation::numSlots; ++slot)
    {
        const auto& layer = station.slots[(size_t) slot];
        // Loaded once, so the null check and all the writes below use the same clip.
        const auto* clip = layer.clip.load();
        if (clip == nullptr)
            continue;
        if (! writeLoopWav (temporary.getChildFile (layerName (slot, ".wav")), *clip))
            return abandon ("Could not save loop audio.");
        if (! clip->midi.write (temporary.getChildFile (layerName (slot, ".mid")), clip->sampleRate, clip->bpm))
            return abandon ("Could not save loop MIDI.");
        // Empty slots add nothing, so the position in this list is not the slot number; that is
        // why each object carries its own "slot".
        clips.add (clipObject (slot, *clip, layer));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    auto* top = new juce::DynamicObject();
    top->setProperty ("includeEnvironment", station.includeEnvironment.load());
    // load refuses any other value, so changing this number means changing its check too.
    top->setProperty ("format", 1);
    top->setProperty ("name", typedName);
    top->setProperty ("patch", state.toBase64Encoding());
    top->setProperty ("clips", clips);
    top->setProperty ("freezeDrums", station.freezeDrums.load());
    top->setProperty ("freezeSynth", station.freezeSynth.load());
    top->setProperty ("freezeWorld", station.freezeWorld.load());
    const auto json = jsonText (juce::var (top));
    // Written after all layer files, as it describes them.
    if (! AtomicFile::replaceWithData (temporary.getChildFile ("session.json"), json.getData(), json.getSize()))
        return abandon ("Could not save session metadata.");

    // Both folders share a parent, so the finished session appears under its real name in one step
    // instead of file by file.
    if (! temporary.moveFileTo (target))
        return abandon ("Could not create session folder.");
    if (saved != nullptr)
        *saved = target;
    return "Session saved. LOAD restores it, including its patch.";
}

void LoopSession::clearUnfinishedSaves (const juce::File& sessions)
{
    for (const auto& entry : juce::RangedDirectoryIterator (sessions, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        if (! isUnfinishedSave (folder.getFileName()))
            continue;
        // With a timeout of 0 this does not wait for a save in progress; its folder is skipped.
        if (const FolderLock unused (folder, 0); unused.held())
        {
            folder.deleteRecursively();
            juce::Logger::writeToLog ("Removed the unfinished session save " + folder.getFullPathName());
        }
    }
}

LoopSession::Listing LoopSession::list (const juce::File& sessions)
{
    Listing listing;
    for (const auto& folder : sessions.findChildFiles (juce::File::findDirectories, false, "*"))
        if (! folder.getFileName().startsWithChar ('.'))
            listing.folders.push_back (folder);
    std::sort (listing.folders.begin(), listing.folders.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    // The id comes from the position among all folders, not among the choices. If the first folder
    // has no "session.json" and the second has one, the only choice gets id 2, and folders[id - 1]
    // is the right folder.
    for (size_t i = 0; i < listing.folders.size(); ++i)
        if (RegularFile::isRegular (listing.folders[i].getChildFile ("session.json")))
            listing.choices.push_back ({ (int) i + 1, listing.folders[i].getFileName(), true });
    return listing;
}

// Works in two passes: settings, WAV headers and MIDI of all layers first, then the audio. A bad
// last layer or too large a total is thus found before any sample buffer is allocated.
LoopSession::LoadResult LoopSession::load (const juce::File& folder)
{
    LoadResult result;
    // The sentence is for the user, the reason goes to the log only.
    const auto refuse = [&result, &folder] (const char* sentence, const juce::String& why)
    {
        juce::Logger::writeToLog ("Loop session " + folder.getFullPathName() + " refused: " + why);
        result.session.reset();
        result.problem = sentence;
        return std::move (result);
    };

    juce::MemoryBlock text;
    if (RegularFile::read (folder.getChildFile ("session.json"), maxMetadataBytes, text) != RegularFile::Problem::none)
        return refuse (invalidSession, "no readable session.json");
    // Outside text: malformed UTF-8 repaired, nesting deeper than any session refused.
    const auto json = OutsideText::parseJson (text.getData(), text.getSize());
    Fields top (json);
    if (! top.isObject() || top.find ("format") == nullptr || top.number ("format", 0.0) != 1.0)
        return refuse (invalidSession, "not a session of format 1");

    auto session = std::make_unique<Loaded>();
    session->includeEnvironment = top.flag ("includeEnvironment");
    session->name = OutsideText::boundedName (top.text ("name"));
    session->freezeDrums = top.flag ("freezeDrums");
    session->freezeSynth = top.flag ("freezeSynth");
    session->freezeWorld = top.flag ("freezeWorld");
    const auto patchText = top.text ("patch");
    if (top.failed())
        return refuse (invalidSession, "a setting is not of its kind");

    // The key must be present, but an empty list passes: such a session restores the patch and
    // leaves the looper empty.
    const auto* clipList = top.find ("clips");
    if (clipList == nullptr || ! clipList->isArray() || clipList->size() > LoopStation::numSlots)
        return refuse (invalidSession, "the layers are not a list of at most four");

    // Every layer's settings, WAV header and MIDI first; its audio only once all of them passed.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<PendingLayer> layers;
    juce::int64 totalFrames = 0;
    for (const auto& entry : *clipList->getArray())
    {
        Fields fields (entry);
        const auto* slotValue = fields.find ("slot");
        const double slotNumber = fields.number ("slot", -1.0);
        // Checked as a double before the conversion, so 1.5 is refused instead of becoming slot 1.
        // An absent slot is refused too.
        if (! fields.isObject() || slotValue == nullptr || fields.failed() || slotNumber != std::floor (slotNumber)
            || slotNumber < 0.0 || slotNumber >= LoopStation::numSlots)
            return refuse (invalidSession, "a layer's slot is not 0 to 3");
        const int slot = (int) slotNumber;
        for (const auto& earlier : layers)
            if (earlier.slot == slot)
                return refuse (invalidSession, "slot " + juce::String (slot) + " repeats");

        PendingLayer layer;
        layer.slot = slot;
        // The name is built from the slot; the "file" text stored in the JSON is not consulted.
        auto opened = AudioFileOpen::open (formats, folder.getChildFile (layerName (slot, ".wav")));
        if (opened.reader == nullptr)
            return refuse (invalidWav, layerName (slot, ".wav") + " " + opened.problem);
        const double rate = opened.reader->sampleRate;
        const auto frames = opened.reader->lengthInSamples;
        // The limit depends on the file's own rate, and a rate of 0 makes it 0, so such a file is
        // refused at any length.
        if (opened.cutShort || opened.reader->numChannels != 2 || frames < 1
            || frames > std::llround (LayerEdits::longestLoopSeconds * rate))
            return refuse (invalidWav, layerName (slot, ".wav") + " is cut short, empty, too long or not stereo");
        layer.reader = std::move (opened.reader);
        totalFrames += frames;

        try
        {
            layer.clip = std::make_unique<LoopStation::Clip>();
        }
        catch (const std::bad_alloc&)
        {
            return refuse ("Not enough memory for this loop. Try fewer bars.", "no memory for a layer");
        }
        // A new clip's own values serve as fallbacks for tempo, bars and source, so they survive
        // when a key is absent.
        auto& clip = *layer.clip;
        clip.sampleRate = rate;
        clip.bpm = fields.clamped ("bpm", clip.bpm, 20.0, 400.0);
        clip.bars = fields.integer ("bars", clip.bars, 1, 8);
        clip.source = fields.integer ("source", clip.source, 0, 3);
        clip.origin = fields.number ("origin", 0.0);
        clip.sequenceSlot = fields.integer ("sequenceSlot", -1, -1, 3);
        clip.sequenceSteps = fields.integer ("sequenceSteps", 0, 0, 32);
        session->midiMode[(size_t) slot] = fields.flag ("midiMode");
        session->muted[(size_t) slot] = fields.flag ("muted");
        session->gain[(size_t) slot] = (float) juce::jlimit (0.0, 1.5, fields.number ("gain", 0.8));
        // The origin is refused when out of range, while the other numbers are limited: a gain of
        // 2.0 loads as 1.5, an origin of -1 ends the load.
        if (fields.failed() || clip.origin < 0.0 || clip.origin > largestOrigin)
            return refuse (invalidSession, "a setting of layer " + juce::String (slot + 1) + " is out of range");

        const auto midiFile = folder.getChildFile (layerName (slot, ".mid"));
        // A missing MIDI file is accepted and the layer loads without it; only one that exists and
        // cannot be read ends the load.
        if (RegularFile::isRegular (midiFile) && ! clip.midi.read (midiFile, rate))
            return refuse ("Could not read the saved MIDI layer.", layerName (slot, ".mid") + " is unreadable");

        session->slots.push_back (slot);
        layers.push_back (std::move (layer));
    }

    juce::MemoryBlock patch;
    // The decoded block is only tested for being a state here; apply passes the same bytes to the
    // processor later.
    if (! Base64Block::decode (patchText, patch)
        || MorvanelProcessor::readStateBlock (patch.getData(), (int) patch.getSize()) == nullptr)
        return refuse (invalidSession, "the patch is not a saved state");
    session->patch = std::move (patch);

    // Two channels of 4-byte floats make 8 bytes a frame: 480000 frames in total count as 3840000
    // bytes.
    if (totalFrames * 8 > LoopStation::memoryCapBytes)
        return refuse ("Loop memory is full. Save a session, then use NEW or shorter loops.", "more audio than the cap");

    for (auto& layer : layers)
    {
        auto& clip = *layer.clip;
        const auto frames = (int) layer.reader->lengthInSamples;
        try
        {
            clip.audio.setSize (2, frames);
        }
        catch (const std::bad_alloc&)
        {
            return refuse ("Not enough memory for this loop. Try fewer bars.", "no memory for the audio");
        }
        if (! layer.reader->read (&clip.audio, 0, frames, 0, true, true))
            return refuse (invalidWav, layerName (layer.slot, ".wav") + " could not be read");
        // A floating-point WAV can hold NaN, which reads without any error.
        if (! AudioFileOpen::samplesAreNumbers (clip.audio))
            return refuse (invalidWav, layerName (layer.slot, ".wav") + " holds samples that are not numbers");
        clip.length = 0;   // the whole buffer is the loop
        clip.computePeaks();
        // Stored by slot number, so slots the file does not name stay null; `slots` tells which
        // ones are filled.
        session->clips[(size_t) layer.slot] = std::move (layer.clip);
    }

    // The result receives the session only here, after the last check.
    result.session = std::move (session);
    return result;
}

// On -1 the clips are still in `session`, so the same object can be applied again later. After
// success they have been moved out and it cannot be reused.
int LoopSession::apply (Loaded& session, LoopStation& station, MorvanelProcessor& processor)
{
    // The reset and one load per layer must all fit, or none is sent.
    const int commandCount = 1 + (int) session.slots.size();
    if (! station.hasCommandRoom (commandCount))
    {
        station.statusMessage = "Please wait for audio to resume.";
        return -1;
    }
    // Read before anything is sent, as the audio thread may start counting at once. With two
    // layers there are 3 commands, so a counter at 10 gives the target 13.
    const int target = station.processedCommands.load() + commandCount;

    station.playing.exchange (false);
    processor.seqClockRunning.store (false);
    // Goes ahead of the loads in the queue; after them it would clear the layers just loaded.
    station.reset();
    processor.restoreState (session.patch.getData(), (int) session.patch.getSize(), MorvanelProcessor::StateOrigin::file);
    for (const int slot : session.slots)
        station.loadClip (slot, std::move (session.clips[(size_t) slot]));
    // Set after the reset and the restored patch, so that the session's value is the one that
    // remains.
    station.includeEnvironment.exchange (session.includeEnvironment);
    station.statusMessage = "Session loaded. Press PLAY to hear the loops.";
    return target;
}
