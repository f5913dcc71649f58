// The display's choice of what to show, and its drawing. The gestures are in
// RecordingDisplayGestures.cpp.

#include "ui/looper/RecordingDisplay.h"

#include "common/AudioFileOpen.h"
#include "common/RegularFile.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/OnScreen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
using Lf = MorvanelLookAndFeel;

// A palette colour with its alpha byte replaced.
juce::Colour at (juce::Colour colour, int alphaByte)
{
    // Limited before the cast, because a byte wraps: 300 would turn into 44 instead of full alpha.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alphaByte));
}

constexpr double takeFileRate = 48000.0;   // the take file's notes and length are drawn in these
constexpr int newestTakeEvents = 4096;     // the notes considered while a take records

bool isNoteOn (const RecordedMidi::Event& e)
{
    // The mask drops the channel from the status byte. A note-on with velocity 0 is a note-off in
    // MIDI, so it doesn't count here; paintNotes relies on that to end notes.
    return e.size >= 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0;
}

// The phase (0..1) of a loop at the transport position in beats.
double loopPhase (const LoopStation::Clip& clip, double positionBeats)
{
    const double loopBeats = clip.loopBeats();
    // Written as "not greater than" so that NaN is caught along with zero and negative values.
    if (! (loopBeats > 0.0) || ! (clip.sampleRate > 0.0))
        return 0.0;
    // The origin goes from samples to beats at the loop's own tempo: 96000 samples at 48000 Hz and
    // 120 bpm are 4 beats. For an 8-beat loop at position 2 the phase is (2 - 4) / 8 = -0.25,
    // which the wrap below turns into 0.75.
    const double originBeats = clip.origin / clip.sampleRate * clip.bpm / 60.0;
    double phase = std::fmod ((positionBeats - originBeats) / loopBeats, 1.0);
    if (phase < 0.0)
        phase += 1.0;
    return std::isfinite (phase) ? phase : 0.0;
}
} // namespace

RecordingDisplay::RecordingDisplay (LoopStation& stationToShow) : station (stationToShow)
{
    formatManager.registerBasicFormats();
    setComponentID ("recording-display");
    setOpaque (true);   // a card over its whole area: the page beneath it is not painted
}

RecordingDisplay::~RecordingDisplay()
{
    // Lets go of the take's reader while the rest of the display still exists.
    thumbnail.setSource (nullptr);
}

