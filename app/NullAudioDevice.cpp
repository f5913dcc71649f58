/*
 * Drives an audio callback from a timed thread instead of hardware, and offers that driver to JUCE
 * as a device type. open() settles the format and starts the thread, start() hands it a callback,
 * stop() takes the callback away and close() ends the thread. The callback pointer is shared under
 * callbackLock; the format and the buffer have no lock, so open() changes them only after close().
 * useNullDeviceIfNoneOpen() registers the type if needed and switches the manager to it.
 */
#include "app/NullAudioDevice.h"

NullAudioIODevice::NullAudioIODevice()
    : juce::AudioIODevice (deviceName, typeName),
      juce::Thread ("Null audio device")
{
}

NullAudioIODevice::~NullAudioIODevice()
{
    // The thread uses this object's members, so it has to end before they are destroyed.
    close();
}

juce::StringArray NullAudioIODevice::getOutputChannelNames() { return { "Left", "Right" }; }
juce::StringArray NullAudioIODevice::getInputChannelNames() { return {}; }
juce::Array<double> NullAudioIODevice::getAvailableSampleRates() { return { 44100.0, 48000.0 }; }
juce::Array<int> NullAudioIODevice::getAvailableBufferSizes() { return { 256, 512, 1024 }; }
int NullAudioIODevice::getDefaultBufferSize() { return 512; }

juce::String NullAudioIODevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                      double newSampleRate, int newBufferSize)
{
    close();

    // Unsupported values are replaced, not refused: a request for 96000 Hz and 128 samples opens
    // at 48000 Hz and 512, with no error returned.
    sampleRate = getAvailableSampleRates().contains (newSampleRate) ? newSampleRate : 48000.0;
    bufferSize = getAvailableBufferSizes().contains (newBufferSize) ? newBufferSize : 512;

    activeOutputs = outputChannels;
    // Only the first two channels exist. With bits 0 to 5 set, the highest is 5, so four bits from
    // bit 2 on are cleared; an empty set gives a count of 0.
    activeOutputs.setRange (2, juce::jmax (0, activeOutputs.getHighestBit() + 1 - 2), false);
    if (activeOutputs.isZero())
        activeOutputs.setRange (0, 2, true);

    outputBuffer.setSize (2, bufferSize);
    outputBuffer.clear();
    callbackCount = 0;
    opened = true;
    startThread (juce::Thread::Priority::high);
    return {};
}

void NullAudioIODevice::close()
{
    // The callback hears that the device stopped before the thread is ended.
    stop();
    if (opened)
    {
        // The pacing loop checks the exit flag at least once per block.
        stopThread (2000);
        opened = false;
    }
}

bool NullAudioIODevice::isOpen() { return opened; }

void NullAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    // Called before the pointer is published, so no block reaches the callback until it has
    // prepared itself.
    newCallback->audioDeviceAboutToStart (this);
    const juce::ScopedLock sl (callbackLock);
    callback = newCallback;
}

void NullAudioIODevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock sl (callbackLock);
        // Taking the lock waits out a block in progress, so audioDeviceStopped() never overlaps a
        // render. A second stop() finds null and notifies nobody.
        old = std::exchange (callback, nullptr);
    }
    if (old != nullptr)
        old->audioDeviceStopped();
}

bool NullAudioIODevice::isPlaying()
{
    const juce::ScopedLock sl (callbackLock);
    return callback != nullptr;
}

juce::String NullAudioIODevice::getLastError() { return {}; }
int NullAudioIODevice::getCurrentBufferSizeSamples() { return bufferSize; }
double NullAudioIODevice::getCurrentSampleRate() { return sampleRate; }
int NullAudioIODevice::getCurrentBitDepth() { return 32; }
juce::BigInteger NullAudioIODevice::getActiveOutputChannels() const { return activeOutputs; }
juce::BigInteger NullAudioIODevice::getActiveInputChannels() const { return {}; }
int NullAudioIODevice::getOutputLatencyInSamples() { return bufferSize; }
int NullAudioIODevice::getInputLatencyInSamples() { return 0; }

void NullAudioIODevice::run()
{
    using Clock = std::chrono::steady_clock;
    // For example, 512 / 48000 is about 10.67 ms.
    const auto blockDuration = std::chrono::duration<double> (bufferSize / sampleRate);
    auto startTime = Clock::now();
    juce::int64 blockIndex = 0;
    float* channels[2] = { outputBuffer.getWritePointer (0), outputBuffer.getWritePointer (1) };

    while (! threadShouldExit())
    {
        // Deadlines are computed from the start, so the pace does not drift with scheduling.
        const auto due = startTime + std::chrono::duration_cast<Clock::duration> (blockDuration * (double) blockIndex);
        const auto now = Clock::now();

        if (now < due)
        {
            // Rounded up: one wake-up per block, at most a millisecond late, rather than a short
            // wait for the remainder after each whole-millisecond one.
            const auto waitMs = std::chrono::ceil<std::chrono::milliseconds> (due - now).count();
            // A first wait of 10.67 ms becomes 11; the next deadline, 21.33 ms, is still counted
            // from the start, so the rounding does not add up.
            wait ((int) juce::jlimit<juce::int64> (1, 1000, waitMs));
            continue;
        }

        {
            const juce::ScopedLock sl (callbackLock);
            // Without a callback the block still passes in time but is not counted, so a later
            // start() joins the pace without a backlog.
            if (callback != nullptr)
            {
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, bufferSize, {});
                callbackCount.fetch_add (1);
            }
        }

        ++blockIndex;

        // After a long stall (a debugger, a suspended machine) start the pace again instead of
        // rendering a burst of blocks to catch up.
        if (Clock::now() - due > std::chrono::seconds (1))
        {
            // Index 0 makes the next block due at once.
            startTime = Clock::now();
            blockIndex = 0;
        }
    }
}

//==============================================================================
NullAudioIODeviceType::NullAudioIODeviceType()
    : juce::AudioIODeviceType (NullAudioIODevice::typeName)
{
}

juce::StringArray NullAudioIODeviceType::getDeviceNames (bool wantInputNames) const
{
    if (wantInputNames)
        return {};
    return { NullAudioIODevice::deviceName };
}

int NullAudioIODeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? -1 : 0;
}

int NullAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // Index 0 matches the single entry of getDeviceNames(); -1 means no such device.
    return (! asInput && dynamic_cast<NullAudioIODevice*> (device) != nullptr) ? 0 : -1;
}

juce::AudioIODevice* NullAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String&)
{
    // An empty name selects the only device. The caller owns the result.
    if (outputDeviceName.isEmpty() || outputDeviceName == NullAudioIODevice::deviceName)
        return new NullAudioIODevice();
    return nullptr;
}

bool useNullDeviceIfNoneOpen (juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() != nullptr)
        return false;

    bool registered = false;
    for (auto* type : manager.getAvailableDeviceTypes())
        registered = registered || type->getTypeName() == NullAudioIODevice::typeName;

    if (! registered)
        manager.addAudioDeviceType (std::make_unique<NullAudioIODeviceType>());

    // Not as the user's choice: the saved setup (a JACK server not running yet, an interface
    // unplugged) stays what the settings keep, so that device opens again at the next start.
    manager.setCurrentAudioDeviceType (NullAudioIODevice::typeName, false);
    // The switch itself returns nothing, so success is read from the manager.
    return manager.getCurrentAudioDevice() != nullptr;
}
