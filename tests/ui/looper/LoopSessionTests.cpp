// Loop sessions: a save, NEW and a load give every layer back (audio sample for sample, MIDI,
// settings, mute, gain, MIDI mode, tempo and the patch); a hand-edited or damaged session is
// refused with one sentence and changes nothing; a failed save leaves nothing behind.

#include "tests/common/FileSizeLimit.h"
#include "tests/ui/looper/LooperRig.h"
#include "tests/ui/pages/ProcessorPageTest.h"

#include "common/OutsideText.h"
#include "feeds/NetFetch.h"
#include "ui/looper/LoopSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>


using namespace LooperRig;

namespace
{
const juce::Time saveTime (2026, 0, 9, 8, 7, 6, 0, true);   // 2026-01-09 08:07:06 local
} // namespace

class LoopSessionTest : public ProcessorPageTest
{
protected:
    LoopStation& station() { return p->loopStation; }
    LoopStation::Clip* layerClip (int layer) { return station().slots[(size_t) layer].clip.load(); }

    // The audio thread's next block, with the station serviced as the page's timer does.
    void block()
    {
        host->renderBlock();
        station().service();
    }

    // Three layers with audio, notes and settings of their own, at 100 BPM.
    void recordLayers()
    {
        set ("seq_bpm", 100.0f);
        for (const int layer : { 0, 2, 3 })
        {
            auto clip = makeLoop (57600 + 1000 * layer, 100.0, 1 + layer);
            clip->source = layer % 4;
            clip->origin = 1234.0 * layer;
            clip->sequenceSlot = layer == 3 ? 2 : -1;
            clip->sequenceSteps = layer == 3 ? 24 : 0;
            note (clip->midi, 100 + layer, 60 + layer, 100);
            note (clip->midi, 20000, 60 + layer, 0);
            note (clip->midi, 30000, 38, 110, 0);
            originals[(size_t) layer] = clip.get();
            // A copy to compare with once NEW has freed the loop.
            auto copy = makeLoop (clip->loopLength(), clip->bpm, clip->bars);
            copy->source = clip->source;
            copy->origin = clip->origin;
            copy->sequenceSlot = clip->sequenceSlot;
            copy->sequenceSteps = clip->sequenceSteps;
            copy->midi.copyFrom (clip->midi);
            recorded[(size_t) layer] = std::move (copy);
            ASSERT_TRUE (station().loadClip (layer, std::move (clip)));
        }
        block();
        station().slots[2].muted.store (true);
        station().slots[2].gain.store (1.2f);
        station().slots[3].midiMode.store (true);
        station().slots[3].gain.store (0.3f);
        station().includeEnvironment.store (true);
        station().freezeSynth.store (true);
    }

    juce::File saveNow (const juce::String& name = "My session")
    {
        juce::File folder;
        const auto status = LoopSession::save (LoopStation::sessionsFolder(), name, name, station(), *p, saveTime, &folder);
        EXPECT_EQ (status, "Session saved. LOAD restores it, including its patch.");
        return folder;
    }

    // Loads and applies a folder, then runs the audio thread until it applied the commands and
    // stores the layer settings as the page's timer does.
    void loadNow (const juce::File& folder)
    {
        auto loaded = LoopSession::load (folder);
        ASSERT_NE (loaded.session, nullptr) << loaded.problem;
        const int target = LoopSession::apply (*loaded.session, station(), *p);
        ASSERT_GE (target, 0);
        EXPECT_EQ (station().statusMessage, "Session loaded. Press PLAY to hear the loops.");
        ASSERT_TRUE (pumpMessagesUntil ([&] { block(); return station().processedCommands.load() >= target; }, 5000));
        for (int k = 0; k < LoopStation::numSlots; ++k)
        {
            station().slots[(size_t) k].gain.store (loaded.session->gain[(size_t) k]);
            station().slots[(size_t) k].muted.store (loaded.session->muted[(size_t) k]);
            station().slots[(size_t) k].midiMode.store (loaded.session->midiMode[(size_t) k]);
        }
        station().freezeSynth.store (loaded.session->freezeSynth);
    }

    // What a refused load must leave as it was.
    struct Snapshot
    {
        std::array<LoopStation::Clip*, 4> clips {};
        int processed = 0;
        float seqBpm = 0.0f;
        bool environment = false;

        bool operator== (const Snapshot& o) const
        {
            return clips == o.clips && processed == o.processed && seqBpm == o.seqBpm && environment == o.environment;
        }
    };