juce::String RecordingDisplay::timeText (double seconds)
{
    // Limited before the cast, since converting NaN or a huge double to an integer is undefined.
    // Fractions are cut off: 125.9 seconds read "2:05".
    const auto s = (juce::int64) (std::isfinite (seconds) ? juce::jlimit (0.0, 1.0e15, seconds) : 0.0);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

bool RecordingDisplay::lastTakeIsListened() const
{
    // Without the first test, no last take and no listened file would be two empty paths that
    // compare equal, and count as a match.
    return station.lastTakeFile != juce::File() && station.listenedFile() == station.lastTakeFile;
}

double RecordingDisplay::takePosition() const
{
    // Listening to some other recording leaves the last take's playhead at its start.
    return lastTakeIsListened() ? station.listenPositionSeconds() : 0.0;
}

int RecordingDisplay::emptyBars() const noexcept
{
    // The page's free length (99) has no bars yet: its empty window and playhead span the most a
    // bar-synced loop holds, as far as a seek reaches too.
    return juce::jlimit (1, 8, bars);
}

void RecordingDisplay::loadTakeFile (const juce::File& file)
{
    // Remembered before opening and whatever comes of it: currentView() loads only when the path
    // differs, so an unreadable file is not opened again on every tick and paint.
    shownTakeFile = file;
    // The thumbnail reads through the shared opener, so a header can't size it beyond the file.
    auto opened = AudioFileOpen::open (formatManager, file);
    // The thumbnail takes ownership of the released reader; the hash of the path is the key under
    // which its cache knows the file.
    if (opened.reader != nullptr)
        thumbnail.setReader (opened.reader.release(), file.getFullPathName().hashCode64());
    else
        thumbnail.setSource (nullptr);

    shownTakeMidi = std::make_unique<RecordedMidi>();
    (void) shownTakeMidi->read (file.withFileExtension (".mid"), takeFileRate);   // none: no notes
}

// Decides what is shown; the order of the tests is the order of priority. A running take beats a
// capture, and both beat the showTake flag, which only chooses between the layer and the last
// take. Clip and store are borrowed pointers, so callers here make a new View each time. It is not
// const because showing a take file for the first time loads it.
RecordingDisplay::View RecordingDisplay::currentView()
{
    View v;
    const int layer = juce::jlimit (0, LoopStation::numSlots - 1, slot);

    // Any state but 0 counts, so a take that is still being finished stays on view as recording.
    if (station.takeState.load() != 0)
    {
        v.kind = View::takeRecording;
    }
    else if (const auto* capture = station.displayCapture.load())
    {
        v.kind = View::capture;
        v.clip = capture;
    }
    else if (const auto* loop = station.slots[(size_t) layer].clip.load(); ! showTake && loop != nullptr)
    {
        v.kind = View::layer;
        v.clip = loop;
    }
    else if (! showTake)
    {
        v.kind = View::empty;
    }
    else if (RegularFile::isRegular (station.lastTakeFile))
    {
        v.kind = View::takeFile;
        // Loaded on a change of path only; this runs on every tick and paint.
        if (station.lastTakeFile != shownTakeFile)
            loadTakeFile (station.lastTakeFile);
    }
    else
    {
        v.kind = View::lastTake;
    }

    switch (v.kind)
    {
        case View::takeRecording:
        case View::lastTake:
            v.store = station.takeMidi.get();
            v.rate = station.takeSampleRate;
            v.viewEnd = (double) juce::jmax<juce::int64> (station.takeSamples.load(), 1);
            // The window holds the last 512 / 60, about 8.5, seconds, which is the span of the
            // level ring. At 48000 Hz that is 409600 samples, so a 20-second take (960000) shows
            // 550400 to 960000, and one shorter than the window starts at 0.
            v.viewStart = juce::jmax (v.viewEnd - LoopStation::overviewSize * v.rate / 60.0, 0.0);
            break;
        case View::capture:
        case View::layer:
            v.store = &v.clip->midi;
            v.rate = v.clip->sampleRate;
            // A free capture's length is fixed by the audio thread when it ends: until then its
            // whole room is the window. A bar-synced capture's length never changes.
            v.viewEnd = (double) (v.kind == View::capture && v.clip->freeCapture ? v.clip->capacity()
                                                                                 : v.clip->loopLength());
            break;
        case View::empty:
            v.rate = station.takeSampleRate;
            // Four bars at 120 bpm and 48000 Hz make 4 * 2 * 48000 = 384000 samples. The tempo is
            // used even if not set; hasTempo tells whether seeking and a playhead make sense.
            v.viewEnd = emptyBars() * 240.0 / station.sessionTempo.load() * v.rate;
            v.hasTempo = station.sessionTempoSet.load();
            break;
        case View::takeFile:
            v.store = shownTakeMidi.get();
            v.rate = takeFileRate;
            // The thumbnail's length is in seconds and is scaled by the rate the notes were read
            // with, so wave and notes share one axis whatever the file's own rate. The floor of 1
            // keeps the span from being zero while nothing is loaded.
            v.viewEnd = juce::jmax (thumbnail.getTotalLength() * takeFileRate, 1.0);
            break;
    }
    return v;
}

juce::String RecordingDisplay::headerText()
{
    return headerFor (currentView());
}

juce::String RecordingDisplay::headerFor (const View& v) const
{
    const auto layerText = "LAYER " + juce::String (juce::jlimit (0, LoopStation::numSlots - 1, slot) + 1);
    switch (v.kind)
    {
        case View::takeRecording:
        {
            const auto samples = station.takeSamples.load();
            // The take has been started but no audio has arrived yet, so there is no time to show.
            if (samples == 0)
                return "STARTING / waiting for audio";
            return "REC " + timeText ((double) samples / juce::jmax (station.takeSampleRate, 1.0)) + " / AUDIO + MIDI";
        }
        case View::capture:
        {
            const auto* c = v.clip;
            // Tested before the count-in and the plain recording text: a free or first-note
            // capture has no start until one is published. A negative source names nothing to
            // play, so it skips the waiting text.
            if ((c->freeCapture || c->firstNote) && station.captureStartPublished.load() == LoopStation::never
                && c->source >= 0)
                return juce::String ("WAITING / play ")
                     + (c->source == LoopStation::drums ? "the drums" : c->source == LoopStation::synth ? "the synth" : "anything")
                     + " to start";
            if (station.countInBeats.load() > 0)
                return "GET READY / recording starts on the bar";
            return "RECORDING / AUDIO + MIDI";
        }
        case View::layer:
            return layerText + " / "
                 + (station.slots[(size_t) juce::jlimit (0, 3, slot)].midiMode.load() ? "MIDI / drag wave to seek"
                                                                                       : "AUDIO / drag wave to seek");
        case View::empty:
            // More than 8 bars is the page's free length and has no number worth showing.
            return layerText + " EMPTY / " + (bars > 8 ? juce::String ("free length") : juce::String (bars) + " bars")
                 + " / ready to record";
        case View::takeFile:
            return (station.isListening() ? "PLAYING " : "TAKE ") + timeText (takePosition()) + " / "
                 + timeText (v.viewEnd / v.rate) + " / drag waveform to seek";
        case View::lastTake:
            return station.takeSamples.load() < 1 ? "AUDIO + MIDI / record a take or a loop" : "LAST TAKE / AUDIO + MIDI";
    }
    return {};
}

// Where the playhead stands, as a fraction of the view's width. Loops and the empty window follow
// the transport and wrap around; a take file follows the listening position.
double RecordingDisplay::playheadFraction (const View& v) const
{
    const double position = station.positionBeats.load();
    switch (v.kind)
    {
        case View::takeFile:
            return takePosition() / juce::jmax (v.viewEnd / v.rate, 1.0e-9);
        case View::empty:
        {
            // The empty window turns like a loop of its own length: with 2 bars (8 beats),
            // position 10 gives 1.25 and so 0.25. fmod keeps the sign of its input, so a negative
            // position is moved up by 1.
            const double phase = std::fmod (position / (emptyBars() * 4.0), 1.0);
            return phase < 0.0 ? phase + 1.0 : phase;
        }
        case View::capture:
        {
            // The capture follows the loops already playing; alone, its own progress.
            const int capturing = station.armedSlot.load();
            // The first occupied slot other than the capturing one sets the phase, in slot order.
            for (int k = 0; k < LoopStation::numSlots; ++k)
                if (k != capturing)
                    if (const auto* other = station.slots[(size_t) k].clip.load())
                        return loopPhase (*other, position);
            return station.captureProgress.load();
        }
        case View::layer:
            return loopPhase (*v.clip, position);
        case View::takeRecording:
        case View::lastTake:
            break;
    }
    return 0.0;
}

// Draws the view and also leaves its geometry in members: viewSpan, the two areas, the pitch rows,
// the handles, the note hits and the seek flags. playheadX and playheadStrip read the areas
// between paints, so each path through here must set or clear them.
void RecordingDisplay::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const int w = getWidth(), h = getHeight();
    g.fillAll (ink.card);
    g.setColour (ink.rule);
    g.drawRect (getLocalBounds(), 1);

    // Taken once, so that the header, wave and notes of one paint describe the same state even if
    // the audio thread moves on.
    const auto v = currentView();
    const bool live = v.kind == View::takeRecording || v.kind == View::capture;
    // Never negative, so a component smaller than its margins draws nothing instead of getting
    // inverted rectangles.
    const int iw = juce::jmax (w - 10, 0);
    int ih = juce::jmax (h - 10, 0);
    const int hh = juce::jmin (h < 100 ? 16 : 22, ih);
    g.setColour (live ? ink.accent : ink.ink);
    g.setFont (Lf::body (h >= 100 ? 14.0f : 12.0f));
    g.drawText (headerFor (v), juce::Rectangle<int> (5, 5, iw, hh), juce::Justification::centredLeft, true);
    ih -= hh;
    const int y = hh + 5;

    viewSpan = juce::jmax (v.viewEnd - v.viewStart, 1.0);
    takeShown = v.kind == View::takeFile;
    notesEditable = v.kind == View::layer;
    // A sixteenth note in samples: at 48000 Hz and 120 bpm a beat is 24000 and a quarter of it
    // 6000. The floors on tempo and result keep the step finite and above zero.
    snapSamples = v.kind == View::layer
                      ? juce::jmax (v.clip->sampleRate * 60.0 / juce::jmax (v.clip->bpm, 20.0) * 0.25, 1.0)
                      : 0.0;
    const bool offersTrim = v.kind == View::layer;
    // Otherwise the handles of the layer painted before would remain where they were.
    if (! offersTrim)
        startHandle = endHandle = {};

    // During a count-in the number of beats left is all there is to see.
    if (v.kind == View::capture && station.countInBeats.load() > 0)
    {
        // This branch returns early, so what the last full paint left has to be cleared; old notes
        // and handles would still be there under the number.
        waveSeekable = false;
        hits.clear();
        notesArea = {};
        startHandle = endHandle = {};
        g.setColour (ink.gold);
        g.setFont (Lf::display ((float) (juce::jmin (ih, 122) - 22)));
        g.drawText (juce::String (station.countInBeats.load()), juce::Rectangle<int> (5, y, iw, ih),
                    juce::Justification::centred, false);
        return;
    }

    // A third of the height, at least 32 pixels but never more than is left. At a height of 220,
    // 188 remain below the header: 62 for the wave, a gap of 3 and 123 for the notes.
    const int waveH = juce::jmin (juce::jmax (ih / 3, 32), ih);
    waveArea = { 5.0f, (float) y, (float) iw, (float) waveH };
    // A seek is offered only while no take is recorded and no capture is armed, and on an empty
    // layer only if a session tempo gives its window a meaning.
    waveSeekable = v.kind != View::takeRecording && station.armedSlot.load() < 0
                && (v.kind == View::layer || v.kind == View::takeFile || (v.kind == View::empty && v.hasTempo));
    paintWave (g, v, y, iw, waveH);

    const int gap = juce::jmin (ih - waveH, 3);
    notesArea = { 5.0f, (float) (y + waveH + gap), (float) iw, (float) (ih - waveH - gap) };
    // Has to come after notesArea and viewSpan are set, and before a dragged note is drawn, which
    // uses the pitch rows worked out there.
    paintNotes (g, v);

    if (showsPlayhead (v))
    {
        // Where the last repaint asked for it, so that the strips a tick repaints are where it
        // is drawn; a view the ticks have not seen yet takes the station's place now.
        const bool asked = requested.kind == (int) v.kind && requested.clip == v.clip && requested.playhead >= 0.0;
        const float x = playheadX (asked ? requested.playhead : playheadFraction (v));
        g.setColour (ink.accent);
        g.fillRect (x, waveArea.getY(), 2.0f, notesArea.getBottom() - waveArea.getY());
        g.fillRoundedRectangle (x - 5.0f, waveArea.getY(), 12.0f, 8.0f, 2.0f);
    }

    if (offersTrim)
    {
        startHandle = { waveArea.getX(), waveArea.getY(), 11.0f, waveArea.getHeight() };
        endHandle = { waveArea.getRight() - 11.0f, waveArea.getY(), 11.0f, waveArea.getHeight() };
        paintHandles (g);
    }

    if (draggedNote.has_value())
        paintDraggedNote (g);
}

