#include "app/NullAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct CountingCallback : juce::AudioIODeviceCallback
{
    std::atomic<int> calls { 0 };
    std::atomic<int> samples { 0 };
    std::atomic<bool> started { false }, stopped { false };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::fill (outputs[ch], 0.25f, numSamples);
        samples += numSamples;
        ++calls;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { started = true; }
    void audioDeviceStopped() override { stopped = true; }
};
} // namespace

TEST (NullAudioDevice, CallsTheCallbackAtRealTimePace)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        NullAudioIODevice device;
        ASSERT_TRUE (device.open ({}, 3, rate, 512).isEmpty());
        EXPECT_EQ (device.getCurrentSampleRate(), rate);
        EXPECT_EQ (device.getCurrentBufferSizeSamples(), 512);
        EXPECT_EQ (device.getActiveOutputChannels().countNumberOfSetBits(), 2);

        CountingCallback cb;
        device.start (&cb);
        EXPECT_TRUE (cb.started);
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        const int calls = cb.calls.load();
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        device.stop();
        EXPECT_TRUE (cb.stopped);

        // One block is due every 512 / rate seconds; allow for scheduling on a loaded machine.
        const double expected = seconds * rate / 512.0;
        EXPECT_GT (calls, expected * 0.7) << rate;
        EXPECT_LT (calls, expected * 1.1 + 2) << rate;

        const int afterStop = cb.calls.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (cb.calls.load(), afterStop);
        device.close();
        EXPECT_FALSE (device.isOpen());
    }
}

TEST (NullAudioDevice, UnsupportedSettingsFallBackToDefaults)
{
    NullAudioIODevice device;
    ASSERT_TRUE (device.open ({}, 3, 12345.0, 77).isEmpty());
    EXPECT_EQ (device.getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device.getCurrentBufferSizeSamples(), 512);
}

TEST (NullAudioDevice, DeviceManagerFallsBackToIt)
{
    juce::AudioDeviceManager manager;
    ASSERT_TRUE (useNullDeviceIfNoneOpen (manager));
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), juce::String (NullAudioIODevice::typeName));

    CountingCallback cb;
    manager.addAudioCallback (&cb);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    manager.removeAudioCallback (&cb);
    EXPECT_GT (cb.calls.load(), 5);

    // With a device already open nothing changes.
    EXPECT_FALSE (useNullDeviceIfNoneOpen (manager));
    manager.closeAudioDevice();
}
