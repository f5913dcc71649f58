// The display's gestures: seeking on the waveform, the trim handles and the note gestures. Each
// works on the geometry the last paint stored.

#include "ui/looper/RecordingDisplay.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr float handleReach = 7.0f;       // a handle takes clicks this far beside it
constexpr float deleteMargin = 12.0f;     // a note dropped this far outside the note area goes
constexpr float nearestNote = 22.0f;      // a click this close to a note reaches it

// Whether a handle with an area takes a click at p: its x range widened by handleReach.
bool handleHit (const juce::Rectangle<float>& handle, juce::Point<float> p)
{
    // The widening below would give a rectangle without width, but with height, a click zone 14 px
    // wide, so an empty handle is refused first.
    if (handle.getWidth() <= 0.0f || handle.getHeight() <= 0.0f)
        return false;
    const float left = handle.getX() - handleReach;
    return p.x >= left && p.x < left + juce::jmax (handle.getWidth() + 2.0f * handleReach, 0.0f) && p.y >= handle.getY()
        && p.y < handle.getBottom();
}
} // namespace

// While the flag is set, a juce::Viewport around the display does not scroll with the drag. A
// press that starts a gesture sets it, and the release must clear it again.
void RecordingDisplay::setDragIgnored (bool ignored)
{
    setViewportIgnoreDragFlag (ignored);
}

// Only the height counts: with a note area from y 100 to 200, a drop at 205 still moves the note
// and one at 213 deletes it, however far sideways it is.
bool RecordingDisplay::inDeleteZone (float y) const noexcept
{
    return y < notesArea.getY() - deleteMargin || y > notesArea.getBottom() + deleteMargin;
}

std::optional<RecordingDisplay::Hit> RecordingDisplay::noteNear (juce::Point<float> point) const
{
    const Hit* best = nullptr;
    float bestDistance = nearestNote;
    for (const auto& hit : hits)
    {
        const auto nearest = hit.rect.getConstrainedPoint (point);
        const float distance = nearest.getDistanceFrom (point);
        // A point inside a rectangle has distance 0, which nothing later can beat, so of
        // overlapping notes the first drawn wins. At exactly 22 px a note is out of reach.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = &hit;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::pair<int, juce::int64> RecordingDisplay::proposeMove (const Hit& note, juce::Point<float> point) const
{
    // Pixels become samples by the view's scale: 50 px of a 600 px area showing 96000 samples are
    // 8000. Snapping rounds the new start, not the distance: with a grid of 6000 and a note at
    // 13000, 21000 / 6000 = 3.5 goes to 4, so the shift becomes 24000 - 13000 = 11000.
    double shift = (double) (point.x - dragStart.x) / juce::jmax ((double) notesArea.getWidth(), 1.0) * viewSpan;
    if (snap && snapSamples > 1.0)
        shift = std::round ((shift + note.time) / snapSamples) * snapSamples - note.time;   // halves away from zero
    // Down is positive on screen and lower in pitch: 20 px down with rows of 8 px is 2.5, rounded
    // to 3, so pitch 60 becomes 57.
    const auto rows = (int) std::lround ((point.y - dragStart.y) / juce::jmax (rowHeight, 1.0f));
    const int pitch = juce::jlimit (0, 127, note.pitch - rows);
    // The result of llround is unspecified outside the range of its type, so the shift is bounded
    // well inside it first.
    const double limit = (double) std::numeric_limits<juce::int64>::max() / 2.0;
    return { pitch, std::llround (juce::jlimit (-limit, limit, shift)) };
}

void RecordingDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    pressDeleted = false;

    // Handles are tested before the waveform, so a press within reach of one trims even where it
    // could also seek. Where the two handles' zones overlap, the start handle wins.
    if (handleHit (startHandle, p) || handleHit (endHandle, p))
    {
        handleDrag = handleHit (startHandle, p) ? 1 : 2;
        handleX = p.x;
        setDragIgnored (true);
        repaint();
        return;
    }

    seeking = waveSeekable && waveArea.contains (p);
    if (seeking)
    {
        setDragIgnored (true);
        seek (p.x);
        return;
    }

    setDragIgnored (false);
    draggedNote.reset();
    if (! notesEditable || ! notesArea.contains (p) || hits.empty())
        return;
    const auto note = noteNear (p);
    if (! note.has_value())
        return;
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        // No drag begins here, so the release runs down to the tap branch of mouseUp, and this
        // flag stops it there.
        pressDeleted = true;
        if (onNoteEdit)
            onNoteEdit (note->onIndex, note->offIndex, -1, 0);
        return;
    }
    draggedNote = note;
    dragStart = dragNow = p;
    setDragIgnored (true);
}

