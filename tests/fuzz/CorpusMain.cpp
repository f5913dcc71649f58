// Runs a fuzz target over its corpus without libFuzzer: every file named on the command line,
// or found below a folder named there, is given to LLVMFuzzerTestOneInput once, in name order.
// A crash or a failed check ends the program with an error, which fails the test. Each input's
// name is printed before it runs and its time after.
//
// Every reader of outside text must be bounded whatever the text: the inputs run on the small
// stack FuzzSupport::setUp leaves (a reader that recurses once per level of nesting overflows it
// and crashes), under a watchdog that fails an input that keeps the thread busy too long (a
// reader whose cost grows with the square of its input, or one that loops), counted from when
// the target has its input in place (FuzzSupport::inputInPlace).
//
// The limit catches a runaway reader, never a busy machine. It is counted in the thread's own CPU
// time, so that the time other programs hold the cores is not counted, and it is many times the
// slowest seed's time alone: the seeds at the readers' byte caps (large_seeds.py) take 0.3-0.7 s
// of CPU alone, and a machine with every core busy stretches even CPU time (caches and memory
// shared, time a virtual machine's host takes away) past 1 s. A reader quadratic in those seeds'
// millions of pieces takes hours, and one that loops never ends: 10 s catches both. An input
// that blocks without working fails after a wall-clock wait of 120 s.

#include "tests/fuzz/FuzzSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace
{
constexpr double maxCpuSecondsPerInput = 10.0;
constexpr double maxWallSecondsPerInput = 120.0;

double secondsOf (clockid_t clock)
{
    timespec t {};
    ::clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Watches the main thread while it runs an input; ends the program when the input takes too
// long. [own thread]
class Watchdog
{
public:
    Watchdog()
    {
        if (::pthread_getcpuclockid (::pthread_self(), &mainCpu) != 0)
            mainCpu = CLOCK_MONOTONIC;
        thread = std::thread ([this] { run(); });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // [main thread]
    void begin (const char* inputName)
    {
        const std::lock_guard lock (mutex);
        name = inputName;
        cpuStart = secondsOf (mainCpu);
        wallStart = secondsOf (CLOCK_MONOTONIC);
        running = true;
    }

    // The target has written its input out as files: the reader's time starts now. [main thread]
    void restart()
    {
        const std::lock_guard lock (mutex);
        cpuStart = secondsOf (mainCpu);
        wallStart = secondsOf (CLOCK_MONOTONIC);
    }

    struct Spent { double cpu, wall; };

    // [main thread]
    Spent end()
    {
        const std::lock_guard lock (mutex);
        running = false;
        return { secondsOf (mainCpu) - cpuStart, secondsOf (CLOCK_MONOTONIC) - wallStart };
    }

private:
    void run()
    {
        std::unique_lock lock (mutex);
        while (! stopping)
        {
            wake.wait_for (lock, std::chrono::milliseconds (20));
            if (! running)
                continue;
            const double cpu = secondsOf (mainCpu) - cpuStart;
            const double wall = secondsOf (CLOCK_MONOTONIC) - wallStart;
            if (cpu > maxCpuSecondsPerInput)
            {
                std::fprintf (stderr, "%s took too long: %.2f s of CPU, over the %.0f s of CPU an input may take (%.2f s in all)\n",
                              name, cpu, maxCpuSecondsPerInput, wall);
                stop();
            }
            if (wall > maxWallSecondsPerInput)
            {
                std::fprintf (stderr, "%s took too long: %.2f s in all, over the %.0f s in all an input may last (%.2f s of CPU)\n",
                              name, wall, maxWallSecondsPerInput, cpu);
                stop();
            }
        }
    }

    [[noreturn]] static void stop()
    {
        std::fflush (stderr);
        std::_Exit (3);
    }

    clockid_t mainCpu {};
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false, running = false;
    const char* name = "";
    double cpuStart = 0.0, wallStart = 0.0;
};

Watchdog* runningWatchdog = nullptr;
} // namespace

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, true));
        else if (path.existsAsFile())
            inputs.add (path);
        else
        {
            std::fprintf (stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    inputs.sort();

    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "the corpus is empty\n");
        return 2;
    }

    Watchdog watchdog;
    runningWatchdog = &watchdog;
    FuzzSupport::onInputInPlace ([] { runningWatchdog->restart(); });
    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "could not read %s\n", file.getFullPathName().toRawUTF8());
            return 2;
        }
        const auto name = file.getFileName();
        std::fprintf (stderr, "%s\n", name.toRawUTF8());
        watchdog.begin (name.toRawUTF8());
        LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        const auto spent = watchdog.end();
        std::fprintf (stderr, "  %.2f s of CPU, %.2f s in all\n", spent.cpu, spent.wall);
    }
    std::printf ("%d inputs ran\n", inputs.size());
    return 0;
}
