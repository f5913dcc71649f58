// The sequencer page's step menu (a right-click on a grid cell) and the scale snap of pitch drags.

#include "ui/pages/SeqPanel.h"

namespace
{
// The last of the eight lanes. Notes and ties are stored per slot and step without a lane index,
// since only this lane has them.
constexpr int synthLane = 7;
// A step counts as set above this level. sendToLoop repeats the number as a literal, so both have
// to change together.
constexpr float setThreshold = 0.005f;
constexpr float clickLevel = 0.85f;
// The percentage is part of the item ID, 75 giving 375, so values must stay within the 0..100 that
// applyStepMenuItem accepts.
constexpr int probabilities[] = { 100, 75, 50, 25 };

// Only an exact match is ticked: a stored 60 leaves all four items without a tick.
juce::PopupMenu probabilityMenu (int current)
{
    juce::PopupMenu menu;
    for (int p : probabilities)
        menu.addItem (SeqPanel::firstProbabilityItem + p, juce::String (p) + "%", true, current == p);
    return menu;
}
} // namespace

juce::PopupMenu SeqPanel::noteMenu (int step)
{
    const int slot = editSlot();
    step = juce::jlimit (0, 31, step);
    const bool set = processor.seqLevel[slot][synthLane][step].load() > setThreshold;
    const float note = processor.seqNote[slot][step].load();

    juce::PopupMenu menu;
    menu.addItem (restItem, "Rest");
    // With a root of 60, i = 12 gives item 112, labelled C5 for MIDI note 72. Labels stop at note
    // 127, but IDs keep counting. The finite check comes before the cast to int, which is
    // undefined for NaN or infinity; the cast drops fractions, so 7.9 ticks item 7.
    for (int i = 0; i <= 24; ++i)
        menu.addItem (firstNoteItem + i,
                      juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, rootNote() + i), true, true, 4), true,
                      set && std::isfinite (note) && (int) note == i);
    return menu;
}

juce::PopupMenu SeqPanel::stepMenu (int lane, int step)
{
    const int slot = editSlot();
    lane = juce::jlimit (0, 7, lane);
    step = juce::jlimit (0, 31, step);

    juce::PopupMenu menu;
    if (lane == synthLane)
    {
        menu.addSubMenu ("Note", noteMenu (step));
        menu.addItem (tieItem, "Tie into next step", true, processor.seqTie[slot][step].load() != 0);
    }
    else
    {
        // After CLEAR or ORBIT the count is 0 and no item is ticked.
        const int hits = processor.seqRatchet[slot][lane][step].load();
        juce::PopupMenu ratchets;
        for (int n = 1; n <= 4; ++n)
            ratchets.addItem (firstRatchetItem + n, juce::String (n) + (n == 1 ? " (off)" : " hits"), true, hits == n);
        menu.addSubMenu ("Ratchet", ratchets);
    }
    menu.addSubMenu ("Probability", probabilityMenu (processor.seqProb[slot][lane][step].load()));
    return menu;
}

void SeqPanel::applyStepMenuItem (int slot, int lane, int step, int itemId)
{
    // Refused rather than clamped as in stepMenu, because here a clamped index would change a cell
    // nobody chose.
    if (lane < 0 || lane > 7 || step < 0 || step > 31)
        return;
    const int current = editSlot();

    // The ID ranges do not overlap (1, 2, 100 to 124, 201 to 204, 300 to 400), so the order of the
    // branches carries no meaning.
    if (itemId == restItem || (itemId >= firstNoteItem && itemId <= firstNoteItem + 24))
    {
        // Pitches belong to the slot the menu was opened on.
        if (slot != current)
            return;
        auto& level = processor.seqLevel[slot][synthLane][step];
        if (itemId == restItem)
        {
            level.store (0.0f);   // the pitch stays
            persist();
        }
        else
        {
            // The pitch goes in before the level, so a silent step does not become set while it
            // still holds its old pitch. A step that is already set keeps its level.
            processor.seqNote[slot][step].store ((float) std::min (24, itemId - firstNoteItem));
            persist();
            if (level.load() < setThreshold)
            {
                level.store (clickLevel);
                persist();
            }
        }
    }
    else if (itemId == tieItem)
    {
        auto& tie = processor.seqTie[current][step];
        tie.exchange (tie.load() != 0 ? 0 : 1);
        persist();
    }
    else if (itemId > firstRatchetItem && itemId <= firstRatchetItem + 4)
    {
        // Item 203 stores 3 hits. The range starts above firstRatchetItem because that ID itself
        // would mean 0 hits.
        processor.seqRatchet[current][lane][step].exchange (juce::jlimit (1, 4, itemId - firstRatchetItem));
        persist();
    }
    else if (itemId >= firstProbabilityItem && itemId <= firstProbabilityItem + 100)
    {
        processor.seqProb[current][lane][step].exchange (juce::jlimit (0, 100, itemId - firstProbabilityItem));
        persist();
    }
    else
    {
        // Reached by unknown IDs, including the 0 a popup menu returns when it is dismissed;
        // nothing changed, so there is no repaint.
        return;
    }
    repaint();
}

int SeqPanel::snapToScale (int k, int scaleIndex) noexcept
{
    // Pitch classes above the root, in the order of the choices of seq_scale.
    static constexpr bool pcs[7][12] = {
        { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0 },   // Minor Pent
        { 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0 },   // Major Pent
        { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 },   // Minor
        { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 },   // Major
        { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0 },   // Dorian
        { 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0 },   // Phrygian
        { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },   // Chromatic
    };
    // Searches outward from k, one semitone further each round. For k = 4 in Minor Pent, distance
    // 0 fails, then 3 is tried before 5 and returned, although both are equally near.
    const auto& scale = pcs[juce::jlimit (0, 6, scaleIndex)];
    for (int d = 0; d <= 12; ++d)
    {
        // The bounds are tested before the lookup, since a negative number would give a negative
        // index. They also keep results in 0..24: k = 30 in Major comes down to 24, while k = 40
        // finds nothing within reach and is returned unchanged.
        if (const int below = k - d; below >= 0 && below <= 24 && scale[below % 12])
            return below;
        if (const int above = k + d; above >= 0 && above <= 24 && scale[above % 12])
            return above;
    }
    return k;
}