    Snapshot snapshot()
    {
        block();
        Snapshot s;
        for (int k = 0; k < 4; ++k)
            s.clips[(size_t) k] = layerClip (k);
        s.processed = station().processedCommands.load();
        s.seqBpm = raw ("seq_bpm");
        s.environment = station().includeEnvironment.load();
        return s;
    }

    std::array<LoopStation::Clip*, 4> originals {};
    std::array<std::unique_ptr<LoopStation::Clip>, 4> recorded;
};

TEST_F (LoopSessionTest, ASessionComesBackWholeAfterNew)
{
    recordLayers();
    const auto folder = saveNow();
    EXPECT_EQ (folder.getFileName(), "My session - 2026-01-09 08-07-06");
    for (const char* name : { "session.json", "loop-1.wav", "loop-1.mid", "loop-3.wav", "loop-3.mid", "loop-4.wav", "loop-4.mid" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_FALSE (folder.getChildFile ("loop-2.wav").exists());
    EXPECT_EQ (LoopStation::sessionsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ (LoopStation::sessionsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary folder left";

    // Multi-line JSON, CR LF line ends, the keys in their order.
    const auto json = folder.getChildFile ("session.json").loadFileAsString();
    EXPECT_TRUE (json.contains ("\r\n"));
    EXPECT_FALSE (json.replace ("\r\n", "").containsChar ('\n'));
    const char* keys[] = { "includeEnvironment", "format", "name", "patch", "clips", "midiMode", "slot", "file",
                           "sequenceSlot", "sequenceSteps", "bars", "source", "bpm", "origin", "muted", "gain",
                           "freezeDrums", "freezeSynth", "freezeWorld" };
    int last = -1;
    for (const char* key : keys)
    {
        const int at = json.indexOf ("\"" + juce::String (key) + "\"");
        EXPECT_GT (at, last) << key;
        last = at;
    }

    // NEW, and the patch changed meanwhile.
    station().reset();
    set ("seq_bpm", 140.0f);
    station().includeEnvironment.store (false);
    station().freezeSynth.store (false);
    block();
    ASSERT_EQ (layerClip (0), nullptr);

    const auto listing = LoopSession::list (LoopStation::sessionsFolder());
    ASSERT_EQ (listing.choices.size(), 1u);
    EXPECT_EQ (listing.choices[0].label, folder.getFileName());
    loadNow (listing.folders[(size_t) listing.choices[0].id - 1]);

    EXPECT_EQ (raw ("seq_bpm"), 100.0f);
    EXPECT_TRUE (station().includeEnvironment.load());
    EXPECT_TRUE (station().freezeSynth.load());
    EXPECT_DOUBLE_EQ (station().sessionTempo.load(), 100.0);
    EXPECT_EQ (layerClip (1), nullptr);
    for (const int layer : { 0, 2, 3 })
    {
        SCOPED_TRACE (layer);
        const auto* was = recorded[(size_t) layer].get();
        const auto* now = layerClip (layer);
        ASSERT_NE (now, nullptr);
        ASSERT_EQ (now->audio.getNumSamples(), was->loopLength());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < was->loopLength(); ++i)
                ASSERT_EQ (now->audio.getSample (ch, i), was->audio.getSample (ch, i)) << ch << " " << i;
        EXPECT_EQ (now->bars, was->bars);
        EXPECT_EQ (now->bpm, was->bpm);
        EXPECT_EQ (now->source, was->source);
        EXPECT_EQ (now->origin, was->origin);
        EXPECT_EQ (now->sequenceSlot, was->sequenceSlot);
        EXPECT_EQ (now->sequenceSteps, was->sequenceSteps);
        EXPECT_EQ (now->peaks[7].load(), was->peaks[7].load());
        ASSERT_EQ (now->midi.size(), was->midi.size());
        for (int i = 0; i < was->midi.size(); ++i)
        {
            // A MIDI file counts in ticks: 960 per quarter note at 100 BPM are 30 samples each.
            EXPECT_NEAR ((double) now->midi[i].time, (double) was->midi[i].time, 15.0);
            EXPECT_EQ (now->midi[i].data[1], was->midi[i].data[1]);
            EXPECT_EQ (now->midi[i].part, was->midi[i].part);
        }
    }
    EXPECT_TRUE (station().slots[2].muted.load());
    EXPECT_FLOAT_EQ (station().slots[2].gain.load(), 1.2f);
    EXPECT_TRUE (station().slots[3].midiMode.load());
    EXPECT_FLOAT_EQ (station().slots[3].gain.load(), 0.3f);
    EXPECT_FALSE (station().slots[0].muted.load());
    EXPECT_FLOAT_EQ (station().slots[0].gain.load(), 0.8f);
}

TEST_F (LoopSessionTest, AHandEditedOrDamagedSessionIsRefusedWithOneSentenceAndChangesNothing)
{
    recordLayers();
    const auto good = saveNow ("Good");

    // Each case: a copy of the good session with one thing wrong.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
        const char* sentence;
    };
    const auto edit = [] (juce::String from, juce::String to)
    {
        return [from, to] (const juce::File& folder)
        {
            const auto file = folder.getChildFile ("session.json");
            const auto text = file.loadFileAsString();
            ASSERT_TRUE (text.contains (from)) << from;
            file.replaceWithText (text.replaceFirstOccurrenceOf (from, to));
        };
    };
    // Cuts bytes off the end of a file of the session.
    const auto shorten = [] (const char* name, size_t bytes)
    {
        return [name, bytes] (const juce::File& folder)
        {
            const auto file = folder.getChildFile (name);
            juce::MemoryBlock content;
            file.loadFileAsData (content);
            file.replaceWithData (content.getData(), content.getSize() - bytes);
        };
    };
    // Writes a WAV of 4800 silent samples over loop-3.wav (32 bits: float), one of them NaN when asked.
    const auto replaceLoop3 = [] (int channels, int bits, bool withNaN)
    {
        return [=] (const juce::File& folder)
        {
            const auto wav = folder.getChildFile ("loop-3.wav");
            wav.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (wav);
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.release(), 48000.0, (unsigned int) channels, bits, {}, 0));
            juce::AudioBuffer<float> audio (channels, 4800);
            audio.clear();
            if (withNaN)
                audio.setSample (channels - 1, 100, std::numeric_limits<float>::quiet_NaN());
            writer->writeFromAudioSampleBuffer (audio, 0, 4800);
        };
    };
    const char* invalid = "Invalid session.";
    const char* badWav = "Missing or invalid loop WAV.";
    const Case cases[] = {
        // The framework reads a number too large for a double as infinity.
        { "an infinite tempo", edit ("\"bpm\": 100.0", "\"bpm\": 1e999"), invalid },
        { "inf written out", edit ("\"bpm\": 100.0", "\"bpm\": inf"), invalid },
        { "a fifth layer", edit ("\"clips\": [", "\"clips\": [{\"slot\": 1}, {\"slot\": 1}, "), invalid },
        { "slot 4", edit ("\"slot\": 3", "\"slot\": 4"), invalid },
        { "a slot twice", edit ("\"slot\": 3", "\"slot\": 0"), invalid },
        { "half a slot", edit ("\"slot\": 3", "\"slot\": 2.5"), invalid },
        { "a negative origin", edit ("\"origin\": 0.0", "\"origin\": -5"), invalid },
        { "an infinite gain", edit ("\"gain\": 1.200000047683716", "\"gain\": -1e999"), invalid },
        { "format 2", edit ("\"format\": 1", "\"format\": 2"), invalid },
        { "no patch", edit ("\"patch\": \"", "\"nopatch\": \""), invalid },
        { "a patch that is no state", edit ("\"patch\": \"", "\"patch\": \"12.abc"), invalid },
        // The framework's decoder allocated whatever byte count the text claimed (or wrapped) and
        // ended the process.
        { "a patch claiming -1 bytes", edit ("\"patch\": \"", "\"patch\": \"-1.AAAA\", \"was\": \""), invalid },
        { "a patch claiming 4 GB", edit ("\"patch\": \"", "\"patch\": \"4294967295.AAAA\", \"was\": \""), invalid },
        { "a patch claiming 10^20 bytes", edit ("\"patch\": \"", "\"patch\": \"99999999999999999999.AAAA\", \"was\": \""), invalid },
        { "not JSON", [] (const juce::File& f) { f.getChildFile ("session.json").replaceWithText ("{ not json"); }, invalid },
        { "a missing WAV", [] (const juce::File& f) { f.getChildFile ("loop-3.wav").deleteFile(); }, badWav },
        { "a truncated WAV", shorten ("loop-4.wav", 1000), badWav },
        { "a WAV one byte short", shorten ("loop-1.wav", 1), badWav },
        { "a mono WAV", replaceLoop3 (1, 24, false), badWav },
        { "a WAV header that claims hours", [] (const juce::File& f)
          {
              // The data chunk's size field (after "data") says 4 GB.
              const auto wav = f.getChildFile ("loop-1.wav");
              juce::MemoryBlock bytes;
              wav.loadFileAsData (bytes);
              auto* data = static_cast<char*> (bytes.getData());
              for (size_t i = 0; i + 8 < bytes.getSize(); ++i)
                  if (std::memcmp (data + i, "data", 4) == 0)
                  {
                      std::memset (data + i + 4, 0xF0, 4);
                      break;
                  }
              wav.replaceWithData (bytes.getData(), bytes.getSize());
          }, badWav },
        { "an unreadable MIDI layer", [] (const juce::File& f) { f.getChildFile ("loop-3.mid").replaceWithText ("MThd but no"); },
          "Could not read the saved MIDI layer." },
        // The JSON parser recursed once per level and overflowed its stack.
        { "nesting 100,000 deep", edit ("\"clips\": [", "\"clips\": " + juce::String::repeatedString ("[", 100000)), invalid },
        // A float WAV can hold NaN, which the layer would play into every effect after it.
        { "a float WAV holding NaN", replaceLoop3 (2, 32, true), badWav },
    };

    // NEW first, so a load that went through would show.
    station().reset();
    set ("seq_bpm", 140.0f);
    const auto before = snapshot();

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto copy = LoopStation::sessionsFolder().getChildFile ("case " + juce::String (++n));
        ASSERT_TRUE (good.copyDirectoryTo (copy));
        c.damage (copy);
        station().statusMessage = {};
        auto loaded = LoopSession::load (copy);
        EXPECT_EQ (loaded.session, nullptr);
        EXPECT_EQ (loaded.problem, c.sentence);
        EXPECT_TRUE (snapshot() == before);
    }

    // What the looper itself always accepted still loads: clamped bars and tempo, no MIDI file,
    // no pattern slot.
    const auto lenient = LoopStation::sessionsFolder().getChildFile ("lenient");
    ASSERT_TRUE (good.copyDirectoryTo (lenient));
    edit ("\"bpm\": 100.0", "\"bpm\": 1000") (lenient);
    edit ("\"gain\": 0.800000011920929", "\"gain\": 1e300") (lenient);
    edit ("\"bars\": 1", "\"bars\": 0") (lenient);
    edit ("\"sequenceSlot\": -1,", "") (lenient);
    edit ("\"name\": \"Good\"", "\"name\": \"" + juce::String::repeatedString ("Good ", 20000) + "\"") (lenient);
    lenient.getChildFile ("loop-1.mid").deleteFile();
    auto loaded = LoopSession::load (lenient);
    ASSERT_NE (loaded.session, nullptr) << loaded.problem;
    EXPECT_EQ (loaded.session->name.length(), OutsideText::maxNameLength);   // shown in the page
    EXPECT_EQ (loaded.session->clips[0]->bpm, 400.0);
    EXPECT_EQ (loaded.session->clips[0]->bars, 1);
    EXPECT_EQ (loaded.session->clips[0]->sequenceSlot, -1);
    EXPECT_EQ (loaded.session->clips[0]->midi.size(), 0);
    EXPECT_EQ (loaded.session->gain[0], 1.5f);

    // A tempo that is no number is read as the framework reads numbers and clamped like any.
    const std::pair<const char*, double> tempos[] = {
        { "\"fast\"", 20.0 }, { "\"300 bpm\"", 300.0 }, { "\"9000\"", 400.0 }, { "true", 20.0 }, { "null", 20.0 }, { "[140]", 20.0 },
    };
    for (const auto& [text, expected] : tempos)
    {
        SCOPED_TRACE (text);
        const auto folder = LoopStation::sessionsFolder().getChildFile ("tempo " + juce::String (++n));
        ASSERT_TRUE (good.copyDirectoryTo (folder));
        edit ("\"bpm\": 100.0", juce::String ("\"bpm\": ") + text) (folder);
        const auto withTempo = LoopSession::load (folder);
        ASSERT_NE (withTempo.session, nullptr) << withTempo.problem;
        EXPECT_EQ (withTempo.session->clips[0]->bpm, expected);
    }
}

