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
// Far more than any bounded reader needs; far less than a recursion per level of nesting of a
// file within the readers' size caps takes. The sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t smallStackBytes = 2 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t smallStackBytes = 2 << 20;
#else
constexpr std::size_t smallStackBytes = 512 << 10;
#endif
#else
constexpr std::size_t smallStackBytes = 512 << 10;
#endif

// Once per process, on the thread that will run the inputs (it becomes JUCE's message
// thread): a temporary home (removed at exit), TZ=UTC, and no network: every service is off
// and NetFetch answers from setAnswer() instead of the network. With withProcessor, the
// instrument is built too (see processor()). Everything is torn down in order at exit.
// Last, the calling thread's stack is limited to smallStackBytes, so that a reader whose stack
// use grows with its input crashes on the corpus instead of only on a deeper file.
void setUp (bool withProcessor = false);

// Aborts with the message when the condition is false.
void check (bool condition, const char* what);

// A target that lays its input out as files calls this once they are in place, before the
// reader runs: the corpus runner's time limit for the input counts from here, so that writing a
// large input out is not counted against the reader. No effect under libFuzzer.
void inputInPlace();

// What inputInPlace() calls from now on (the corpus runner's watchdog). [main thread]
void onInputInPlace (void (*handler)());

// The body NetFetch gives for every request from now on (empty: nothing arrives).
void setAnswer (const std::uint8_t* data, std::size_t size);

// Switches the given services on (bits of netAllowedMask), so their readers make requests;
// they still only ever reach setAnswer().
void allowServices (int mask);

// A scratch file in the temporary home holding the bytes, named "input" + extension; the input
// is then in place (inputInPlace).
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
