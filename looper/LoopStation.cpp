// The looper's message-thread side: arming, the layer commands, note edits, loading clips and
// freeing what the audio thread handed back.

#include "looper/LoopStation.h"

#include "common/UserFolders.h"

#include <cmath>
#include <new>

namespace
{
const char* const waitForAudio = "Please wait for audio to resume.";
const char* const noMemory = "Not enough memory for this loop. Try fewer bars.";
// A free loop has no bars to do with fewer of.
const char* const noMemoryForFreeLoop = "Not enough memory for a free loop.";

bool validSlot (int slot) noexcept { return slot >= 0 && slot < LoopStation::numSlots; }

// The fields a loop must hold before the audio thread may read it.
bool clipIsPlayable (const LoopStation::Clip& c)
{
    // A length of 0 passes because loopLength() reads it as the whole buffer. The finite tests
    // matter for origin above all, which has no range test that would stop a NaN.
    return c.bars >= 1 && c.bars <= 8
        && c.sequenceSteps >= 0 && c.sequenceSteps <= 32
        && std::isfinite (c.bpm) && c.bpm >= 20.0 && c.bpm <= 400.0
        && std::isfinite (c.sampleRate) && c.sampleRate > 0.0
        && std::isfinite (c.origin)
        && c.audio.getNumChannels() == 2 && c.audio.getNumSamples() >= 1
        && c.length >= 0 && c.length <= c.audio.getNumSamples()
        && c.source >= 0 && c.source <= 3
        && (c.tail.getNumSamples() == 0 || c.tail.getNumChannels() == 2);
}
} // namespace

// Cuts loopLength() into 512 bins whose ends are the next bin's start, so no sample is missed or
// counted twice. With 48000 samples, bin 0 covers 0 to 92 and bin 1 covers 93 to 186. Each bin
// keeps the louder channel's peak.
void LoopStation::Clip::computePeaks() noexcept
{
    const int total = loopLength();
    const bool silent = audio.hasBeenCleared() || audio.getNumChannels() < 2;
    for (int bin = 0; bin < overviewSize; ++bin)
    {
        // The product needs 64 bits: 8 bars at 20 BPM and 48 kHz are 4608000 samples, and times
        // 511 that exceeds a 32-bit int.
        const int begin = (int) ((juce::int64) total * bin / overviewSize);
        const int end = (int) ((juce::int64) total * (bin + 1) / overviewSize);
        float peak = 0.0f;
        // A loop shorter than 512 samples leaves some bins empty; they store 0.
        if (! silent && end > begin)
            peak = juce::jmax (audio.getMagnitude (0, begin, end - begin), audio.getMagnitude (1, begin, end - begin));
        peaks[bin].store (peak);
    }
}

LoopStation::LoopStation()
{
    formats.registerBasicFormats();
    listenPlayer.prepare (sampleRate.load());
    writerThread.startThread();
}

LoopStation::~LoopStation()
{
    saveTakeAtQuit();
    takeWriter.reset();
    writerThread.stopThread (5000);
    takeMidi.reset();
    ownedClips.clear();
}

bool LoopStation::pushCommand (const Command& command)
{
    if (! commands.push (command))
    {
        statusMessage = waitForAudio;
        return false;
    }
    return true;
}

bool LoopStation::push (int code, int slot, double value)
{
    // Only a seek carries its value; for other codes it is dropped and 0 is sent.
    return pushCommand ({ code, slot, nullptr, code == seek ? value : 0.0 });
}

// Erasing the list entry destroys the clip, so the audio thread must no longer hold this pointer.
// An unknown pointer changes nothing.
void LoopStation::disown (Clip* clip)
{
    for (auto it = ownedClips.begin(); it != ownedClips.end(); ++it)
        if (it->get() == clip)
        {
            ownedClips.erase (it);
            return;
        }
}

