#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A silent output device for machines without a sound card. A thread paced by the block
// duration (block size / sample rate) calls the audio callback, so the instrument runs, captures
// loops and records takes exactly as it would with a real device; the output goes nowhere.
class NullAudioIODevice : public juce::AudioIODevice,
                          private juce::Thread
{
public:
    static constexpr const char* typeName = "Null";
    static constexpr const char* deviceName = "Null Output";

    NullAudioIODevice();
    ~NullAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    // [message thread, may allocate]
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

    // Callbacks made since the device was opened.
    juce::int64 getCallbackCount() const noexcept { return callbackCount.load(); }

private:
    void run() override;

    juce::CriticalSection callbackLock;          // guards callback against start/stop
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> outputBuffer;
    juce::BigInteger activeOutputs;
    double sampleRate = 48000.0;
    int bufferSize = 512;
    bool opened = false;
    std::atomic<juce::int64> callbackCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioIODevice)
};

class NullAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    NullAudioIODeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;
};

// Opens the null device in the manager when no real output device is open, as a stand-in: the
// manager's saved state (createStateXml) still names the device chosen before. Returns true when
// it switched to the null device. [message thread]
bool useNullDeviceIfNoneOpen (juce::AudioDeviceManager& manager);
