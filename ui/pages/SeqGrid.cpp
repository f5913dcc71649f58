// The sequencer page's grid: drawing the edit slot and the gestures that edit it. Every gesture
// reads the store afresh and ends each write with a persist (one undoable step).

#include "ui/pages/SeqPanel.h"

#include "ui/theme/MorvanelLookAndFeel.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;
using Geometry = SeqGridGeometry;

// The notes and ties are stored per slot and step without a lane index, because they belong to
// this lane alone.
constexpr int synthLane = 7;
constexpr float setThreshold = 0.005f;   // a cell is set above this level
// The level a click or a paint stroke gives a cell, and the starting level for vertical drags in a
// cell just painted.
constexpr float clickLevel = 0.85f;

juce::String noteName (int note)
{
    // Root plus offset can pass the MIDI range: root 120 with offset 24 is 144, which is shown as
    // note 127.
    return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, note), true, true, 4);
}

// Integer part of a stored value; 0 for one that is not finite.
int whole (float value) noexcept
{
    // The limits come before the cast because converting a float too large for an int is
    // undefined. The cast drops the fraction, so 3.7 gives 3.
    return std::isfinite (value) ? (int) juce::jlimit (-1000.0f, 1000.0f, value) : 0;
}
} // namespace

//==================================================================================================
// Drawing

void SeqPanel::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const auto W = (float) getWidth(), H = (float) getHeight();

    g.fillAll (ink.paper);
    Lf::drawDoubleRuleFrame (g, { 2.0f, 8.0f, W - 4.0f, H - 10.0f }, 0.0f);

    // The title breaks the frame's top rule.
    const auto titleFont = Lf::smallCaps (13.0f).withExtraKerningFactor (0.14f);
    const int tw = (int) std::ceil (titleFont.getStringWidthFloat ("sequencer"));
    g.setColour (ink.paper);
    g.fillRect (14, 0, tw + 14, 17);
    // A second gap of up to 12 px right of the title, continuing where the first fill ends. A page
    // too narrow for it gives w below 1 and the rule stays: width 100 with tw = 60 gives -8.
    if (const int w = std::min (12, getWidth() - tw - 48); w >= 1)
        g.fillRect (tw + 28, 0, w, 17);
    g.setColour (ink.ink);
    g.setFont (titleFont);
    g.drawText ("sequencer", 14, 0, tw + 14, 17, juce::Justification::centred, false);

    paintGrid (g, gridGeometry());
}

void SeqPanel::paintGrid (juce::Graphics& g, const Geometry& grid)
{
    const auto& ink = Lf::palette();
    const float x0 = Geometry::left, y0 = Geometry::top;

    // Step lines; every fourth is heavy, doubled by a fine rule.
    for (int i = 1; i < grid.steps; ++i)
    {
        // The loop starts at 1 because the grid's outline already marks the left edge. With 16
        // steps the heavy lines fall at 4, 8 and 12.
        const float x = x0 + (float) i * grid.stepWidth;
        if (i % 4 != 0)
        {
            g.setColour (ink.rule);
            g.drawLine (x, y0, x, y0 + grid.height, 0.5f);
        }
        else
        {
            g.setColour (ink.ink);
            g.drawLine (x, y0, x, y0 + grid.height, 0.9f);
            g.setColour (ink.rule);
            g.drawLine (x + 2.0f, y0, x + 2.0f, y0 + grid.height, 0.5f);
        }
    }

    g.setColour (ink.ink);
    for (int k = 1; k < Geometry::numLanes; ++k)
    {
        const float y = y0 + (float) k * grid.laneHeight;
        g.drawLine (x0, y, x0 + grid.width, y, 0.5f);
    }
    g.drawRect (grid.area(), 0.9f);

    // A solo in one lane dims the names of all lanes that are not soloed, so this is worked out
    // once before the rows are drawn.
    const bool anySolo = (processor.seqSoloMask.load() & 0xff) != 0;
    for (int row = 0; row < Geometry::numLanes; ++row)
    {
        paintLane (g, grid, row, anySolo);
        // Row 0 is the synth lane. Its ties must follow its cells, whose filled boxes would
        // otherwise cover the arcs.
        if (row == 0)
            paintTies (g, grid);
    }
}

