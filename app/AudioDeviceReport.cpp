#include "app/AudioDeviceReport.h"

#include "app/NullAudioDevice.h"

namespace
{
// Device names compare as JUCE's device manager compares them when it looks a saved name up.
bool sameDeviceName (const juce::String& a, const juce::String& b)
{
    return a.trim().equalsIgnoreCase (b.trim());
}

bool lists (const juce::AudioIODeviceType& type, const juce::String& deviceName)
{
    for (const bool inputs : { false, true })
        for (const auto& listed : type.getDeviceNames (inputs))
            if (sameDeviceName (listed, deviceName))
                return true;
    return false;
}

juce::String whyNotOpened (juce::AudioDeviceManager& manager, const juce::String& typeName,
                           const juce::String& deviceName)
{
    // A setup saved without a type is looked up by its device's name, as the manager does.
    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (type == nullptr && (typeName.isEmpty() ? lists (*t, deviceName) : t->getTypeName() == typeName))
            type = t;

    if (type == nullptr)
        return typeName.isEmpty() ? "it is not present" : "this build has no " + typeName + " devices";

    if (type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty())
    {
        // JACK lists the clients of a running server; with none running it lists nothing (JUCE
        // opens its clients with JackNoStartServer, so none is started on the app's behalf).
        if (type->getTypeName() == "JACK")
            return "no JACK server is running";
        return "no " + type->getTypeName() + " devices were found";
    }

    if (! lists (*type, deviceName))
        return "it is not present";

    return "it could not be opened (another program may be using it)";
}
} // namespace

namespace AudioDeviceReport
{
juce::String describe (juce::AudioIODevice& device)
{
    return device.getTypeName() + " \"" + device.getName() + "\", " + juce::String (device.getCurrentSampleRate())
           + " Hz, " + juce::String (device.getCurrentBufferSizeSamples()) + " samples";
}

juce::String savedDeviceNotOpened (const juce::XmlElement* saved, juce::AudioDeviceManager& manager)
{
    if (saved == nullptr || ! saved->getTagName().equalsIgnoreCase ("DEVICESETUP"))
        return {};

    // The names as the device manager reads them back: one name for both directions, else the
    // output's, else the input's (a device is named after its output when it has one).
    auto deviceName = saved->getStringAttribute ("audioDeviceName");
    if (deviceName.isEmpty())
        deviceName = saved->getStringAttribute ("audioOutputDeviceName");
    if (deviceName.isEmpty())
        deviceName = saved->getStringAttribute ("audioInputDeviceName");

    const auto typeName = saved->getStringAttribute ("deviceType");
    if (deviceName.isEmpty() || typeName == NullAudioIODevice::typeName)
        return {};

    if (auto* device = manager.getCurrentAudioDevice())
        if ((typeName.isEmpty() || device->getTypeName() == typeName) && sameDeviceName (device->getName(), deviceName))
            return {};

    const auto savedDevice = (typeName.isNotEmpty() ? typeName + " " : juce::String()) + "\"" + deviceName + "\"";
    return "The saved audio device, " + savedDevice + ", did not open: " + whyNotOpened (manager, typeName, deviceName) + ".";
}
} // namespace AudioDeviceReport
