#include "tests/fuzz/FuzzSupport.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
juce::File home;
juce::MemoryBlock answer;
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
MorvanelProcessor* instrument = nullptr;

juce::MemoryBlock respond (const juce::String&, std::size_t) { return answer; }

// Runs before the destructors of every static made before setUp finished, so the instrument's
// threads stop and JUCE shuts down while what they use still exists.
void tearDown()
{
    delete instrument;
    instrument = nullptr;
    juce::DeletedAtShutdown::deleteAll();
    delete juceInitialiser;
    juceInitialiser = nullptr;
    home.deleteRecursively();
}
} // namespace

void FuzzSupport::setUp (bool withProcessor)
{
    netAllowedMask = 0;
    NetFetch::setResponderForTests (respond);

    home = juce::File::createTempFile ("vlq-fuzz-home");
    home.createDirectory();
    home.getChildFile ("Documents").createDirectory();
    home.getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("MORVANEL_LOG_DIR", home.getChildFile ("log").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TZ", "UTC", 1);
    ::tzset();

    // The calling thread becomes the message thread.
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // JUCE keeps its list of objects to delete at shutdown in a static made on first use; make
    // it now, so that it outlives tearDown.
    struct Probe : juce::DeletedAtShutdown {};
    delete new Probe();

    if (withProcessor)
    {
        instrument = dynamic_cast<MorvanelProcessor*> (createPluginFilter());
        check (instrument != nullptr, "createPluginFilter gave no MorvanelProcessor");
        instrument->setPlayConfigDetails (0, 2, 48000.0, 512);
        instrument->prepareToPlay (48000.0, 512);
        // The first restore after construction is the app's own start-up restore, which may
        // switch services on; close that window so fuzzed states are restored as files are.
        instrument->setStateInformation (nullptr, 0);

        // The processor installs the app's crash handler, which logs and kills the process; a
        // fuzzer must see the crash itself to keep the input.
        for (const int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS })
            std::signal (signal, SIG_DFL);
    }

    std::atexit (tearDown);

    // The main thread's stack grows on demand up to the limit in force when it grows, so the
    // limit set now holds for every input. glibc takes every other thread's default stack size
    // from the limit at program start, so the instrument's threads keep theirs.
    rlimit stack {};
    if (::getrlimit (RLIMIT_STACK, &stack) == 0 && (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > smallStackBytes))
    {
        stack.rlim_cur = smallStackBytes;
        ::setrlimit (RLIMIT_STACK, &stack);
    }
}

namespace
{
void (*inputInPlaceHandler)() = nullptr;
} // namespace

void FuzzSupport::inputInPlace()
{
    if (inputInPlaceHandler != nullptr)
        inputInPlaceHandler();
}

void FuzzSupport::onInputInPlace (void (*handler)())
{
    inputInPlaceHandler = handler;
}

void FuzzSupport::check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void FuzzSupport::setAnswer (const std::uint8_t* data, std::size_t size)
{
    answer.replaceAll (data, size);
}

void FuzzSupport::allowServices (int mask)
{
    netAllowedMask = mask;
}

juce::File FuzzSupport::writeScratch (const std::uint8_t* data, std::size_t size, const char* extension)
{
    auto file = home.getChildFile (juce::String ("input") + extension);
    check (file.replaceWithData (data, size), "the scratch file could not be written");
    inputInPlace();
    return file;
}

MorvanelProcessor& FuzzSupport::processor()
{
    check (instrument != nullptr, "the fuzz target was set up without the processor");
    return *instrument;
}

void FuzzSupport::renderAndCheck (MorvanelProcessor& processor)
{
    static juce::AudioBuffer<float> buffer (2, 512);
    static juce::MidiBuffer midi;
    buffer.clear();
    midi.clear();
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (ch, i)), "the processor rendered a sample that is not finite");
}

void FuzzSupport::pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}
