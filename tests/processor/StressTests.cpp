// The whole instrument under a hostile host. An audio thread renders blocks of 1 to 8192 samples
// at rates from 22050 to 192000 Hz, with random parameter changes before every block and MIDI
// bursts on every channel (bad bytes and sysex among them); at the same time the message thread
// saves and restores the state, drives the looper, sets the sky and reads the display snapshot,
// and a third thread publishes sky values. Every block must come out finite and within the output
// ceiling, without an allocation and without a blocking lock on the audio thread.
//
// The ordinary run lasts about three seconds. VELQUORIN_STRESS_SECONDS sets another length,
// VELQUORIN_STRESS_SEED the random seed (the run prints the one it used).

#include "tests/common/AllocationCounter.h"
#include "tests/common/LockTrap.h"
#include "tests/common/ParameterSetter.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int largestBlock = 8192;
constexpr double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int preparedSizes[] = { 32, 64, 256, 512, 1024, 2048, 4096, 8192 };

double environmentNumber (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != 0 ? std::atof (text) : fallback;
}

// What the audio thread found, read by the test once the thread has ended.
struct Findings
{
    std::int64_t blocks = 0, samples = 0;
    std::int64_t nonFiniteBlocks = 0, overCeilingBlocks = 0, allocatingBlocks = 0, lockingBlocks = 0;
    std::vector<std::string> firstReports;

    void report (const std::string& text)
    {
        if (firstReports.size() < 8)
            firstReports.push_back (text);
    }
};

// One block's MIDI: nothing most of the time, else a burst of well-formed and damaged messages
// on every channel, with sysex among them.
void addBurst (juce::MidiBuffer& midi, int numSamples, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte (0, 255), data (0, 127), channel (0, 15), kind (0, 15);
    const auto at = [&] { return std::uniform_int_distribution<int> (0, numSamples - 1) (rng); };

    const int roll = std::uniform_int_distribution<int> (0, 99) (rng);
    const int count = roll < 60 ? 0 : roll < 98 ? std::uniform_int_distribution<int> (1, 48) (rng) : 400;
    for (int i = 0; i < count; ++i)
    {
        const auto c = (juce::uint8) channel (rng);
        juce::uint8 m[512];
        int size = 3;
        switch (kind (rng))
        {
            case 0: case 1: case 2:   // note on (velocity 0 among them) and off
                m[0] = (juce::uint8) (0x90 | c); m[1] = (juce::uint8) data (rng); m[2] = (juce::uint8) data (rng); break;
            case 3: case 4:
                m[0] = (juce::uint8) (0x80 | c); m[1] = (juce::uint8) data (rng); m[2] = (juce::uint8) data (rng); break;
            case 5: {                  // controllers: mod wheel, sustain, all notes off, any
                constexpr int controllers[] = { 1, 7, 64, 74, 120, 121, 123 };
                m[0] = (juce::uint8) (0xB0 | c);
                m[1] = (juce::uint8) (byte (rng) < 128 ? controllers[data (rng) % 7] : data (rng));
                m[2] = (juce::uint8) data (rng);
                break;
            }
            case 6: m[0] = (juce::uint8) (0xE0 | c); m[1] = (juce::uint8) data (rng); m[2] = (juce::uint8) data (rng); break;
            case 7: m[0] = (juce::uint8) (0xD0 | c); m[1] = (juce::uint8) data (rng); size = 2; break;
            case 8: m[0] = (juce::uint8) (0xA0 | c); m[1] = (juce::uint8) data (rng); m[2] = (juce::uint8) data (rng); break;
            case 9: m[0] = (juce::uint8) (0xC0 | c); m[1] = (juce::uint8) data (rng); size = 2; break;
            case 10:                   // data bytes with their top bit set
                m[0] = (juce::uint8) (0x90 | c); m[1] = (juce::uint8) (0x80 | data (rng)); m[2] = (juce::uint8) byte (rng); break;
            case 11: {                 // lone, undefined and real-time bytes; a status without its data
                constexpr juce::uint8 odd[] = { 0x40, 0xF1, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFC, 0xFD, 0xFE, 0xFF, 0x90, 0xB0, 0xE0 };
                m[0] = odd[data (rng) % 16];
                size = 1;
                break;
            }
            case 12: {                 // sysex, now and then without its end byte
                size = std::uniform_int_distribution<int> (2, 500) (rng);
                m[0] = 0xF0;
                for (int k = 1; k < size; ++k)
                    m[k] = (juce::uint8) data (rng);
                if (byte (rng) < 200)
                    m[size - 1] = 0xF7;
                break;
            }
            case 13:                   // song position, select
                m[0] = 0xF2; m[1] = (juce::uint8) data (rng); m[2] = (juce::uint8) data (rng); break;
            default:                   // any bytes at all
                size = std::uniform_int_distribution<int> (1, 6) (rng);
                for (int k = 0; k < size; ++k)
                    m[k] = (juce::uint8) byte (rng);
                break;
        }
        midi.addEvent (m, size, at());
    }
}