TEST_F (LoopSessionTest, ALoadThatDoesNotFitTheCommandRingChangesNothing)
{
    recordLayers();
    const auto folder = saveNow();
    auto loaded = LoopSession::load (folder);
    ASSERT_NE (loaded.session, nullptr);

    // Room for three commands: a reset and three layers need four.
    for (int i = 0; i < LoopStation::ringCapacity - 3; ++i)
        ASSERT_TRUE (station().push (LoopStation::seek, 0, 0.0));
    set ("seq_bpm", 140.0f);
    station().playing.store (true);
    const int processed = station().processedCommands.load();
    EXPECT_EQ (LoopSession::apply (*loaded.session, station(), *p), -1);
    EXPECT_EQ (station().statusMessage, "Please wait for audio to resume.");
    EXPECT_TRUE (station().playing.load());
    EXPECT_EQ (raw ("seq_bpm"), 140.0f);
    block();
    EXPECT_EQ (station().processedCommands.load(), processed);
    EXPECT_EQ (layerClip (0), originals[0]);
}

TEST_F (LoopSessionTest, ALoadedPatchSwitchesNoNetworkServiceOn)
{
    p->apvts.state.setProperty ("netAllowMask", 255, nullptr);
    netAllowedMask.store (255);
    const auto folder = saveNow();

    netAllowedMask.store (0b101);
    loadNow (folder);
    EXPECT_EQ (netAllowedMask.load(), 0b101);
    netAllowedMask.store (0);
}