// Enters the clip in ownedClips before pushing it, because the audio thread may use the pointer as
// soon as it is in the ring. Moving the unique_ptr leaves the clip at the same address, so raw
// stays valid. When the ring is full the clip is taken out again and freed.
bool LoopStation::pushOwned (int code, int slot, std::unique_ptr<Clip> clip)
{
    auto* raw = clip.get();
    ownedClips.push_back (std::move (clip));
    if (pushCommand ({ code, slot, raw, 0.0 }))
        return true;
    disown (raw);
    return false;
}

bool LoopStation::pushClip (int code, int slot, std::unique_ptr<Clip> clip)
{
    if (clip == nullptr)
        return false;
    return pushOwned (code, slot, std::move (clip));
}

bool LoopStation::fitsMemoryCap (std::int64_t newFrames) const
{
    // Two float channels make 8 bytes a frame. A 30-second clip at 48 kHz has 1440000 frames, or
    // 11520000 bytes, so 17 of them fit under the cap. Clips kept for undo count too, as they are
    // still owned; tail buffers do not.
    std::int64_t bytes = newFrames * 8;
    for (const auto& c : ownedClips)
        bytes += (std::int64_t) c->audio.getNumSamples() * 8;
    return bytes <= memoryCapBytes;
}

std::unique_ptr<LoopStation::Clip> LoopStation::makeClip (int source, int frames, const char* noMemorySentence)
{
    if (! fitsMemoryCap (frames))
    {
        statusMessage = "Loop memory is full. Save a session, then use NEW or shorter loops.";
        return {};
    }

    try
    {
        auto clip = std::make_unique<Clip>();
        clip->sampleRate = sampleRate.load();
        clip->source = source;
        clip->audio.setSize (2, frames);
        clip->audio.clear();
        if (source == synth || source == mixWithoutEnvironment)
        {
            // The tail gets 8 seconds at most and never more than half the loop: at 48 kHz a loop
            // of 96000 frames gets 48000, not 384000.
            const auto eightSeconds = (int) std::llround (8.0 * clip->sampleRate);
            clip->tail.setSize (2, juce::jmin (eightSeconds, frames / 2));
            clip->tail.clear();
        }
        return clip;
    }
    catch (const std::bad_alloc&)
    {
        statusMessage = noMemorySentence;
        return {};
    }
}

bool LoopStation::mayArm (int slot)
{
    // Frees the clips handed back first, so that the memory check in makeClip() does not count
    // them.
    service();
    if (armedSlot.load() >= 0)
    {
        statusMessage = "Finish or cancel the current capture first.";
        return false;
    }
    return validSlot (slot);
}

bool LoopStation::queueCapture (int slot, std::unique_ptr<Clip> clip)
{
    // Stored before the push, since the audio thread may act on the command at once and a later
    // store could overwrite what it has set.
    armedSlot.store (slot);
    captureProgress.store (0.0f);
    if (pushOwned (startCapture, slot, std::move (clip)))
        return true;
    // Without this rollback mayArm() would refuse each later capture, although none was queued.
    armedSlot.store (-1);
    displayCapture.store (nullptr);
    return false;
}

bool LoopStation::arm (int slot, int source, int bars, double bpm, int sequenceSlot, int sequenceSteps,
                       bool countIn, bool firstNote)
{
    if (! mayArm (slot))
        return false;

    // A tempo already set for the session wins over the caller's, so new loops match the existing
    // ones. A bpm that is not finite becomes 120 before the clamp, which could not catch a NaN.
    const double tempo = sessionTempoSet.load() ? sessionTempo.load()
                                                : juce::jlimit (20.0, 400.0, std::isfinite (bpm) ? bpm : 120.0);
    // Out-of-range step counts, negative ones included, become 32. Zero stays zero and means that
    // bars set the length.
    const int steps = sequenceSteps < 0 || sequenceSteps > 32 ? 32 : sequenceSteps;
    const int clampedBars = juce::jlimit (1, 8, bars);
    const double beats = sequenceSteps != 0 ? steps * 0.25 : clampedBars * 4.0;
    // At 48 kHz and 120 BPM a beat is 24000 samples: 16 steps are 4 beats or 96000 samples, while
    // 4 bars without steps are 16 beats or 384000.
    const auto length = (int) std::llround (sampleRate.load() * 60.0 / tempo * beats);

    auto clip = makeClip (juce::jlimit (0, 3, source), length, noMemory);
    if (clip == nullptr)
        return false;
    clip->bpm = tempo;
    clip->bars = clampedBars;
    clip->sequenceSlot = sequenceSlot;
    clip->sequenceSteps = steps;
    clip->countIn = countIn;
    clip->firstNote = firstNote;
    clip->length = length;

    if (! queueCapture (slot, std::move (clip)))
        return false;
    statusMessage = "Capture armed for the next bar.";
    return true;
}

