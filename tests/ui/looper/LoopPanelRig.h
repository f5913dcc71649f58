#pragma once

// A looper page on a headless processor, inside a window's root (a plain component, as the editor
// sits in the standalone window), at the bounds the editor gives it. The audio thread is played
// by the test: renderBlock() runs one block of the processor.

#include "tests/ui/PageRig.h"

#include "ui/looper/LoopPanel.h"

class LoopPanelRig : public PageRig<LoopPanel>
{
protected:
    LoopStation& station() { return p().loopStation; }

    juce::String caption (const juce::String& id) { return part<juce::Button> (id).getButtonText(); }
    juce::String hint() { return page().hintLabel.getText(); }

    // The choice sheet open over the window, and the text of one of its parts ("choice-title",
    // "choice-" + an id).
    juce::Component* sheet() { return root.findChildWithID ("phone-choice-sheet"); }
    juce::String sheetText (const juce::String& id)
    {
        auto* found = sheet() != nullptr ? sheet()->findChildWithID (id) : nullptr;
        if (auto* label = dynamic_cast<juce::Label*> (found))
            return label->getText();
        if (auto* button = dynamic_cast<juce::Button*> (found))
            return button->getButtonText();
        return "(missing " + id + ")";
    }

    // A click as the framework delivers it (toggling buttons toggle first).
    void click (const juce::String& id)
    {
        part<juce::Button> (id).triggerClick();
        pumpPostedMessages();
    }

    // One audio block, then one tick of the page.
    void renderBlock (const juce::MidiBuffer& midi = {})
    {
        host->renderBlock (midi);
        page().advance();
    }

    // A loop installed in a layer by the audio thread: one bar at 120 BPM holding the given
    // three-byte MIDI messages.
    struct Event
    {
        juce::int64 time;
        std::uint8_t status, note, velocity;
    };
    LoopStation::Clip* occupy (int layer, std::initializer_list<Event> events = {}, int source = LoopStation::synth,
                               int sequenceSteps = 0)
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->audio.setSize (2, 96000);
        clip->audio.clear();
        clip->bars = 1;
        clip->source = source;
        clip->sequenceSteps = sequenceSteps;
        for (const auto& e : events)
        {
            const std::uint8_t bytes[3] = { e.status, e.note, e.velocity };
            clip->midi.append (e.time, bytes, 3, 1);
        }
        if (! station().loadClip (layer, std::move (clip)))
            return nullptr;
        renderBlock();
        return station().slots[(size_t) layer].clip.load();
    }
};
