// World sounds: rain, storm strikes and thunder, the standing quake rumble and quake thumps.

#include "processor/PluginProcessor.h"

void MorvanelProcessor::prepareWorld (double, int) {}

void MorvanelProcessor::controlWorld (int) noexcept {}

void MorvanelProcessor::countDownQuakes (int) noexcept {}

void MorvanelProcessor::renderWorld (juce::AudioBuffer<float>&, int) noexcept {}
