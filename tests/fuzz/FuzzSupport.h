#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

class MorvanelProcessor;

// The libFuzzer entry points every target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// What every fuzz target shares. A target defines LLVMFuzzerInitialize (calling setUp) and
// LLVMFuzzerTestOneInput; it runs as a libFuzzer program in the fuzz build and over its seed
// corpus (CorpusMain.cpp) in every other build. A broken expectation calls check(), which
// aborts, so the fuzzer keeps the input.
namespace FuzzSupport
{
// Once per process, on the thread that will run the inputs (it becomes JUCE's message
// thread): a temporary home (removed at exit), TZ=UTC, and no network: every service is off
// and NetFetch answers from setAnswer() instead of the network. With withProcessor, the
// instrument is built too (see processor()). Everything is torn down in order at exit.
void setUp (bool withProcessor = false);

// Aborts with the message when the condition is false.
void check (bool condition, const char* what);

// The body NetFetch gives for every request from now on (empty: nothing arrives).
void setAnswer (const std::uint8_t* data, std::size_t size);

// Switches the given services on (bits of netAllowedMask), so their readers make requests;
// they still only ever reach setAnswer().
void allowServices (int mask);

// A scratch file in the temporary home holding the bytes, named "input" + extension.
juce::File writeScratch (const std::uint8_t* data, std::size_t size, const char* extension);

// The instrument built by setUp (true) with every service off, prepared at 48 kHz for blocks
// of 512. Lives until exit.
MorvanelProcessor& processor();

// Renders one block of the processor and checks that every sample is finite.
void renderAndCheck (MorvanelProcessor& processor);

// Handles the messages posted so far (async calls of the sky engine and the processor), so a
// long run does not pile them up. [message thread]
void pumpMessages();
} // namespace FuzzSupport