bool RecordingDisplay::showsPlayhead (const View& v) const
{
    return v.kind == View::layer || v.kind == View::capture || v.kind == View::takeFile
        || (v.kind == View::empty && v.hasTempo);
}

float RecordingDisplay::playheadX (double fraction) const
{
    const int iw = juce::jmax (getWidth() - 10, 0);
    // Uses the area of the last paint. The limits keep the 2-pixel line inside the frame: at a
    // width of 300 x stays within 5 to 293, and the line ends at 295, the right edge of the wave.
    return juce::jlimit (5.0f, (float) iw + 3.0f, notesArea.getX() + (float) fraction * notesArea.getWidth());
}

juce::Rectangle<int> RecordingDisplay::playheadStrip (double fraction) const
{
    // The line and its cap (5 px left of it, 7 px right), a pixel more for the anti-aliasing.
    const float x = playheadX (fraction);
    return juce::Rectangle<float>::leftTopRightBottom (x - 6.0f, waveArea.getY() - 1.0f, x + 8.0f, notesArea.getBottom() + 1.0f)
        .getSmallestIntegerContainer();
}

// Tells whether moving the playhead is enough. Notes are compared by store and event count alone,
// so a change that keeps both is not seen here. The last test asks only whether both frames have a
// playhead, not where it is.
bool RecordingDisplay::Frame::sameBesidesPlayhead (const Frame& other) const
{
    return kind == other.kind && clip == other.clip && store == other.store && events == other.events
        && viewStart == other.viewStart && viewEnd == other.viewEnd && header == other.header
        && thumbnailSamples == other.thumbnailSamples && countIn == other.countIn
        && (playhead >= 0.0) == (other.playhead >= 0.0);
}

