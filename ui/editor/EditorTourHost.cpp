// What the guided tour may do to the instrument: each callback holds only the editor and reaches
// the processor, the sky engine and the pages through it. Everything runs on the message thread.

#include "ui/editor/PluginEditor.h"

#include "params/Params.h"

namespace
{
float plainValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

Tour::Host MorvanelEditor::makeTourHost()
{
    Tour::Host host;
    auto* editor = this;

    host.leaveOrreryView = [editor]
    {
        if (editor->orreryMode)
            editor->setOrreryView (false);
    };
    host.showPage = [editor] (int page) { editor->setPage (page); };
    host.initPatch = [editor]
    {
        if (editor->initButton.onClick)
            editor->initButton.onClick();
    };
    host.setLocation = [editor] (double latitude, double longitude, const juce::String& name)
    {
        editor->processorRef.astroEngine.setLocation (latitude, longitude, name, false);
        editor->astroPanel.locationEdited();
    };
    host.setSkyTime = [editor] (std::int64_t utcMs) { editor->processorRef.astroEngine.setSkyTime (utcMs); };
    host.getSkyTime = [editor]
    {
        auto& engine = editor->processorRef.astroEngine;
        const juce::ScopedLock lock (engine.displayLock);
        return engine.displayState.skyTimeUtcMs;
    };
    host.getSkyState = [editor] { return editor->processorRef.astroEngine.getDisplayState(); };
    host.isSkyAtPresent = [editor] { return editor->processorRef.astroEngine.atPresent.load(); };
    host.sampleNow = [editor]
    {
        auto& engine = editor->processorRef.astroEngine;
        engine.atPresent = true;
        engine.resampleRequested = true;
        engine.wake();
    };
    host.setFeedMask = [editor] (int mask) { editor->processorRef.setSkyFeedMask (mask); };
    host.getFeedMask = [editor] { return editor->processorRef.skyFeedMask.load(); };
    host.setLockMask = [editor] (int mask) { editor->processorRef.setSkyLockMask (mask); };
    host.getLockMask = [editor] { return editor->processorRef.skyLockMask.load(); };
    // The tour puts the influence and the reverb mode back itself when it ends: its sweeps and
    // its restore leave no undo step, so the first Ctrl-Z after the tour undoes the tour's INIT.
    host.setInfluence = [editor] (float influence)
    {
        Params::setPlainValueUnrecorded (editor->processorRef.apvts, "astro_influence", influence);
    };
    host.getInfluence = [editor] { return plainValue (editor->processorRef.apvts, "astro_influence"); };
    host.setReverbMode = [editor] (int choice)
    {
        Params::setPlainValueUnrecorded (editor->processorRef.apvts, "rev_mode", (float) choice);
    };
    host.getReverbMode = [editor] { return (int) plainValue (editor->processorRef.apvts, "rev_mode"); };

    // A held key counts at once; a released note while its tail is still audible.
    host.isInstrumentSounding = [editor]
    {
        auto& p = editor->processorRef;
        for (int note = 0; note < 128; ++note)
            if (p.keyboardState.isNoteOnForChannels (0xffff, note))
                return true;
        return std::max (p.outputPeak[0].load(), p.outputPeak[1].load()) > 0.03f;
    };

    // An accent is only ever raised: rain, the quake rumble, thunder.
    host.accentWorld = [editor] (float rain, float quake, float thunder)
    {
        const float wanted[3] { rain, quake, thunder };
        for (int i = 0; i < 3; ++i)
        {
            auto& accent = editor->processorRef.worldAccents[i];
            accent.store (std::max (accent.load(), wanted[i]));
        }
    };

    // Canvas bounds of what a step points at: the map, the keyboard, or a part of the sky page
    // ("wheel", "feeds", "locks", "influence", "readout"); any other name has none, which the
    // tour shows as no spotlight.
    host.boundsOf = [editor] (const juce::String& target) -> juce::Rectangle<int>
    {
        if (target == "map")
            return editor->mapStrip.getBounds();
        if (target == "keyboard")
            return editor->keyboard.getBounds();
        const auto onSkyPage = editor->astroPanel.tourTargetBounds (target);
        return onSkyPage.isEmpty() ? onSkyPage : onSkyPage + editor->astroPanel.getPosition();
    };
    host.cardBounds = [] { return juce::Rectangle<int> (14, 606, 452, 268); };
    host.showStatus = [editor] (const juce::String& text) { editor->showSkyStatus (text); };
    return host;
}

void MorvanelEditor::stopTourBeforeQuit()
{
    if (tour != nullptr)
        tour->stopBeforeQuit();
}
