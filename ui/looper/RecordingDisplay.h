#pragma once

#include "looper/LoopStation.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The box in the middle of the looper page: a one-line header with the looper's state, a
// waveform strip and a piano-roll of notes with a playhead and, for a recorded layer, two trim
// handles. It shows, first match wins: the take being recorded (the station's level ring and the
// take's MIDI), a layer capture armed or running, the selected layer (its loop, or an empty
// window of `bars` bars), or, in the page's take view, the last take (its WAV drawn by a
// thumbnail, its notes from the ".mid" beside it).
//
// Gestures: a drag on the waveform seeks (the layer's loop position through the command ring, or
// the take's listen-back position); a handle dragged and released trims the layer; a note is
// tapped (onNoteTap), dragged to a new time and pitch or out of the note area to delete it, or
// deleted at once with a right- or ctrl-click (onNoteEdit). The display changes nothing itself
// but the seek: every edit leaves through a callback the page sets. It keeps no timer: the page
// repaints it whole after its actions, and on its ticks asks it to repaint what changed, which
// at rest is nothing and for a moving playhead two narrow strips. Every gesture works on what the
// last paint drew.
//
// Everything here runs on the message thread. The station's audio-thread state is read only
// through its published values (a value may be one block old, which the drawing tolerates);
// clips are freed on the message thread only, so a clip pointer read in a paint stays valid for
// that paint.
class RecordingDisplay : public juce::Component
{
public:
    // One drawn note.
    struct Hit
    {
        juce::Rectangle<float> rect;
        int onIndex = -1;       // its note-on in the store drawn
        int offIndex = -1;      // the note-off that ends it; -1 when a repeated note-on or the
                                // end of the view ends it
        int pitch = 0;
        double time = 0.0;      // the note-on's time in samples
    };

    explicit RecordingDisplay (LoopStation& stationToShow);
    ~RecordingDisplay() override;

    int slot = 0;            // layer shown, 0..3; set by the page
    int bars = 4;            // bars shown for an empty layer; 99 is the page's free length
    bool showTake = false;   // the page's take view: show the last take

    // A note was tapped: (onIndex, offIndex, pitch).
    std::function<void (int, int, int)> onNoteTap;
    // Move or delete a note: (onIndex, offIndex, new pitch or -1 to delete, time shift in samples).
    std::function<void (int, int, int, long long)> onNoteEdit;
    // Trim the shown layer: (start, end) as fractions of its length.
    std::function<void (double, double)> onTrim;
    bool snap = true;        // moved notes land on sixteenths
    // A seek in the take started listen-back.
    std::function<void()> onListen;

    LoopStation& station;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };
    juce::File shownTakeFile;                      // the take WAV loaded into thumbnail
    std::unique_ptr<RecordedMidi> shownTakeMidi;   // its ".mid", at 48000 samples per second

    // What the last paint drew, for the gestures.
    juce::Rectangle<float> waveArea;
    bool waveSeekable = false;
    bool takeShown = false;
    bool seeking = false;
    std::vector<Hit> hits;                 // in drawing order
    std::optional<Hit> draggedNote;        // the note being dragged (a copy: paints rebuild hits)
    juce::Point<float> dragStart, dragNow;
    double viewSpan = 1.0;                 // samples across the view
    double snapSamples = 0.0;              // one sixteenth at the shown loop's tempo; 0 none
    int topPitch = 127;
    juce::Rectangle<float> startHandle, endHandle;   // empty when trimming is not offered
    int handleDrag = 0;                    // 0 none, 1 start handle, 2 end handle
    float handleX = 0.0f;
    float rowHeight = 1.0f;
    juce::Rectangle<float> notesArea;
    bool notesEditable = false;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Moves the shown layer's loop position, or the take's listen-back position, to the fraction
    // of waveArea under x. Nothing while a capture is armed or a take records.
    void seek (float x);

    // The drawn note nearest to a point (within 22 px; the earlier one on a tie), or none.
    std::optional<Hit> noteNear (juce::Point<float> point) const;

    // Where a note dragged from dragStart to `point` lands: (new pitch, time shift in samples),
    // the new start on the sixteenth grid while snap is on.
    std::pair<int, juce::int64> proposeMove (const Hit& note, juce::Point<float> point) const;

    // A time as minutes and two-digit seconds: 0:00 for anything below a second, 61.9 s "1:01".
    static juce::String timeText (double seconds);

    // The header the display shows for the station as it stands now.
    juce::String headerText();

    // The whole display, with the playhead where the station has it now (after an action).
    void repaintAll();

    // A tick of the page: compares what the display would show now with what the last repaint
    // asked for and repaints nothing when it is the same, the playhead's old and new places when
    // only the playhead moved, else the whole display. While a take or a capture records, the
    // whole display every tick. Nothing while the display cannot be seen: the paint that shows
    // it again draws the station as it is then.
    void repaintChanges();

private:
    // What one paint shows: a window of samples, their rate and the notes drawn.
    struct View
    {
        enum Kind { takeRecording, capture, layer, empty, takeFile, lastTake } kind = empty;
        const RecordedMidi* store = nullptr;
        const LoopStation::Clip* clip = nullptr;   // the capture's or the layer's loop
        double rate = 48000.0;
        double viewStart = 0.0, viewEnd = 1.0;
        bool hasTempo = false;                     // an empty layer with a session tempo

        bool showsClip() const noexcept { return kind == capture || kind == layer; }
    };

    // What a paint would show, as far as the station moves it on its own (the page's actions
    // repaint the display whole): the view, the header and where the playhead is.
    struct Frame
    {
        int kind = -1;                             // a View::Kind; -1 before the first look
        const void* clip = nullptr;
        const RecordedMidi* store = nullptr;
        int events = 0;
        double viewStart = 0.0, viewEnd = 0.0;
        juce::String header;
        juce::int64 thumbnailSamples = 0;
        int countIn = 0;
        double playhead = -1.0;                    // the playhead's fraction; -1 not shown

        bool sameBesidesPlayhead (const Frame&) const;
    };

    View currentView();
    Frame frameNow();
    bool showsPlayhead (const View&) const;
    float playheadX (double fraction) const;
    juce::Rectangle<int> playheadStrip (double fraction) const;
    Frame requested;   // what the last repaint asked for: the playhead is drawn where it says
    void loadTakeFile (const juce::File& file);
    juce::String headerFor (const View&) const;
    double takePosition() const;
    bool lastTakeIsListened() const;
    int emptyBars() const noexcept;
    double playheadFraction (const View&) const;
    void paintWave (juce::Graphics&, const View&, int y, int iw, int waveH);
    void paintNotes (juce::Graphics&, const View&);
    void paintHandles (juce::Graphics&);
    void paintDraggedNote (juce::Graphics&);
    bool inDeleteZone (float y) const noexcept;
    void setDragIgnored (bool ignored);

    // The press deleted a note at once (a right- or ctrl-click): its release opens no picker for
    // the note that is gone.
    bool pressDeleted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingDisplay)
};
