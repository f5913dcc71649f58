#pragma once

#include "sound/AuxPlayer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

// The aux texture's clips: loaded from an audio file on the message thread and handed to the
// audio thread without a lock. The message thread publishes clips; the current and the previous
// clip stay, and an older clip is freed on the message thread once the audio thread has
// acknowledged a newer pointer. The audio thread calls acquireForBlock() once in every block,
// also in blocks where the texture is muted or skipped, and reads only the clip that call
// returned (null: none), only in that block. It may remember last block's pointer to compare
// with (a different pointer: restart at sample 0), but never reads through it. Nothing plays
// from a clip shorter than minimumLength. A published clip never changes.
class AuxTexture : private juce::Timer
{
public:
    using Clip = AuxPlayer::Clip;
    static constexpr int minimumLength = AuxPlayer::minimumLength;

    AuxTexture() = default;
    ~AuxTexture() override;

    // [message thread, may allocate] Loads the first 60 s and at most two channels of an audio
    // file (WAV, AIFF, FLAC, Ogg Vorbis, MP3) of at least 256 samples, peak-normalised to 0.7, and
    // publishes it; sets name. Only a regular file with an audio extension is opened, sized from
    // what it really holds and only at a sample rate of 8 kHz to 384 kHz (AudioFileOpen). On
    // failure returns false, keeps the current clip and its name, and leaves one sentence in
    // status and the log; a file that holds less than its header claims loads with a sentence too.
    bool load (const juce::File& file);

    // [message thread] Makes the clip current (one atomic store), then frees what the audio
    // thread can no longer be reading.
    void publish (std::unique_ptr<Clip> clip);

    // [audio thread] The current clip for this block, acknowledged as seen.
    const Clip* acquireForBlock() noexcept
    {
        const Clip* clip = current.load (std::memory_order_acquire);
        acknowledged.store (clip, std::memory_order_release);
        return clip;
    }

    // [message thread] Frees every clip older than the previous one that the audio thread
    // has moved past; runs after each publish and on a 50 ms timer while any clip waits.
    void releaseRetired();

    // [message thread] The clips held now (the current one last).
    int heldClips() const noexcept { return (int) clips.size(); }

    std::atomic<Clip*> current { nullptr };              // message thread writes
    std::atomic<const Clip*> acknowledged { nullptr };   // audio thread writes

    juce::String name;     // [message thread] the file's name without extension
    juce::String status;   // [message thread] why the last load failed or was cut, else empty

private:
    void timerCallback() override { releaseRetired(); }

    std::vector<std::unique_ptr<Clip>> clips;            // oldest first; message thread only

    JUCE_DECLARE_NON_COPYABLE (AuxTexture)
};
