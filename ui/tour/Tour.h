#pragma once

#include "sky/AstroState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

// The guided tour: an overlay over the whole editor canvas that walks the listener through
// sixteen steps while they play. It shows one card (the step's title, text, prompt and live
// bars, with BACK, NEXT and a close button), draws a dashed spotlight around what the step is
// about, and runs a 100 ms step clock that ticks the step's actions and checks whether the step
// is done.
//
// The tour never touches the instrument itself: everything it reads or changes goes through the
// callbacks of its Host, which the editor fills. On start it saves the place, the moment, both
// sky masks, the influence and the reverb mode through the host; on stop it puts them back.
//
// The overlay lets clicks through to the canvas under it; only the card takes them. The card's
// buttons never take the keyboard focus, so the computer keys keep playing while the tour runs.
//
// Built in Tour.cpp (starting, stepping, the step clock, the spotlight), TourCard.cpp (the card)
// and TourSteps.cpp (the sixteen steps and their actions). Everything runs on the message thread.
class Tour : public juce::Component,
             public juce::Timer
{
public:
    // One bar on the card: a span from low to high with the current value marked.
    struct Range
    {
        juce::String label;   // drawn at the left ("filter", "detune", ...)
        float low = 0.0f;     // value at the left end
        float high = 0.0f;    // value at the right end
        float value = 0.0f;   // marked on the bar
        juce::String unit;    // suffix of the value text (" oct", " c", " x" or empty)
    };

    // One step. Every action may be empty.
    struct Step
    {
        juce::String title;
        juce::String body;
        juce::String prompt;   // what to play, one line
        juce::String focus;    // spotlight target: "plate" (none), "map", "wheel", "feeds", "influence", "locks"
        std::function<void()> enter;                     // run each time the step is entered
        std::function<bool()> done;                      // polled every tick; empty counts as done
        std::function<std::vector<Range>()> ranges;      // the card's bars, on entry and every tick
        std::function<void (double secondsInStep)> tick; // every tick
    };

    // Everything the tour may do to the instrument, in this order. Rectangles are in the
    // coordinates of the editor's 1300 x 960 canvas, which the overlay covers from (0, 0).
    // leaveOrreryView, isSkyAtPresent, sampleNow, boundsOf and cardBounds may be empty; every
    // other member must be set before the tour starts.
    struct Host
    {
        std::function<void()> leaveOrreryView;
        std::function<void (int page)> showPage;
        std::function<void()> initPatch;
        std::function<void (double latitude, double longitude, const juce::String& name)> setLocation;
        std::function<void (std::int64_t utcMs)> setSkyTime;
        std::function<std::int64_t()> getSkyTime;
        std::function<AstroState()> getSkyState;
        std::function<bool()> isSkyAtPresent;
        std::function<void()> sampleNow;
        std::function<void (int mask)> setFeedMask;
        std::function<int()> getFeedMask;
        std::function<void (int mask)> setLockMask;
        std::function<int()> getLockMask;
        std::function<void (float influence)> setInfluence;
        std::function<float()> getInfluence;
        std::function<void (int choiceIndex)> setReverbMode;
        std::function<int()> getReverbMode;
        std::function<bool()> isInstrumentSounding;
        std::function<void (float rain, float quake, float thunder)> accentWorld;
        std::function<juce::Rectangle<int> (const juce::String& target)> boundsOf;
        std::function<juce::Rectangle<int>()> cardBounds;
        std::function<void (const juce::String& text)> showStatus;
    };

    // The card: step counter, title, text, prompt, the bars, and BACK, NEXT (FINISH on the last
    // step) and "x". A child of the overlay, shown while the tour runs.
    class Card : public juce::Component
    {
    public:
        explicit Card (Tour& owner);

        void paint (juce::Graphics&) override;
        void resized() override;

        // Fonts and colours of the four labels from the current palette; repaints.
        void restyle();

        // Where paint draws the bars: the top rows of the block the layout keeps above the
        // prompt (empty without bars).
        juce::Rectangle<int> barArea() const;

        Tour& tour;
        juce::Label stepLabel, titleLabel, bodyLabel, promptLabel;
        juce::TextButton backButton { "BACK" }, nextButton { "NEXT" }, closeButton { "x" };
        std::vector<Range> ranges;
        bool done = false;

    private:
        void paintBar (juce::Graphics&, const Range&, juce::Rectangle<int> row) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
    };

    // Built idle and hidden, with its sixteen steps. [message thread]
    explicit Tour (Host hostToUse);
    ~Tour() override;

    // Starts a tour that is not running (saving what it will change); stops a running one.
    void start();

    // Ends a running tour and puts back what it changed: masks, influence, reverb mode, the place,
    // and the moment (a fresh sample of the present when the sky followed the present at start).
    // Does nothing while idle.
    void stop();

    // The same just before the app saves its state and quits: the moment saved at start is set
    // again even where stop would ask for a fresh sample, because the state is written before
    // any sample could arrive.
    void stopBeforeQuit();

    // Shows step index (0-based); nothing for an index outside the steps.
    void goTo (int index);

    // One beat of the step clock: the step's tick, its done test and its bars. The timer calls
    // it every 100 ms; tests call it directly.
    void advance();

    // Seconds since the current step was entered (the measure the ticks and done tests use).
    double secondsInStep() const;

    // The high-resolution millisecond counter in seconds.
    static double nowSeconds();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // ---- the steps and their actions (TourSteps.cpp) ----
    void buildSteps();
    Step makeAlignmentStep (const juce::String& title, int aspectType, const juce::String& body);
    // Moves the sky to the peak of the first strong aspect of a type in the coming 400 days and
    // writes the overrides; see TourSteps.cpp.
    void seekAlignment (int aspectType, const juce::String& body);
    // Places the listener on the equator where the Sun stands at offsetDeg east of overhead.
    void moveAlongEquator (double offsetDeg, const juce::String& placeName, const juce::String& status);
    bool soundingDone() const;
    std::vector<Range> filterRange() const;
    std::vector<Range> tensionRanges() const;
    std::vector<Range> influenceRanges() const;

    // The first run of samples whose strength reaches 0.6, and its strongest sample (the earliest
    // of equal strengths): its index, or -1 when no sample of the count reaches 0.6. strengthAt
    // is asked for samples 0, 1, ... in order and no further than the end of that first run.
    static int strongestOfFirstRun (int count, const std::function<float (int sample)>& strengthAt);

    // The strongest aspect of a type in a sky (the first of equal strengths); strength 0 and
    // type -1 when the sky has none.
    static AstroState::Aspect strongestAspectOf (const AstroState& sky, int aspectType);

    // "5 March 2027, 07:04 UTC".
    static juce::String peakText (std::int64_t utcMs);

    // ---- members, in this order ----
    Host host;
    std::vector<Step> steps;
    int currentStep = -1;                 // -1 while idle
    bool isRunning = false;
    double stepStartSeconds = 0.0;        // nowSeconds() when the current step was entered
    double lastAccentSeconds = -10.0;     // scratch of the world-sound steps
    juce::String titleOverride;           // set by a step's enter; cleared on every entry
    juce::String bodyOverride;
    double mapStartLatitude = 0.0, mapStartLongitude = 0.0;   // scratch of the map step
    std::int64_t wheelStartTime = 0;                          // scratch of the wheel step
    Card card;
    double savedLatitude = 0.0, savedLongitude = 0.0;
    juce::String savedPlaceName;
    std::int64_t savedSkyTime = 0;
    bool savedAtPresent = false;
    int savedFeedMask = 0;
    int savedLockMask = 0;
    int savedReverbMode = 0;
    float savedInfluence = 1.0f;

private:
    void finish (bool beforeQuit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tour)
};
