#pragma once

// A sequencer page on a headless processor, inside a window's root (a plain component, as the
// editor sits in the standalone window), at the size the editor gives it. Mouse events are made
// by hand and handed to the page.

#include "tests/ui/PageRig.h"

#include "sequencer/SeqPatternText.h"
#include "ui/pages/SeqPanel.h"

class SeqPanelRig : public PageRig<SeqPanel>
{
protected:
    void SetUp() override
    {
        PageRig::SetUp();
        p().undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        PageRig::TearDown();
    }

    // A click as the framework delivers it (toggling buttons toggle first), with the modifier
    // state the click sees.
    void click (juce::Button& button, juce::ModifierKeys modifiers = {})
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        button.triggerClick();
        pumpPostedMessages();
        juce::ModifierKeys::currentModifiers = {};
    }

    // The centre of a cell of the grid as laid out now.
    juce::Point<float> cellCentre (int lane, int step)
    {
        return panel->gridGeometry().cellBox (SeqGridGeometry::rowOfLane (lane), step).getCentre();
    }

    juce::MouseEvent mouseAt (juce::Point<float> position, juce::Point<float> pressedAt, juce::ModifierKeys mods = {},
                              juce::Component* on = nullptr)
    {
        auto* target = on != nullptr ? on : panel.get();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 target, target, now, pressedAt, now, 1, position != pressedAt };
    }

    // A press at a point; drags then move from it.
    void press (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        downAt = at;
        panel->mouseDown (mouseAt (at, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    }

    void dragTo (juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        panel->mouseDrag (mouseAt (to, downAt, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    }

    void release() { panel->mouseUp (mouseAt (downAt, downAt)); }

    void clickCell (int lane, int step, juce::ModifierKeys mods = {})
    {
        press (cellCentre (lane, step), mods);
        release();
    }

    // The store as the state property "seqPattern" holds it.
    std::unique_ptr<SeqPattern> storedPattern()
    {
        auto pattern = std::make_unique<SeqPattern>();
        SeqPatternText::read (p().apvts.state.getProperty ("seqPattern").toString(), *pattern);
        return pattern;
    }

    float level (int slot, int lane, int step) { return p().seqLevel[slot][lane][step].load(); }

    juce::Point<float> downAt;
};