void SeqPanel::paintLane (juce::Graphics& g, const Geometry& grid, int row, bool anySolo)
{
    const auto& ink = Lf::palette();
    const int lane = Geometry::laneOfRow (row);
    const int slot = editSlot();
    const int bit = 1 << lane;

    const bool soloed = (processor.seqSoloMask.load() & bit) != 0;
    const bool muted = (processor.seqMuteMask.load() & bit) != 0;
    // Solo wins over mute: a lane with both bits set gets the accent colour. Without its own solo,
    // a lane is in full ink only when it is not muted and no other lane is soloed.
    g.setColour (soloed ? ink.accent : (! muted && ! anySolo) ? ink.ink : ink.rule);
    g.setFont (Lf::smallCaps (11.0f).withExtraKerningFactor (0.08f));
    g.drawText (juce::String (MorvanelProcessor::seqLaneName (lane)).toLowerCase(), 2,
                (int) (Geometry::top + (float) row * grid.laneHeight), 48, (int) grid.laneHeight,
                juce::Justification::centredRight, false);

    // Once advance has recorded a playhead, that record is drawn instead of the live value.
    // advance repaints just the recorded column and the new one, so a playhead drawn here from a
    // newer live step could be left standing in a column that is not repainted.
    const bool taken = lastPlayStep != notTaken;
    const bool playingHere = (taken ? lastPlaySlot : processor.seqPlaySlot.load()) == slot;
    const int playStep = taken ? lastPlayStep : processor.seqPlayStep.load();

    for (int i = 0; i < grid.steps; ++i)
    {
        const auto cell = grid.cellBox (row, i);
        const float cx = cell.getX(), cy = cell.getY(), cw = cell.getWidth(), ch = cell.getHeight();
        // Read once, so that the threshold test, the bar height and the choice of solid or hatched
        // agree even if the level changes during painting.
        const float v = processor.seqLevel[slot][lane][i].load();

        if (v > setThreshold && lane == synthLane)
        {
            // The pitch mark rises with the pitch; the note name fits in wide cells only.
            g.setColour (ink.card);
            g.fillRect (cell);
            g.setColour (ink.teal);
            g.drawRect (cell, 1.0f);
            // Offsets 0 to 24 map to the cell's height less 2 px at each end. In a cell with cy =
            // 100 and ch = 44, offset 0 puts the mark at y = 142, 12 at 122 and 24 at 102.
            const float n = juce::jlimit (0.0f, 24.0f, processor.seqNote[slot][i].load());
            const float y = (cy + ch - 2.0f) - n / 24.0f * (ch - 4.0f);
            g.fillRect (juce::Rectangle<float> (cx + 1.5f, y - 1.5f, std::max (cw - 3.0f, 0.0f), 3.0f));
            if (cw > 26.0f)
            {
                g.setColour (ink.ink);
                g.setFont (Lf::body (10.5f));
                // The stored note is an offset from the root: root 36 with offset 7 is 43, shown
                // as G2.
                g.drawText (noteName (rootNote() + whole (n)), cell.toNearestInt(), juce::Justification::centred, false);
            }
        }
        else if (v > setThreshold)
        {
            // A drum hit: a bar as high as its level, solid from 0.5 up, hatched below.
            const float f = 0.25f + 0.75f * juce::jmin (v, 1.0f);
            // Soft hits stay visible because the height starts at a quarter of the cell: level
            // 0.05 fills about 29 % and level 1 all of it. The bar stands on the cell's bottom
            // edge.
            const juce::Rectangle<float> bar (cx, cy + ch - f * ch, cw, f * ch);
            g.setColour (ink.ink);
            if (v >= 0.5f)
                g.fillRoundedRectangle (bar, 1.0f);
            else
            {
                // The hatch is inset by 0.6 px to stay within the outline drawn after it; the
                // limits at 0 keep tiny cells from giving negative sizes.
                Lf::drawHatch (g, { cx + 0.6f, bar.getY() + 0.6f, std::max (cw - 1.2f, 0.0f), std::max (f * ch - 1.2f, 0.0f) },
                               2.6f, 35.0f, 0.55f);
                g.drawRoundedRectangle (bar, 1.0f, 0.9f);
            }

            // A probability of 100 gets no badge, so a plain hit stays uncluttered. The badge has
            // its own paper background to be readable over a solid bar.
            if (const int p = processor.seqProb[slot][lane][i].load(); p <= 99)
            {
                const auto badgeFont = Lf::body (8.0f);
                const auto text = juce::String (p);
                const juce::Rectangle<int> badge ((int) cx + 2, (int) cy + 1,
                                                  (int) std::ceil (badgeFont.getStringWidthFloat (text)) + 4, 9);
                g.setColour (ink.paper);
                g.fillRect (badge);
                g.setColour (ink.accent);
                g.setFont (badgeFont);
                g.drawText (text, badge, juce::Justification::centred, false);
            }

            // A count of n is shown by n - 1 dividers at equal distances: 4 hits in a cell 40 px
            // wide put them 10, 20 and 30 px from its left edge. The wider paper strip sets each
            // one off from the bar.
            if (const int hits = processor.seqRatchet[slot][lane][i].load(); hits >= 2)
                for (int j = 1; j < hits; ++j)
                {
                    const float x = cx + (float) j * cw / (float) hits;
                    g.setColour (ink.paper);
                    g.fillRect (juce::Rectangle<float> (x - 1.6f, cy + ch - 6.0f, 3.2f, 6.0f));
                    g.setColour (ink.accent);
                    g.fillRect (juce::Rectangle<float> (x - 0.6f, cy + ch - 6.0f, 1.2f, 6.0f));
                }
        }

        // Drawn after the cell's contents and for empty cells too, so the playhead stays visible
        // across rests.
        if (playingHere && i == playStep)
        {
            g.setColour (ink.accent);
            g.drawRect (cell, 1.2f);
        }
    }
}