RecordingDisplay::Frame RecordingDisplay::frameNow()
{
    const auto v = currentView();
    Frame f;
    f.kind = (int) v.kind;
    f.clip = v.clip;
    f.store = v.store;
    f.events = v.store != nullptr ? v.store->size() : 0;
    f.viewStart = v.viewStart;
    f.viewEnd = v.viewEnd;
    f.header = headerFor (v);
    // The thumbnail fills in the background; a growing count makes the next tick repaint until the
    // whole wave is there.
    f.thumbnailSamples = v.kind == View::takeFile ? thumbnail.getNumSamplesFinished() : 0;
    f.countIn = v.kind == View::capture ? station.countInBeats.load() : 0;
    // A negative value means no playhead; every test of it is "at least 0".
    f.playhead = showsPlayhead (v) ? playheadFraction (v) : -1.0;
    return f;
}

void RecordingDisplay::repaintAll()
{
    // Stored before the repaint is asked for, because paint() draws the playhead at the place held
    // in this frame.
    requested = frameNow();
    repaint();
}

// The tick's repaint: nothing while hidden, everything while recording or when the content
// changed, and otherwise only two narrow strips, where the playhead was and where it is now.
void RecordingDisplay::repaintChanges()
{
    if (! OnScreen::canBeSeen (*this))
    {
        // Nothing is looked at or repainted. The display is painted whole when it shows again,
        // and with no frame asked for, that paint takes the playhead where the station has it.
        requested = {};
        return;
    }

    const auto now = frameNow();
    const bool recording = now.kind == View::takeRecording || now.kind == View::capture;
    // While recording, the level ring, the notes and the progress move on with each tick, so
    // comparing would save nothing.
    if (recording || ! now.sameBesidesPlayhead (requested))
    {
        requested = now;
        repaint();
        return;
    }
    // Two frames without a playhead are equal at -1 and end here, as does a playhead held at the
    // same x by the limits at an edge.
    if (now.playhead == requested.playhead || playheadX (now.playhead) == playheadX (requested.playhead))
        return;

    // Worked out before the old frame is replaced. Without repainting this strip the previous line
    // would stay on screen.
    const auto before = playheadStrip (requested.playhead);
    requested = now;
    repaint (before);
    repaint (playheadStrip (now.playhead));
}

