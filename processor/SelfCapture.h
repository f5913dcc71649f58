#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

class MorvanelProcessor;

// The diagnostic self-capture: when MORVANEL_AUTOTAP is set (any value) at construction, 4000 ms
// later the entry "Solar Corona" is loaded, 2000 ms after that notes 48 and 55 are held and 15 s
// of output are captured, and 15800 ms later "tap.wav" (16-bit stereo) is written into the folder
// "Velquorin" of the user's Documents folder.
class SelfCapture : private juce::Timer
{
public:
    explicit SelfCapture (MorvanelProcessor& owner);   // reads MORVANEL_AUTOTAP once
    ~SelfCapture() override;

    // [message thread] Runs the next step now (its timer does this on its own) and returns
    // whether a step remains. The chain's steps: load the entry; hold the chord and arm the
    // capture; write "tap.wav" and release the notes.
    bool runNextStep();
    int nextStep() const noexcept { return step; }

    // True when MORVANEL_AUTOTAP asked for the capture: the run plays a factory preset of its
    // own, which the app must not save over the user's state at quit.
    bool isDiagnosticRun() const noexcept { return diagnosticRun; }

    // The file the last step writes.
    static juce::File tapFile();

    // Copies the start of the block's final output into the tap buffer while the capture is
    // armed and samples remain. [audio thread]
    void feed (const juce::AudioBuffer<float>& output) noexcept;

    // The capture: sized and armed on the message thread, filled by the audio thread while
    // armed (it stores tapRemaining after each copy).
    juce::AudioBuffer<float> tapBuffer;
    std::atomic<bool> tapArmed { false };
    std::atomic<int> tapRemaining { 0 };
    int tapWritten = 0;                    // audio thread while armed

private:
    void timerCallback() override;
    void armCapture();
    void writeTap();
    // Writes the first numSamples of the tap buffer as 16-bit stereo WAV; returns why it
    // failed, or an empty text. [message thread]
    juce::String writeWav (const juce::File& file, int numSamples);

    MorvanelProcessor& processor;
    int step = 0;   // 0: not armed or done
    bool diagnosticRun = false;
};