TEST_F (LoopSessionTest, SavesAreListedByNameAndAFailedSaveLeavesNothing)
{
    recordLayers();
    const auto first = saveNow ("beta");
    const auto second = saveNow ("beta");
    EXPECT_EQ (second.getFileName(), "beta - 2026-01-09 08-07-06(2)");
    saveNow ("Alpha");
    LoopStation::sessionsFolder().getChildFile ("empty folder").createDirectory();
    LoopStation::sessionsFolder().getChildFile (".hidden").createDirectory();
    LoopStation::sessionsFolder().getChildFile (".hidden/session.json").replaceWithText ("{}");

    const auto listing = LoopSession::list (LoopStation::sessionsFolder());
    ASSERT_EQ (listing.folders.size(), 4u);
    juce::StringArray labels;
    for (const auto& c : listing.choices)
        labels.add (juce::String (c.id) + " " + c.label);
    EXPECT_EQ (labels.joinIntoString (", "),
               "1 Alpha - 2026-01-09 08-07-06, 2 beta - 2026-01-09 08-07-06, 3 beta - 2026-01-09 08-07-06(2)");

    // A disk that fills up while the audio is written: nothing of the save is left.
    const auto foldersBefore = LoopStation::sessionsFolder().getNumberOfChildFiles (juce::File::findDirectories);
    juce::String status;
    {
        FileSizeLimit limit (4096);
        ASSERT_TRUE (limit.isActive());
        status = LoopSession::save (LoopStation::sessionsFolder(), "full", "full", station(), *p, saveTime);
    }

    EXPECT_EQ (status, "Could not save loop audio.");
    EXPECT_EQ (LoopStation::sessionsFolder().getNumberOfChildFiles (juce::File::findDirectories), foldersBefore);
}