bool LoopStation::armFree (int slot, int source)
{
    if (! mayArm (slot))
        return false;

    // Room for 30 seconds is allocated now, 1440000 frames at 48 kHz, because the audio thread
    // must not allocate while it records.
    auto clip = makeClip (juce::jlimit (0, 3, source), (int) std::llround (sampleRate.load() * 30.0), noMemoryForFreeLoop);
    if (clip == nullptr)
        return false;
    clip->bpm = sessionTempoSet.load() ? sessionTempo.load() : 120.0;
    clip->freeCapture = true;
    // While this is 0, loopLength() reports the full capacity.
    clip->length = 0;

    if (! queueCapture (slot, std::move (clip)))
        return false;
    capturing.store (true);
    return true;
}

void LoopStation::service()
{
    // Drains the ring until pop() fails; disown() does the actual freeing.
    for (Clip* clip = nullptr; retired.pop (clip);)
        disown (clip);

    // A stop that is asked for but not yet carried out (state 3) is left for a later call.
    if (takeState.load() == 2)
        finishTake();

    refreshOverviews();
}

bool LoopStation::undo (int slot) { return push (undoLayer, slot); }
bool LoopStation::clear (int slot) { return push (clearLayer, slot); }
bool LoopStation::reset() { return push (resetAll, 0); }

bool LoopStation::pushCheckedClip (int code, int slot, std::unique_ptr<Clip> clip)
{
    // The null test must come first, as clipIsPlayable() dereferences the clip. A refused clip is
    // freed when the parameter goes out of scope.
    if (clip == nullptr || ! validSlot (slot) || ! clipIsPlayable (*clip))
    {
        statusMessage = "Could not load this loop: its settings are out of range.";
        return false;
    }
    return pushOwned (code, slot, std::move (clip));
}

bool LoopStation::loadClip (int slot, std::unique_ptr<Clip> clip)
{
    return pushCheckedClip (loadLayerClip, slot, std::move (clip));
}

bool LoopStation::placeClip (int slot, std::unique_ptr<Clip> clip)
{
    return pushCheckedClip (replaceAfterTrim, slot, std::move (clip));
}