// The host's automation: a few parameters jump to random values before a block, the output
// ceiling excepted (it stays on, so that the ceiling can be checked).
void changeParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                       juce::AudioProcessorParameter* ceiling, std::mt19937& rng)
{
    const int count = std::uniform_int_distribution<int> (0, 4) (rng);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = parameters[std::uniform_int_distribution<int> (0, parameters.size() - 1) (rng)];
        if (parameter == ceiling)
            continue;
        const float roll = value (rng);
        parameter->setValueNotifyingHost (roll < 0.1f ? 0.0f : roll > 0.9f ? 1.0f : value (rng));
    }
}

// The audio thread of one stretch at one rate: blocks until the deadline.
void renderStretch (MorvanelProcessor& p, Clock::time_point deadline, std::uint32_t seed, double rate, Findings& found)
{
    std::mt19937 rng (seed);
    juce::AudioBuffer<float> storage (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (65536);
    const auto parameters = p.getParameters();
    auto* ceiling = p.apvts.getParameter ("ceiling_on");
    // Sizes spread evenly over their logarithm, so small blocks come as often as large ones.
    std::uniform_real_distribution<double> logSize (0.0, std::log (largestBlock + 0.99));

    while (Clock::now() < deadline)
    {
        const int n = juce::jlimit (1, largestBlock, (int) std::exp (logSize (rng)));
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        block.clear();
        midi.clear();
        addBurst (midi, n, rng);
        changeParameters (parameters, ceiling, rng);

        AllocationCounter::arm();
        LockTrap::arm();
        p.processBlock (block, midi);
        const auto locks = LockTrap::disarm();
        const auto allocations = AllocationCounter::disarm();

        bool finite = true;
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = block.getSample (ch, i);
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }

        const auto where = [&] {
            std::ostringstream s;
            s << "block " << found.blocks << " of " << n << " samples at " << rate << " Hz: ";
            return s.str();
        };
        if (! finite)
        {
            ++found.nonFiniteBlocks;
            found.report (where() + "NaN or inf in the output");
        }
        else if (peak > 1.0f)
        {
            ++found.overCeilingBlocks;
            found.report (where() + "peak " + std::to_string (peak) + " above the ceiling");
        }
        if (allocations > 0)
        {
            ++found.allocatingBlocks;
            found.report (where() + std::to_string (allocations) + " allocations");
        }
        if (locks > 0)
        {
            ++found.lockingBlocks;
            const void* callers[LockTrap::maxCallers] {};
            std::ostringstream s;
            s << where() << locks << " blocking locks, called from";
            for (int i = 0, k = LockTrap::callers (callers); i < k; ++i)
            {
                // As file and offset, for addr2line.
                Dl_info info {};
                if (dladdr (callers[i], &info) != 0 && info.dli_fname != nullptr)
                    s << ' ' << info.dli_fname << "+0x" << std::hex
                      << (reinterpret_cast<std::uintptr_t> (callers[i]) - reinterpret_cast<std::uintptr_t> (info.dli_fbase)) << std::dec;
                else
                    s << ' ' << callers[i];
            }
            found.report (s.str());
        }
        ++found.blocks;
        found.samples += n;
    }
}

// What the message thread does while the audio runs: one random action of a host and the pages.
class MessageSide
{
public:
    MessageSide (MorvanelProcessor& processor, const juce::File& folder, std::uint32_t seed)
        : p (processor), takes (folder), rng (seed) {}

    void act()
    {
        const int roll = std::uniform_int_distribution<int> (0, 99) (rng);
        if (roll < 15)
            p.getStateInformation (saved);
        else if (roll < 22 && saved.getSize() > 0)
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        else if (roll < 24 && saved.getSize() > 16)
        {
            // A damaged block is refused and changes nothing.
            auto damaged = saved;
            static_cast<char*> (damaged.getData())[pick (8, (int) damaged.getSize() - 1)] ^= (char) pick (1, 255);
            p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        }
        else if (roll < 50)
            looperCommand();
        else if (roll < 55)
            p.astroEngine.setSkyTime (std::uniform_int_distribution<std::int64_t> (-30000000000000LL, 60000000000000LL) (rng));
        else if (roll < 58)
        {
            p.astroEngine.resampleRequested = true;
            p.astroEngine.wake();
        }
        else if (roll < 70)
        {
            MorvanelProcessor::DisplaySnapshot snapshot;
            snapshotsRead += p.readDisplaySnapshot (snapshot) ? 1 : 0;
        }
        else if (roll < 85)
            p.pushScreenNote (pick (1, 16), pick (0, 127), (float) pick (0, 127) / 127.0f, pick (0, 1) == 1);
        else if (roll < 88)
            p.triggerQuake ((float) pick (0, 10), (float) pick (0, 3));
        else if (roll < 92)
            p.setSkyLockMask (pick (0, 1023));
        else if (roll < 96)
            p.setSkyFeedMask (pick (0, 31));
        else
            p.keyboardState.allNotesOff (0);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    int snapshotsRead = 0;

private:
    void looperCommand()
    {
        auto& looper = p.loopStation;
        const int slot = pick (0, LoopStation::numSlots - 1);
        switch (pick (0, 11))
        {
            case 0: case 1:
                looper.arm (slot, pick (0, 3), pick (1, 2), (double) pick (90, 180), pick (-1, 3), pick (0, 32) == 0 ? 0 : pick (1, 32),
                            pick (0, 1) == 1, pick (0, 1) == 1);
                break;
            case 2: looper.armFree (slot, pick (0, 3)); break;
            case 3: looper.push (LoopStation::finishCapture, slot); break;
            case 4: looper.push (LoopStation::cancelCapture, slot); break;
            case 5: looper.push (LoopStation::seek, 0, pick (0, 64) * 0.25); break;
            case 6: looper.undo (slot); break;
            case 7: looper.clear (slot); break;
            case 8: looper.reset(); break;
            case 9: looper.startTake (takes.getChildFile ("take" + juce::String (takeCount++ % 3) + ".wav"), (double) pick (60, 200)); break;
            case 10: looper.stopTake(); break;
            default: looper.service(); break;
        }
    }

    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }

    MorvanelProcessor& p;
    juce::File takes;
    std::mt19937 rng;
    juce::MemoryBlock saved;
    int takeCount = 0;
};

// The sky from another thread: whole sets of sky values and aspects, as fast as they come.
void publishSky (MorvanelProcessor& p, const std::atomic<bool>& stop, std::uint32_t seed, std::atomic<int>& published)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    constexpr int glides[] = { 20, 30, 50, 5000 };
    float values[SkyValueHandOff::numValues];
    std::vector<AstroState::Aspect> aspects;
    while (! stop.load())
    {
        for (auto& v : values)
            v = unit (rng);
        aspects.clear();
        for (int i = 0, n = (int) (unit (rng) * 12.0f); i < n; ++i)
        {
            AstroState::Aspect a;
            a.a = (std::int32_t) (unit (rng) * 9.0f);
            a.b = a.a + 1;
            a.type = (std::int32_t) (unit (rng) * 4.99f);
            a.strength = unit (rng);
            aspects.push_back (a);
        }
        p.astroEngine.publishSkyValues (values, glides[published.load() % 4], aspects);
        ++published;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}
} // namespace

class ProcessorStress : public TempHomeTest {};

TEST_F (ProcessorStress, HostileHostNeverBreaksTheAudioThread)
{
    const double seconds = environmentNumber ("VELQUORIN_STRESS_SECONDS", 3.0);
    const auto seed = (std::uint32_t) environmentNumber ("VELQUORIN_STRESS_SEED", 20261216.0);
    std::printf ("stress: %.0f s, seed %u\n", seconds, seed);

    netAllowedMask = 0;
    std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
    auto& p = dynamic_cast<MorvanelProcessor&> (*instance);
    setParameter (p, "ceiling_on", 1.0f);

    std::mt19937 rng (seed);
    MessageSide messages (p, documents(), seed + 1);
    documents().createDirectory();

    std::atomic<bool> stopSky { false };
    std::atomic<int> skyPublished { 0 };
    std::thread sky (publishSky, std::ref (p), std::cref (stopSky), seed + 2, std::ref (skyPublished));

    Findings found;
    int stretches = 0;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    while (Clock::now() < end)
    {
        // As a host changes the device: the audio stops, the processor is prepared anew.
        const double rate = stretches % 3 == 2 ? std::uniform_real_distribution<double> (22050.0, 192000.0) (rng)
                                               : rates[rng() % std::size (rates)];
        const int prepared = preparedSizes[rng() % std::size (preparedSizes)];
        instance->releaseResources();
        instance->setPlayConfigDetails (0, 2, rate, prepared);
        instance->prepareToPlay (rate, prepared);

        const auto stretchEnd = std::min (end, Clock::now() + std::chrono::milliseconds (400));
        std::atomic<bool> audioDone { false };
        std::thread audio ([&, stretchSeed = (std::uint32_t) rng()] {
            renderStretch (p, stretchEnd, stretchSeed, rate, found);
            audioDone = true;
        });
        while (! audioDone.load())
            messages.act();
        audio.join();
        ++stretches;
    }

    stopSky = true;
    sky.join();
    p.loopStation.stopTake();
    p.loopStation.service();
    instance->releaseResources();

    std::printf ("stress: %lld blocks (%lld samples) in %d stretches; %d sky sets published, %d display "
                 "snapshots read; violations: %lld non-finite, %lld over the ceiling, %lld allocating, "
                 "%lld locking%s\n",
                 (long long) found.blocks, (long long) found.samples, stretches, skyPublished.load(),
                 messages.snapshotsRead, (long long) found.nonFiniteBlocks, (long long) found.overCeilingBlocks,
                 (long long) found.allocatingBlocks, (long long) found.lockingBlocks,
                 LockTrap::available() ? "" : " (no lock trap in this build)");
    for (const auto& r : found.firstReports)
        ADD_FAILURE() << r;

    EXPECT_GT (found.blocks, 0);
    EXPECT_EQ (found.nonFiniteBlocks, 0);
    EXPECT_EQ (found.overCeilingBlocks, 0);
    EXPECT_EQ (found.allocatingBlocks, 0);
    EXPECT_EQ (found.lockingBlocks, 0);
}