// A save interrupted by the end of the app left its hidden "(saving)" folder, with the session's
// audio, for ever. The next save clears such folders, but not one that another instance (or
// this one) is still writing: a save holds a lock on it.
TEST_F (LoopSessionTest, TheNextSaveClearsUnfinishedSavesButNotARunningOne)
{
    const auto sessions = LoopStation::sessionsFolder();
    const auto leftover = sessions.getChildFile (".Beats - 2026-01-08 10-00-00 (saving)");
    const auto running = sessions.getChildFile (".Other - 2026-01-09 08-07-00 (saving)");
    const auto hidden = sessions.getChildFile (".kept by the user");
    for (const auto& folder : { leftover, running, hidden })
        ASSERT_TRUE (folder.createDirectory() && folder.getChildFile ("loop-1.wav").replaceWithText ("audio"));

    const int fd = ::open (running.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);
    saveNow();
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (running.getChildFile ("loop-1.wav").existsAsFile());
    EXPECT_TRUE (hidden.getChildFile ("loop-1.wav").existsAsFile());

    ::close (fd);   // that save ended without finishing
    saveNow ("Again");
    EXPECT_FALSE (running.exists());
    EXPECT_TRUE (hidden.exists());
    EXPECT_EQ (LoopSession::list (sessions).choices.size(), 2u);
}