void RecordingDisplay::paintWave (juce::Graphics& g, const View& v, int y, int iw, int waveH)
{
    const auto& ink = Lf::palette();
    if (iw > 0)
    {
        g.setColour (ink.rule);
        g.fillRect (5, y + waveH / 2, iw, 1);
    }
    g.setColour (v.kind == View::takeRecording ? ink.accent : ink.tealLight);

    if (v.kind == View::takeFile)
    {
        thumbnail.drawChannel (g, { 5, y, iw, waveH }, 0.0, v.viewEnd / v.rate, 0, 1.0f);
        return;
    }
    if (v.kind == View::empty)
        return;

    // One column per pixel from the 512-point overview: the loop's peaks, or the take's level
    // ring oldest first (while it holds fewer than 512 entries they stretch over the width).
    const int n = station.levelRingPos.load();
    const float centre = (float) y + (float) waveH / 2.0f;
    for (int i = 0; i < iw; ++i)
    {
        // Scales a pixel column to an overview entry: with 290 columns, column 145 is entry 256.
        const int k = juce::jlimit (0, LoopStation::overviewSize - 1, i * LoopStation::overviewSize / juce::jmax (iw, 1));
        float peak;
        if (v.clip != nullptr)
            peak = v.clip->peaks[k].load (std::memory_order_relaxed);
        else
        {
            // Once the ring is full, counting starts at its oldest entry: with n = 1000, k = 0
            // gives 1000 % 512 = 488 and k = 511 gives 487, the newest. With n = 100 the offset of
            // 512 falls away and k runs over entries 0 to 99.
            const int entry = ((k * juce::jlimit (1, LoopStation::overviewSize, n)) / LoopStation::overviewSize
                               + juce::jmax (n, LoopStation::overviewSize))
                            % LoopStation::overviewSize;
            peak = station.levelRing[entry].load (std::memory_order_relaxed);
        }
        // Each half reaches at most 0.48 of the height, so a full peak stays just inside the area.
        const float height = juce::jlimit (0.0f, 1.0f, peak) * (float) waveH * 0.48f;
        if (height > 0.0f)
            g.fillRect ((float) (5 + i), centre - height, 1.0f, 2.0f * height);
    }
}

