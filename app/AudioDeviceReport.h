#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// What the log says about the audio device: which one runs, and why the one saved in the
// settings did not open. A device is named with its type, because a JACK device is named after
// the client it plays into ("system"), which alone says little.
namespace AudioDeviceReport
{
// `JACK "system", 48000 Hz, 512 samples`. [message thread]
juce::String describe (juce::AudioIODevice& device);

// When the device saved in the settings (JUCE's "DEVICESETUP" element, as
// AudioDeviceManager::createStateXml writes it) is not the one open in `manager`: one sentence
// naming the saved device and saying why it did not open, for example
// `The saved audio device, JACK "system", did not open: no JACK server is running.`
// Empty when the saved device is the one open, when nothing (or no device) was saved, and when
// the saved device is the silent stand-in, which is never a choice worth explaining.
// [message thread, after the manager tried the saved setup]
juce::String savedDeviceNotOpened (const juce::XmlElement* saved, juce::AudioDeviceManager& manager);
} // namespace AudioDeviceReport