void SeqPanel::paintTies (juce::Graphics& g, const Geometry& grid)
{
    const int slot = editSlot();
    juce::Graphics::ScopedSaveState clip (g);
    // The last step's arc runs past the right edge and is cut here. The saved state restores the
    // clip on return, so the lanes painted afterwards are not affected.
    g.reduceClipRegion ((int) Geometry::left, (int) Geometry::top, juce::roundToInt (grid.width),
                        juce::roundToInt (grid.height));
    g.setColour (Lf::palette().teal);

    // An arc over the border into the next step; the last step's reaches the grid's edge.
    const float w = std::min (14.0f, 0.3f * grid.stepWidth);
    // The arc spans w on both sides of the border: a step 30 px wide gives 9 px, and w stops
    // growing at 14. Its curve peaks 1.5 px above this middle line.
    const float m = Geometry::top + grid.laneHeight / 2.0f;
    for (int i = 0; i < grid.steps; ++i)
    {
        // Only the tie flag is tested, so a tie on a step without a note is drawn as well.
        if (processor.seqTie[slot][i].load() == 0)
            continue;
        const float xe = Geometry::left + (float) (i + 1) * grid.stepWidth;
        juce::Path arc;
        arc.startNewSubPath (xe - w, m + 3.0f);
        arc.quadraticTo (xe, m - 6.0f, xe + w, m + 3.0f);
        g.strokePath (arc, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==================================================================================================
// Gestures

void SeqPanel::mouseDown (const juce::MouseEvent& e)
{
    // Every press starts a new gesture; only a press on a cell gives drags a cell to work from.
    dragLane = dragStep = -1;

    if (e.eventComponent == &chainLabel)
    {
        // The slots in the chain's array are left as they are; length 0 puts them out of use. The
        // chain is also switched off, and syncControls then updates both the text and the button.
        processor.seqChainLength.exchange (0);
        processor.seqChainOn.exchange (0);
        persist();
        syncControls();
        return;
    }
    if (e.eventComponent != this)
        return;

    const auto grid = gridGeometry();
    if (const auto lane = grid.laneNameAt (e.position))
    {
        auto& mask = e.mods.isShiftDown() ? processor.seqSoloMask : processor.seqMuteMask;
        // The exclusive or flips this lane's bit alone: a mask of 5 with lane 2 becomes 1.
        mask.exchange (mask.load() ^ (1 << *lane));
        persist();
        paintOn = false;
        repaint();
        return;
    }

    if (const auto cell = grid.cellAt (e.position))
        pressCell (e, *cell);
}

void SeqPanel::pressCell (const juce::MouseEvent& e, SeqGridGeometry::Cell cell)
{
    const int slot = editSlot();
    const int lane = cell.lane, step = cell.step;

    // This branch returns before dragLane is set, which is what makes drags with the menu do
    // nothing.
    if (e.mods.isPopupMenu())
    {
        paintOn = false;
        auto menu = stepMenu (lane, step);
        menu.setLookAndFeel (&getLookAndFeel());
        // The menu returns at once and answers later. The slot is captured as it was at the press,
        // so the choice applies to the clicked cell even if another slot is being edited by then;
        // the weak reference covers a page deleted meanwhile, and item 0 means the menu was
        // dismissed.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [page = juce::WeakReference<SeqPanel> (this), slot, lane, step] (int itemId) {
                                if (page != nullptr && itemId > 0)
                                    page->applyStepMenuItem (slot, lane, step, itemId);
                            });
        return;
    }

    dragLane = lane;
    dragStep = step;
    // Decided at the press and kept for the whole gesture, so releasing the key halfway does not
    // turn a ratchet drag into painting.
    ratchetDrag = lane != synthLane && e.mods.isCommandDown();

    if (e.mods.isCommandDown() && lane == synthLane)
    {
        auto& tie = processor.seqTie[slot][step];
        tie.exchange (tie.load() != 0 ? 0 : 1);
        persist();
        paintOn = false;
        repaint();
        return;
    }
    if (e.mods.isCommandDown())
    {
        // The drag that follows sets the count; the press alone changes nothing.
        const int hits = processor.seqRatchet[slot][lane][step].load();
        // Counts of 0 and 1 both mean a single hit, so the drag starts at 1 and the first 24 px
        // give 2.
        dragRatchet = hits < 2 ? 1 : hits;
        paintOn = false;
        return;
    }

    const float v = processor.seqLevel[slot][lane][step].load();
    // The first cell decides for the whole stroke: starting on an empty cell paints, starting on a
    // set one erases.
    paintOn = v < setThreshold;
    processor.seqLevel[slot][lane][step].store (paintOn ? clickLevel : 0.0f);
    persist();
    dragLevel = paintOn ? clickLevel : v;
    // Clearing a cell resets its level and leaves its note, so a cell set again starts from its
    // earlier pitch.
    dragNote = processor.seqNote[slot][step].load();
    repaint();
}

void SeqPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Drags begun on the chain label, a lane name, outside the grid or with a menu edit nothing.
    if (e.eventComponent != this || dragLane < 0)
        return;
    // Outside the grid nothing changes, but the gesture stays alive and continues when the pointer
    // comes back.
    if (const auto cell = gridGeometry().cellAt (e.position))
        dragOnCell (e, *cell);
}

