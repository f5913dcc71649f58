#include "app/AudioDeviceReport.h"
#include "app/NullAudioDevice.h"

#include <gtest/gtest.h>

namespace
{
// A device of any type and name; it plays silently like the null device.
struct FakeDevice : NullAudioIODevice
{
    FakeDevice (const juce::String& type, const juce::String& nameOfDevice)
    {
        juce::AudioIODevice::typeName = type;
        juce::AudioIODevice::name = nameOfDevice;
    }
};

// A device type listing `names` as outputs; its devices open unless `opens` is false (a device in
// use by another program).
struct FakeType : juce::AudioIODeviceType
{
    FakeType (const juce::String& type, juce::StringArray names, bool canOpen)
        : juce::AudioIODeviceType (type), outputs (std::move (names)), opens (canOpen) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : outputs; }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return (device == nullptr || asInput) ? -1 : outputs.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return (opens && outputs.contains (outputName)) ? new FakeDevice (getTypeName(), outputName) : nullptr;
    }

    juce::StringArray outputs;
    bool opens;
};

struct Devices
{
    juce::StringArray alsa, jack;
    bool jackOpens = true;
};

// A device manager with an ALSA and a JACK type of fakes, so the app's start-up (the saved setup,
// else the default device, else the silent one) runs as it does with real devices.
struct FakeDeviceManager : juce::AudioDeviceManager
{
    explicit FakeDeviceManager (Devices d) : devices (std::move (d)) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new FakeType ("ALSA", devices.alsa, true));
        types.add (new FakeType ("JACK", devices.jack, devices.jackOpens));
    }

    Devices devices;
};

std::unique_ptr<juce::XmlElement> savedSetup (const juce::String& type, const juce::String& output)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", output);
    xml->setAttribute ("audioInputDeviceName", "");
    return xml;
}
} // namespace

TEST (AudioDeviceReport, SaysWhichDeviceRunsAndWhyTheSavedOneDidNotOpen)
{
    struct Case
    {
        const char* what;
        Devices devices;
        const char* savedType; // nullptr: nothing saved
        const char* savedName;
        const char* running;   // type and name of the device that runs in the end
        const char* sentence;
    };
    const Case cases[] = {
        { "JACK server running", { { "default" }, { "system" } }, "JACK", "system", "JACK \"system\"", "" },
        { "JACK server gone, ALSA present", { { "default" }, {} }, "JACK", "system", "ALSA \"default\"",
          "The saved audio device, JACK \"system\", did not open: no JACK server is running." },
        { "JACK server gone, no sound card", { {}, {} }, "JACK", "system", "Null \"Null Output\"",
          "The saved audio device, JACK \"system\", did not open: no JACK server is running." },
        { "JACK client gone", { { "default" }, { "system" } }, "JACK", "synth-rack", "JACK \"system\"",
          "The saved audio device, JACK \"synth-rack\", did not open: it is not present." },
        { "JACK device busy", { {}, { "system" }, false }, "JACK", "system", "Null \"Null Output\"",
          "The saved audio device, JACK \"system\", did not open: it could not be opened (another program may be using it)." },
        { "type of another system", { { "default" }, {} }, "ASIO", "Speakers", "ALSA \"default\"",
          "The saved audio device, ASIO \"Speakers\", did not open: this build has no ASIO devices." },
        { "silent device saved", { {}, {} }, "Null", "Null Output", "Null \"Null Output\"", "" },
        { "nothing saved", { { "default" }, {} }, nullptr, nullptr, "ALSA \"default\"", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeDeviceManager manager (c.devices);
        const auto saved = c.savedType != nullptr ? savedSetup (c.savedType, c.savedName) : nullptr;
        manager.initialise (0, 2, saved.get(), true);

        EXPECT_EQ (AudioDeviceReport::savedDeviceNotOpened (saved.get(), manager), juce::String (c.sentence));

        useNullDeviceIfNoneOpen (manager);
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (AudioDeviceReport::describe (*device).startsWith (c.running)) << AudioDeviceReport::describe (*device);

        // Whatever stood in, the settings keep the device chosen before, to try again next time.
        const auto kept = manager.createStateXml();
        if (saved == nullptr)
        {
            EXPECT_EQ (kept, nullptr);
        }
        else
        {
            ASSERT_NE (kept, nullptr);
            EXPECT_EQ (kept->getStringAttribute ("deviceType"), juce::String (c.savedType));
            EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), juce::String (c.savedName));
        }
        manager.closeAudioDevice();
    }
}

TEST (AudioDeviceReport, DescribesADeviceWithItsTypeRateAndBlockSize)
{
    FakeDevice device ("JACK", "system");
    ASSERT_TRUE (device.open ({}, 3, 48000.0, 512).isEmpty());
    EXPECT_EQ (AudioDeviceReport::describe (device), "JACK \"system\", 48000 Hz, 512 samples");
}

TEST (AudioDeviceReport, SomethingOtherThanADeviceSetupExplainsNothing)
{
    FakeDeviceManager manager ({ { "default" }, {} });
    manager.initialise (0, 2, nullptr, true);
    juce::XmlElement other ("PROPERTIES");
    EXPECT_EQ (AudioDeviceReport::savedDeviceNotOpened (&other, manager), juce::String());
    EXPECT_EQ (AudioDeviceReport::savedDeviceNotOpened (savedSetup ("JACK", "").get(), manager), juce::String());
    manager.closeAudioDevice();
}

// The real device types of this build: the audio settings offer JACK beside ALSA. Listing them
// looks for a JACK server without starting one, so this returns at once where none runs.
TEST (AudioDeviceReport, TheBuildOffersJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
}