// Draws the piano roll and rebuilds the list of note hits to match it. Events are sorted by time,
// the pitch range is fitted to the notes present, and note-ons are then paired with what ends
// them.
void RecordingDisplay::paintNotes (juce::Graphics& g, const View& v)
{
    const auto& ink = Lf::palette();
    hits.clear();

    // The events drawn, sorted by time (indices only; equal times keep store order).
    std::vector<int> order;
    if (v.store != nullptr)
    {
        const int count = v.store->size();
        // Bounds the work per paint during a long take: with 5000 events the first 904 are
        // skipped.
        const int first = v.kind == View::takeRecording ? juce::jmax (count - newestTakeEvents, 0) : 0;
        order.reserve ((size_t) (count - first));
        for (int i = first; i < count; ++i)
            if ((*v.store)[i].size != 0)
                order.push_back (i);
        // Stability matters for events at the same time: a note-off stored before the next note-on
        // of its pitch must still come first, or it would end the new note at once.
        std::stable_sort (order.begin(), order.end(),
                          [&v] (int a, int b) { return (*v.store)[a].time < (*v.store)[b].time; });
    }

    int lo = 128, hi = -1;
    for (const int i : order)
        if (const auto& e = (*v.store)[i]; isNoteOn (e))
        {
            lo = juce::jmin (lo, (int) (e.data[1] & 0x7F));
            hi = juce::jmax (hi, (int) (e.data[1] & 0x7F));
        }
    const bool anyNote = hi >= 0;
    if (! anyNote)
    {
        lo = 48;
        hi = 72;
    }
    // The rows reach down to lo - 2, so lo is held at 2 or more and the lowest row is never below
    // pitch 0.
    if (lo < 3)
        lo = 2;
    // Two rows of space above the highest note and at least 13 rows in all: notes from 60 to 64
    // give a top of 70, and 70 - 60 + 3 = 13 rows, pitches 58 to 70.
    topPitch = juce::jmin (juce::jmax (hi + 2, lo + 10), 127);
    rowHeight = notesArea.getHeight() / (float) (topPitch - lo + 3);
    const auto rowTop = [this] (int pitch) { return notesArea.getY() + (float) (topPitch - pitch) * rowHeight; };

    // The black keys' rows, then the grid of eighths of the view.
    g.setColour (ink.shadow);
    for (int p = lo - 2; p <= topPitch; ++p)
        if (const int pc = p % 12; pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
            g.fillRect (notesArea.getX(), rowTop (p), notesArea.getWidth(), rowHeight);
    g.setColour (at (ink.rule, 153));
    for (int k = 0; k <= 8; ++k)
        g.fillRect ((float) (int) (notesArea.getX() + (float) k * notesArea.getWidth() / 8.0f), notesArea.getY(), 1.0f,
                    notesArea.getHeight());

    const auto drawNote = [&] (int onIndex, int offIndex, double endTime)
    {
        const auto& on = (*v.store)[onIndex];
        // The note is cut to the window, and one wholly outside it or without length is neither
        // drawn nor added to the hits.
        const double start = juce::jmax ((double) on.time, v.viewStart);
        const double stop = juce::jmin (endTime, v.viewEnd);
        if (start >= stop)
            return;
        const int pitch = on.data[1] & 0x7F;
        const juce::Rectangle<float> rect (
            notesArea.getX() + (float) ((start - v.viewStart) / viewSpan) * notesArea.getWidth(), rowTop (pitch),
            juce::jmax ((float) ((stop - start) / viewSpan) * notesArea.getWidth(), 2.0f), juce::jmax (rowHeight - 1.0f, 2.0f));
        g.setColour (on.part != 0 ? ink.teal : ink.gold);
        g.fillRoundedRectangle (rect, 1.5f);
        // Keeps the true start time, not the cut one, and the store indices of both events; -1
        // stands for a note without an off event of its own.
        hits.push_back ({ rect, onIndex, offIndex, pitch, (double) on.time });
    };

    // Note-ons paired with what ends them, channel by channel.
    int held[16][128];
    // For each channel and pitch, the index of the note-on still sounding, or -1.
    std::fill (&held[0][0], &held[0][0] + 16 * 128, -1);
    for (const int i : order)
    {
        const auto& e = (*v.store)[i];
        const int status = e.data[0] & 0xF0;
        if (e.size < 2 || (status != 0x80 && status != 0x90))
            continue;
        const int channel = e.data[0] & 0x0F, note = e.data[1] & 0x7F;
        // Whatever note event comes next on a held pitch ends it. With ons at 100 and 300 and an
        // off at 500, the first note is drawn from 100 to 300 with no off index, as that event
        // belongs to the second note, which runs from 300 to 500.
        if (held[channel][note] >= 0)
        {
            const bool isOff = status == 0x80 || (e.size >= 3 && e.data[2] == 0) || e.size < 3;
            drawNote (held[channel][note], isOff ? i : -1, (double) e.time);
            held[channel][note] = -1;
        }
        if (isNoteOn (e))
            held[channel][note] = i;
    }
    // Notes still held after the last event run to the end of the view.
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (held[channel][note] >= 0)
                drawNote (held[channel][note], -1, v.viewEnd);

    if (! anyNote)
    {
        g.setColour (ink.inkSoft);
        g.setFont (Lf::body (13.0f));
        g.drawText (v.kind == View::empty ? "REC LOOP adds a new layer" : "Notes appear here as you play",
                    notesArea, juce::Justification::centred, true);
    }
}

// Draws the two trim handles and, during a drag, the stretch between the dragged edge and the edge
// it started from. handleDrag is 0 for none, 1 for the start and otherwise the end.
void RecordingDisplay::paintHandles (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const float right = waveArea.getRight();

    if (handleDrag != 0)
    {
        const float component = (float) getWidth();
        float lineX;
        if (handleDrag == 1)
        {
            lineX = juce::jlimit (waveArea.getX(), right, handleX);
            g.setColour (at (ink.accent, 51));
            g.fillRect (waveArea.withRight (lineX));
        }
        else
        {
            // Left of the wave's right edge the end handle takes something away, shaded in the
            // accent colour; beyond it the added stretch is shaded teal, as far as the component
            // reaches.
            if (handleX < right)
            {
                g.setColour (at (ink.accent, 51));
                g.fillRect (waveArea.withLeft (juce::jmax (handleX, waveArea.getX())));
            }
            else
            {
                g.setColour (at (ink.teal, 46));
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (right, waveArea.getY(), juce::jmin (component, handleX),
                                                                       waveArea.getBottom()));
            }
            lineX = handleX < waveArea.getX() ? waveArea.getX() : juce::jmin (component - 2.0f, handleX);
        }
        g.setColour (ink.accent);
        g.fillRect (lineX - 1.0f, waveArea.getY(), 2.0f, waveArea.getHeight());
    }

    for (int which = 1; which <= 2; ++which)
    {
        const auto& handle = which == 1 ? startHandle : endHandle;
        const bool dragged = handleDrag == which;
        g.setColour (at (ink.ink, dragged ? 235 : 102));
        g.fillRoundedRectangle (handle, 3.0f);
        g.setColour (at (ink.paper, dragged ? 242 : 184));
        const auto centre = handle.getCentre();
        for (const float dy : { -14.0f, -7.0f, 0.0f })
            g.fillRect (centre.x - 2.5f, centre.y + dy, 5.0f, 1.6f);
    }
}

