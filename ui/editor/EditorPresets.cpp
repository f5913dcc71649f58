// The factory bank in the window: the preset browser of the top bar (a whole entry: sound, kit,
// pattern, effects and the sky moment) with "<" and ">", and the "Sound only" and "Kit only"
// pickers of the SYNTH and DRUMS pages. Menus are built once, category by category in the bank's
// order; an item's id is its bank index + 1 in all three boxes.

#include "ui/editor/PluginEditor.h"

#include "params/FactoryPresets.h"
#include "params/Params.h"
#include "params/FactoryPresetSettings.h"

namespace
{
constexpr const char* kitCategory = "DRUM KITS";

// The categories at their first occurrence, in bank order (exact comparison).
std::vector<std::string> categoriesOf (const std::vector<FactoryPreset>& bank)
{
    std::vector<std::string> categories;
    for (const auto& entry : bank)
        if (std::find (categories.begin(), categories.end(), entry.category) == categories.end())
            categories.emplace_back (entry.category);
    return categories;
}

// One category's heading and its entries, with their bank ids.
void addCategory (juce::ComboBox& box, const std::vector<FactoryPreset>& bank, const std::string& category)
{
    if (! category.empty())
        box.addSectionHeading (MorvanelEditor::latin1 (category.c_str()));
    for (size_t i = 0; i < bank.size(); ++i)
        if (category == bank[i].category && *bank[i].name != 0)
            box.addItem (MorvanelEditor::latin1 (bank[i].name), (int) i + 1);
}
} // namespace

juce::String MorvanelEditor::latin1 (const char* text)
{
    juce::String result;
    for (auto* byte = reinterpret_cast<const unsigned char*> (text); byte != nullptr && *byte != 0; ++byte)
        result += juce::String::charToString ((juce::juce_wchar) *byte);
    return result;
}

void MorvanelEditor::buildPresetMenus()
{
    const auto& bank = getFactoryPresets();
    for (const auto& category : categoriesOf (bank))
    {
        addCategory (presetBox, bank, category);
        addCategory (category == kitCategory ? kitBox : soundBox, bank, category);
    }

    presetBox.setTextWhenNothingSelected ("Presets");
    presetBox.setTooltip ("Loads synth sound, drum kit, pattern, FX and the sky. WORLD settings stay put. For one "
                          "layer only, use the pickers on the SYNTH / DRUMS pages.");
    soundBox.setTextWhenNothingSelected ("Sound only");
    soundBox.setTooltip ("Sets just the synth voice (osc/filter/envelopes/unison/drift). Your kit, pattern, FX and "
                         "sky stay put.");
    kitBox.setTextWhenNothingSelected ("Kit only");
    kitBox.setTooltip ("Sets just the drum kit (all kit-designer knobs). Your synth sound, pattern, FX and sky stay "
                       "put.");

    presetBox.onChange = [this] { presetChosen(); };
    soundBox.onChange = [this] { soundChosen(); };
    kitBox.onChange = [this] { kitChosen(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };

    // The page switch shows the pickers.
    backdrop.addChildComponent (soundBox);
    backdrop.addChildComponent (kitBox);
    backdrop.addAndMakeVisible (presetBox);
    backdrop.addAndMakeVisible (prevPresetButton);
    backdrop.addAndMakeVisible (nextPresetButton);
}

void MorvanelEditor::presetChosen()
{
    if (const int id = presetBox.getSelectedId(); id > 0)
        processorRef.loadFactoryPreset (id - 1);
}

void MorvanelEditor::soundChosen()
{
    const int id = soundBox.getSelectedId();
    if (id < 1)
        return;
    processorRef.loadFactorySound (id - 1);
    showSkyStatus ("sound loaded - sky unchanged (the TOP browser loads a preset's full moment)");
}

void MorvanelEditor::kitChosen()
{
    const int id = kitBox.getSelectedId();
    const auto& bank = getFactoryPresets();
    if (id < 1 || id > (int) bank.size())
        return;

    // The kit's own thirteen settings of the entry; width, send and the engine mode stay.
    auto& tree = processorRef.apvts;
    FactoryPresetSettings::effectsDrumsAndSequencer (bank[(size_t) id - 1], [&tree] (const juce::String& paramId, float value)
    {
        if (paramId.startsWith ("drum_"))
            Params::setPlainValue (tree, paramId, value);
    });
    showSkyStatus ("kit loaded - sky unchanged (the TOP browser loads a preset's full moment)");
}

void MorvanelEditor::stepPreset (int direction)
{
    const int size = (int) getFactoryPresets().size();
    if (size == 0)
        return;
    const int current = presetBox.getSelectedId();
    const int next = direction < 0 ? ((current > 0 ? current - 2 : 0) + size) % size + 1
                                   : (std::max (current, 0) + size) % size + 1;
    // The browser's change action loads it on the next turn of the message loop.
    presetBox.setSelectedId (next, juce::sendNotificationAsync);
}