// Only a seek acts while the pointer moves. A handle or a note just follows it on screen, and its
// edit is sent once, by mouseUp.
void RecordingDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (handleDrag != 0)
    {
        handleX = e.position.x;
        repaint();
    }
    else if (seeking)
    {
        seek (e.position.x);
    }
    else if (draggedNote.has_value())
    {
        dragNow = e.position;
        repaint();
    }
}

void RecordingDisplay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (handleDrag != 0)
    {
        const int which = handleDrag;
        // The gesture's state is cleared before the callback, so whatever the page does in onTrim
        // finds no handle held.
        handleDrag = 0;
        setDragIgnored (false);
        // The pointer may have left the waveform, so this can be below 0 or above 1; each branch
        // sets its own bounds.
        const double f = (p.x - waveArea.getX()) / juce::jmax (waveArea.getWidth(), 1.0f);
        if (which == 1)
        {
            // Released 100 px into a 400 px waveform, the start moves to 0.25. The cap of 0.9
            // keeps at least a tenth of the loop, and a move of 0.004 or less counts as none.
            const double s = juce::jlimit (0.0, 0.9, f);
            if (s > 0.004 && onTrim)
                onTrim (s, 1.0);
        }
        else
        {
            // Past the right edge the loop grows, up to three times its length.
            const double end = f < 0.05 ? 0.05 : juce::jmin (f, 3.0);
            if (std::abs (end - 1.0) > 0.004 && onTrim)
                onTrim (0.0, end);
        }
        repaint();
        return;
    }

    if (seeking)
    {
        seek (p.x);
        seeking = false;
        setDragIgnored (false);
        return;
    }

    if (draggedNote.has_value() && e.mouseWasDraggedSinceMouseDown())
    {
        // Copied because the reset on the next line empties the optional, while the callback still
        // needs the indices.
        const auto note = *draggedNote;
        draggedNote.reset();
        setDragIgnored (false);
        if (onNoteEdit)
        {
            if (inDeleteZone (p.y))
            {
                onNoteEdit (note.onIndex, note.offIndex, -1, 0);
            }
            else
            {
                const auto [pitch, shift] = proposeMove (note, p);
                onNoteEdit (note.onIndex, note.offIndex, pitch, (long long) shift);
            }
        }
        repaint();
        return;
    }

    draggedNote.reset();
    setDragIgnored (false);
    // The flag is read and cleared in one step, so it silences this release only.
    if (std::exchange (pressDeleted, false))
        return;
    if (! e.mouseWasDraggedSinceMouseDown() && notesArea.contains (p) && notesEditable && onNoteTap)
        if (const auto note = noteNear (p))
            onNoteTap (note->onIndex, note->offIndex, note->pitch);
}

void RecordingDisplay::seek (float x)
{
    if (station.armedSlot.load() >= 0 || station.takeState.load() != 0)
        return;
    // Staying just below 1 keeps a seek at the right edge in the current cycle; exactly 1 would be
    // the start of the next.
    const double f = juce::jmin (juce::jlimit (0.0, 1.0, (double) (x - waveArea.getX()) / juce::jmax (waveArea.getWidth(), 1.0f)),
                                 0.999999);

    if (takeShown)
    {
        // Listening is started only when the last take is not already being listened to. The
        // length is asked for after that, and if listen fails nothing is sought.
        if (lastTakeIsListened() || station.listen (station.lastTakeFile, false))
        {
            station.seekListen (f * station.listenLengthSeconds());
            if (onListen)
                onListen();
        }
        repaint();
        return;
    }

    const int layer = juce::jlimit (0, LoopStation::numSlots - 1, slot);
    double loopBeats = 0.0, originBeats = 0.0;
    if (const auto* clip = station.slots[(size_t) layer].clip.load())
    {
        loopBeats = clip->loopBeats();
        // Samples to seconds to beats: an origin of 96000 at 48000 Hz and 120 bpm is 2 s, or 4
        // beats.
        originBeats = clip->origin / juce::jmax (clip->sampleRate, 1.0) * clip->bpm / 60.0;
    }
    else if (station.sessionTempoSet.load())
    {
        loopBeats = emptyBars() * 4.0;
    }

    if (loopBeats > 0.0)
    {
        // The same loop cycle, at the fraction under the pointer.
        const double position = station.positionBeats.load();
        // With origin 4, a loop of 16 beats, position 30 and f 0.25, the cycle is floor (26 / 16)
        // = 1 and the target 16 + 4 + 4 = 24. A position before the origin can give a negative
        // target; adding one loop keeps the same place in the loop.
        double target = std::floor ((position - originBeats) / loopBeats) * loopBeats + originBeats + f * loopBeats;
        if (target < 0.0)
            target += loopBeats;
        if (std::isfinite (target))
            station.push (LoopStation::seek, layer, target);
    }
    repaint();
}
