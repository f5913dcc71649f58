// Applying an entry of the factory bank: the whole entry (sound, effects, drums, sequencer,
// pattern, masks and sky), or only its synth voice and orbit oscillator.

#include "processor/PluginProcessor.h"

#include "params/FactoryPresetSettings.h"
#include "params/FactoryPresets.h"
#include "params/Params.h"

#include <string_view>

namespace
{
using Sink = FactoryPresetSettings::Sink;

const FactoryPreset* entryAt (int index)
{
    const auto& bank = getFactoryPresets();
    return juce::isPositiveAndBelow (index, (int) bank.size()) ? &bank[(size_t) index] : nullptr;
}

// The sink of the loaders: the parameter tree. The bank names only parameters of the tree (a
// test walks every entry); an ID it does not hold is skipped.
Sink treeSink (juce::AudioProcessorValueTreeState& apvts)
{
    return [&apvts] (const juce::String& id, float value)
    {
        const bool known = Params::setPlainValue (apvts, id, value);
        jassertquiet (known);
    };
}

// A pattern row's digit: a level "1".."9" (of 9), or a note "1".."9", "A".."O" (10..24).
int digitValue (char c, bool letters)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (letters && c >= 'A' && c <= 'O')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void MorvanelProcessor::loadFactoryPreset (int index)
{
    undoManager.clearUndoHistory();
    const auto* entry = entryAt (index);
    if (entry == nullptr)
        return;
    const auto& e = *entry;

    const auto toTree = treeSink (apvts);
    FactoryPresetSettings::sound (e, false, toTree);
    FactoryPresetSettings::effectsDrumsAndSequencer (e, toTree);

    // The pattern: every slot emptied, then the entry's rows into the edit slot (slot A after the
    // clear). Each stored hit or note is persisted on its own, one undoable step each.
    clearSeqAll();
    if (e.pattern != nullptr)
    {
        const auto editSlot = [this] { return juce::jlimit (0, 3, seqSlot.load()); };
        const std::string_view text (e.pattern);
        size_t rowStart = 0;
        for (int row = 0; row < 9 && rowStart <= text.size(); ++row)
        {
            const auto rowEnd = std::min (text.find ('/', rowStart), text.size());
            const auto cells = text.substr (rowStart, rowEnd - rowStart);
            for (int step = 0; step < 16 && step < (int) cells.size(); ++step)
            {
                const int n = digitValue (cells[(size_t) step], row == 8);
                if (row < 8 && n >= 1)
                {
                    seqLevel[editSlot()][row][step].store (std::min (1.0f, (float) n / 9.0f));
                    persistSeqState();
                }
                else if (row == 8 && n > 0)
                {
                    seqNote[editSlot()][step].store ((float) std::min (24, n));
                    persistSeqState();
                }
            }
            rowStart = rowEnd + 1;
        }
    }

    FactoryPresetSettings::closing (e, toTree);

    setSkyLockMask (0);
    setSkyFeedMask (31);

    for (auto& offset : astroEngine.bodyOffsetDeg)
        offset.store (0.0);
    astroEngine.rerenderGeometry();

    astroEngine.setLocation (e.latitude, e.longitude, juce::String (e.place != nullptr ? e.place : ""), false);
    if (e.skyTimeUtcMs != 0)
    {
        astroEngine.setSkyTime (e.skyTimeUtcMs);
    }
    else
    {
        astroEngine.atPresent.store (true);
        astroEngine.resampleRequested.store (true);
        astroEngine.wake();
    }

    // A preset load is no undo step: Ctrl-Z right after it would take back the sound and the
    // pattern but not the name or the sky's moment. The tree records parameter changes when it
    // takes the parameters' values, which it does on its own timer: take them now (copyState
    // flushes) and then forget everything the load recorded.
    apvts.copyState();
    undoManager.clearUndoHistory();
}

void MorvanelProcessor::loadFactorySound (int index)
{
    const auto* entry = entryAt (index);
    if (entry == nullptr)
        return;

    FactoryPresetSettings::sound (*entry, true, treeSink (apvts));
}