void SeqPanel::dragOnCell (const juce::MouseEvent& e, SeqGridGeometry::Cell cell)
{
    const int slot = editSlot();
    // Measured from the press, not from the last event. The new value is worked out from a stored
    // starting value each time, so rounding does not add up and returning to a height returns to
    // its value.
    const int dy = e.getDistanceFromDragStartY();
    const bool sameCell = cell.lane == dragLane && cell.step == dragStep;

    if (ratchetDrag)
    {
        // 24 px upwards add one hit.
        if (sameCell)
        {
            // The cast drops the fraction, so less than 24 px either way changes nothing. From 1
            // hit, 50 px upwards give 2 more, hence 3.
            processor.seqRatchet[slot][cell.lane][cell.step].exchange (juce::jlimit (1, 4, dragRatchet + (int) (-dy / 24.0)));
            persist();
            repaint();
        }
        return;
    }

    if (sameCell)
    {
        // The press has just cleared this cell; without this return a slight movement would set it
        // again to at least 0.05.
        if (! paintOn)
            return;
        // Alt gives the synth lane the level drag of the drum lanes. From 0.85, 9 px up give 0.95
        // and 45 px down give 0.35; the floor of 0.05 lies above setThreshold, so a level drag
        // cannot unset the cell.
        if (cell.lane != synthLane || e.mods.isAltDown())
        {
            // 90 px upwards raise the level by 1.
            processor.seqLevel[slot][cell.lane][cell.step].store (juce::jlimit (0.05f, 1.0f, dragLevel - (float) dy / 90.0f));
        }
        else
        {
            // 7 px per semitone, snapped to the scale.
            const int k = juce::jlimit (0, 24, (int) std::lround (dragNote - (float) dy / 7.0f));
            // From note 12, 21 px upwards give k = 15, which is then snapped. The limit is applied
            // again afterwards so that snapping upwards cannot leave the two-octave range.
            processor.seqNote[slot][cell.step].store ((float) std::min (24, snapToScale (k, scaleBox.getSelectedItemIndex())));
        }
        persist();
        repaint();
        return;
    }

    // Into another cell: paint or erase it; further vertical movement adjusts it from 0.85.
    dragLane = cell.lane;
    // Makes this the current cell, so the next event here counts as the same cell and adjusts it.
    // Going back to a cell left earlier paints or erases it afresh.
    dragStep = cell.step;
    dragLevel = clickLevel;
    processor.seqLevel[slot][cell.lane][cell.step].store (paintOn ? clickLevel : 0.0f);
    persist();
    repaint();
}

// Nothing is left to finish: each write was persisted when it was made, and the next press resets
// the drag state.
void SeqPanel::mouseUp (const juce::MouseEvent&)
{
}
