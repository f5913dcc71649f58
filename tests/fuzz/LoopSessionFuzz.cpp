// Loop sessions, read as LOAD reads a session folder. The input is the folder's files one after
// the other, each part ended by the line "--next file--": session.json, then loop-1.wav,
// loop-1.mid, loop-2.wav and so on to loop-4.mid; a part that is left out or empty is no file.

#include "tests/fuzz/FuzzSupport.h"
#include "ui/looper/LoopSession.h"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using FuzzSupport::check;
    static const char* const names[] = { "session.json", "loop-1.wav", "loop-1.mid", "loop-2.wav", "loop-2.mid",
                                         "loop-3.wav", "loop-3.mid", "loop-4.wav", "loop-4.mid" };
    constexpr std::string_view separator = "\n--next file--\n";

    // In the process's own temporary home: a folder shared with another run would be emptied
    // under this one.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzzed-session");
    folder.deleteRecursively();
    check (folder.createDirectory().wasOk(), "the session folder could not be made");

    const std::string_view input (reinterpret_cast<const char*> (data), size);
    std::size_t at = 0;
    for (const char* name : names)
    {
        if (at >= input.size())
            break;
        const auto end = std::min (input.find (separator, at), input.size());
        if (end > at)
            check (folder.getChildFile (name).replaceWithData (input.data() + at, end - at), "a session file could not be written");
        at = end + separator.size();
    }

    FuzzSupport::inputInPlace();
    const auto result = LoopSession::load (folder);
    if (result.session == nullptr)
    {
        check (result.problem.isNotEmpty(), "a refused session without a sentence");
        return 0;
    }
    check (result.problem.isEmpty(), "a loaded session with a problem");

    // What a load hands on is what the looper takes: every layer's clip in range, its audio
    // finite (it plays as it stands), the patch a saved state.
    const auto& s = *result.session;
    check (s.slots.size() <= (std::size_t) LoopStation::numSlots, "more than four layers");
    for (const int slot : s.slots)
    {
        check (slot >= 0 && slot < LoopStation::numSlots, "a layer's slot outside 0..3");
        const auto* clip = s.clips[(std::size_t) slot].get();
        check (clip != nullptr, "a listed layer without its clip");
        check (clip->bars >= 1 && clip->bars <= 8 && clip->sequenceSteps >= 0 && clip->sequenceSteps <= 32,
               "a layer's bars or steps out of range");
        check (clip->bpm >= 20.0 && clip->bpm <= 400.0 && clip->sampleRate > 0.0 && std::isfinite (clip->origin),
               "a layer's tempo, rate or origin out of range");
        check (clip->audio.getNumChannels() == 2 && clip->audio.getNumSamples() > 0, "a layer without stereo audio");
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < clip->audio.getNumSamples(); ++i)
                check (std::isfinite (clip->audio.getSample (ch, i)), "a layer's audio holds NaN or inf");
        check (std::isfinite (s.gain[(std::size_t) slot]) && s.gain[(std::size_t) slot] >= 0.0f, "a layer's gain out of range");
    }
    check (MorvanelProcessor::readStateBlock (s.patch.getData(), (int) s.patch.getSize()) != nullptr,
           "a loaded session whose patch is no saved state");
    return 0;
}
