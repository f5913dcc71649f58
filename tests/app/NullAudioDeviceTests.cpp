#include "app/NullAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Waits (polling, with a time-out) until the callback has been called `count` times.
bool waitForCalls (const CountingCallback& cb, int count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (cb.calls.load() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

TEST (NullAudioDevice, CallsTheCallbackAtRealTimePace)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // About a second of blocks. A loaded machine can only delay them: counted from before the
        // device opened, n blocks can never come in less than n - 1 block durations (the pace is
        // kept from the first block's due time), and a device that keeps pace at all brings
        // them within five times their duration.
        const int blocks = (int) (rate / 512.0);
        const double blockMs = 1000.0 * 512.0 / rate;
        const auto beforeOpen = juce::Time::getMillisecondCounterHiRes();

        NullAudioIODevice device;
        ASSERT_TRUE (device.open ({}, 3, rate, 512).isEmpty());
        EXPECT_EQ (device.getCurrentSampleRate(), rate);
        EXPECT_EQ (device.getCurrentBufferSizeSamples(), 512);
        EXPECT_EQ (device.getActiveOutputChannels().countNumberOfSetBits(), 2);

        CountingCallback cb;
        device.start (&cb);
        EXPECT_TRUE (cb.started);
        ASSERT_TRUE (waitForCalls (cb, blocks, (int) (5.0 * blocks * blockMs))) << rate;
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - beforeOpen;
        device.stop();
        EXPECT_TRUE (cb.stopped);
        EXPECT_GE (elapsed, (blocks - 1) * blockMs) << rate;

        // stop() returns only once the callback is out of use: nothing comes after it.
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
    EXPECT_TRUE (waitForCalls (cb, 5, 10000));
    manager.removeAudioCallback (&cb);

    // With a device already open nothing changes.
    EXPECT_FALSE (useNullDeviceIfNoneOpen (manager));
    manager.closeAudioDevice();
}