// Edits a copy, because the audio thread may be reading the current clip, and queues it as the
// replacement. It does nothing while a capture is armed, or when the slot or the note-on index is
// out of range. The audio is copied unchanged; only MIDI events differ.
void LoopStation::editNote (int slot, int noteOnIndex, int noteOffIndex, int newPitch, juce::int64 timeShift)
{
    service();
    if (! validSlot (slot) || noteOnIndex < 0 || armedSlot.load() >= 0)
        return;
    // Clips are freed only on this thread, so source stays valid to the end of the method even if
    // the audio thread retires it meanwhile.
    const auto* source = slots[(size_t) slot].clip.load();
    if (source == nullptr || noteOnIndex >= source->midi.size())
        return;

    std::unique_ptr<Clip> copy;
    try
    {
        copy = std::make_unique<Clip>();
        copy->audio.makeCopyOf (source->audio);
    }
    catch (const std::bad_alloc&)
    {
        statusMessage = noMemory;
        return;
    }
    // Clip holds atomics and cannot be copied as a whole, so the fields are carried over one by
    // one; a field added to Clip needs a line here as well.
    copy->sampleRate = source->sampleRate;
    copy->bpm = source->bpm;
    copy->origin = source->origin;
    copy->bars = source->bars;
    copy->source = source->source;
    copy->sequenceSlot = source->sequenceSlot;
    copy->sequenceSteps = source->sequenceSteps;
    copy->length = source->length;
    copy->countIn = source->countIn;
    copy->hasTail = source->hasTail;
    copy->freeCapture = source->freeCapture;
    copy->firstNote = source->firstNote;
    copy->midi.copyFrom (source->midi);
    copy->computePeaks();

    auto& midi = copy->midi;
    const int count = midi.size();
    const int length = copy->loopLength();
    const bool offValid = noteOffIndex >= 0 && noteOffIndex < count;

    if (newPitch < 0)
    {
        // Size 0 marks the event as deleted without removing it, so the indices of the other
        // events stay the same. The search below skips such events.
        midi[noteOnIndex].size = 0;
        if (offValid)
            midi[noteOffIndex].size = 0;
    }
    else
    {
        // Only the upper end needs a limit, since negative pitches took the delete branch.
        const auto pitch = (std::uint8_t) juce::jmin (newPitch, 127);
        auto move = [&] (RecordedMidi::Event& e)
        {
            e.data[1] = pitch;
            // Each event is clamped on its own, so a note pushed against an edge gets shorter. In
            // a loop of 96000, a note from 90000 to 95000 moved by 3000 ends up from 93000 to
            // 95999.
            if (timeShift != 0)
                e.time = juce::jlimit<juce::int64> (0, juce::jmax (0, length - 1), e.time + timeShift);
        };
        // Taken from the unedited clip, because the search for a closing event needs the old pitch
        // and time.
        const auto original = source->midi[noteOnIndex];
        move (midi[noteOnIndex]);
        if (offValid)
            move (midi[noteOffIndex]);

        if (noteOffIndex < 0)
        {
            // The note had no note-off: close it at the next event of the same channel and note
            // in the unedited clip, else at the loop's last sample.
            const int channel = original.data[0] & 0x0F;
            const int originalNote = original.data[1] & 0x7F;
            juce::int64 closeAt = length - 1;
            bool found = false;
            for (int i = 0; i < count; ++i)
            {
                const auto& e = source->midi[i];
                const int status = e.data[0] & 0xF0;
                // A note-on of the same pitch closes the note just as a note-off does. Requiring a
                // strictly later time keeps the note from matching itself.
                if (e.size < 2 || (status != 0x80 && status != 0x90) || (e.data[0] & 0x0F) != channel
                    || (e.data[1] & 0x7F) != originalNote || e.time <= original.time)
                    continue;
                // Keeps the earliest match, so the search does not depend on the events being in
                // time order.
                if (! found || e.time < closeAt)
                    closeAt = e.time;
                found = true;
            }
            // Builds a note-off on the note's own channel: 0x93 gives channel 3 and so 0x83. A
            // status from 0xF0 up carries no channel and falls back to 0x80.
            const std::uint8_t status = original.data[0] >= 0xF0 ? 0x80 : (std::uint8_t) (0x80 | channel);
            const std::uint8_t off[3] = { status, (std::uint8_t) (pitch & 0x7F), 0 };
            midi.append (juce::jmax<juce::int64> (0, closeAt), off, 3, original.part);
        }
    }

    // On a full ring the copy is freed, the old notes keep playing and the waiting sentence from
    // pushCommand() stands.
    if (pushOwned (replaceAfterEdit, slot, std::move (copy)))
        statusMessage = "MIDI note edited. AUDIO keeps the original recording; UNDO restores the notes.";
}

static juce::File productSubfolder (const char* name, bool create = true)
{
    auto folder = UserFolders::location (juce::File::userDocumentsDirectory)
                      .getChildFile ("Velquorin")
                      .getChildFile (name);
    // With create false the path is only worked out and the disk is left as it was. Otherwise
    // createDirectory() also makes the parent folder if it is absent.
    if (create)
        folder.createDirectory();
    return folder;
}

juce::File LoopStation::recordingsFolder (bool create) { return productSubfolder ("Recordings", create); }
juce::File LoopStation::exportsFolder() { return productSubfolder ("Exports"); }
juce::File LoopStation::sessionsFolder() { return productSubfolder ("Sessions"); }