// Shows what releasing the note would do: struck out in the delete zone, otherwise a ghost at the
// proposed pitch and time. It needs viewSpan, topPitch and rowHeight from this same paint, so
// paint() calls it last.
void RecordingDisplay::paintDraggedNote (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const auto& note = *draggedNote;
    if (inDeleteZone (dragNow.y))
    {
        g.setColour (at (ink.accent, 89));
        g.fillRoundedRectangle (note.rect, 1.5f);
        g.setColour (ink.accent);
        g.drawLine (note.rect.getX(), note.rect.getCentreY(), note.rect.getRight(), note.rect.getCentreY(), 1.6f);
        g.setFont (Lf::body (12.0f));
        g.drawText ("release to delete", juce::Rectangle<float> (notesArea.getX(), notesArea.getY() - 2.0f, notesArea.getWidth(), 16.0f),
                    juce::Justification::centredTop, false);
        return;
    }

    const auto [pitch, shift] = proposeMove (note, dragNow);
    // Limits the start to the view. The ghost keeps the width of the drawn note, so near the end
    // it may reach past the right edge.
    const double time = juce::jlimit (0.0, viewSpan, note.time + (double) shift);
    const juce::Rectangle<float> ghost (notesArea.getX() + (float) (time / viewSpan) * notesArea.getWidth(),
                                        notesArea.getY() + (float) (topPitch - pitch) * rowHeight, note.rect.getWidth(),
                                        juce::jmax (rowHeight - 1.0f, 2.0f));
    g.setColour (at (ink.accent, 76));
    g.fillRoundedRectangle (ghost, 1.5f);
    g.setColour (at (ink.accent, 217));
    g.drawRoundedRectangle (ghost, 1.5f, 1.2f);
}
