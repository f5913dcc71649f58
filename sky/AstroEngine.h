#pragma once

#include "feeds/LiveImagery.h"
#include "sky/AstroState.h"
#include "sky/SkyValueHandOff.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The sky engine: owns the sky the instrument shows and plays. Its thread "AstroFetch" samples
// the present sky, asks the space-weather and weather readers for live values (modelling what
// does not arrive), follows the present while LIVE is on, refreshes the imagery and answers
// place searches. Every new sky state is published in one place (displayState under displayLock),
// delivered to the message thread through onSkyState, and reduced to what the audio thread
// takes from it (the 22 sky values, their glide and the aspect list), published whole through
// SkyValueHandOff (readSkySet, readSkyValues, feedVersion).
//
// Requests: store true into a request flag (for a sample of the present first atPresent, then
// resampleRequested; for a place search first geocodeQuery under displayLock, then
// geocodeRequested), then call wake().
class AstroEngine : public juce::Thread,
                    public SkyValueHandOff
{
public:
    enum SkyStatus : int { notSampled = 0, sampling = 1, online = 2, offline = 3, chosenTime = 4 };

    // What one imagery request brought back; whatever did not arrive stays empty/invalid.
    struct ImageryFetch
    {
        juce::Image sunImage;                 // invalid: no new photo
        LiveImagery::CloudData rainMap;       // valid false: no new rain map
        bool quakesValid = false;             // a quake list arrived (possibly empty)
        LiveImagery::QuakeList quakes;        // largest first, at most 60
        float seismicity = 0.0f;              // 0..1, of the list that arrived
    };

    // The clock, the feed readers and the waits of the engine thread. The defaults are the
    // instrument's own; tests replace them to run the retry, the live cadence and the imagery
    // rhythm in milliseconds. Every function is called on the engine thread only (nowMs also on
    // the message thread) and must return promptly once the engine thread is asked to exit.
    struct Services
    {
        std::function<std::int64_t()> nowMs;                                // UTC ms
        std::function<void (AstroState&)> fetchSolarWind, fetchMagField, fetchKpIndex,
                                          fetchXrayFlux, fetchSolarCycle;
        std::function<void (double, double, AstroState&)> fetchWeather;
        std::function<ImageryFetch (bool full)> fetchImageryFeeds;          // empty: nothing arrives
        int retryWaitMs = 3000;            // the one wait before a sample's second try
        int livePassIntervalMs = 55000;    // at least this long between live passes
        int liveWaitMs = 5000;             // the loop's wait while following the present
        int idleWaitMs = 2000;             // the loop's wait otherwise

        Services();   // the production clock and readers
    };

    // [message thread, may allocate] Computes the first sky (the present moment at Greenwich,
    // fully modelled), publishes its sky values, then starts the thread.
    AstroEngine();
    explicit AstroEngine (Services services);

    // [message thread] Asks the thread to stop, wakes it and joins it (it notices the request in
    // every wait and fetch); pending deliveries then find no engine.
    ~AstroEngine() override;

    // ---- callbacks, installed and cleared on the message thread; called only there ----
    std::function<void (const AstroState&)> onSkyState;
    std::function<void (bool, const juce::String&)> onGeocodeResult;
    std::function<void (const std::vector<std::pair<float, float>>&)> onNewQuakes;

    // ---- requests and flags (any thread) ----
    std::atomic<bool> resampleRequested { false };
    std::atomic<bool> geocodeRequested { false };
    std::atomic<bool> reverseGeocodeRequested { false };
    std::atomic<bool> imageryRequested { false };
    std::atomic<bool> liveFollow { false };
    std::atomic<bool> atPresent { true };
    std::atomic<int> skyStatus { notSampled };
    std::atomic<double> latitude { 51.4779 };
    std::atomic<double> longitude { 0.0 };
    std::atomic<double> bodyOffsetDeg[AstroState::numBodies] {};
    std::atomic<int> imageryVersion { 0 };

    // ---- guarded by displayLock (a recursive lock held only for copies and assignments) ----
    juce::CriticalSection displayLock;
    AstroState displayState;
    juce::String placeName { "Greenwich" };
    juce::String geocodeQuery;
    juce::String statusText { "not sampled yet" };
    juce::Image sunImage;
    LiveImagery::CloudData rainMap;
    bool quakesValid = false;
    std::vector<LiveImagery::Quake> quakes;
    float seismicity = 0.0f;

    // ---- engine thread only ----
    std::int64_t lastLivePassMs = 0;
    int livePassCount = 0;
    std::set<juce::int64> seenQuakeTimes;
    bool quakesPrimed = false;

    // [any thread] Ends the engine thread's wait at once so a raised request is served.
    void wake() { notify(); }

    // ---- operations on the sky (Ops) ----
    // [message thread, may allocate] The sky of a chosen UTC moment (clamped to years 1..4000)
    // at the current place, modelled; the sky stops following the present.
    void setSkyTime (std::int64_t utcMs);
    // [any thread, may allocate] A new place (latitude clamped to -90..90, longitude wrapped into
    // -180..180; non-finite coordinates are refused). Only on the message thread is the sky
    // re-derived and published; with resample set and the sky at the present a sample follows.
    void setLocation (double lat, double lon, const juce::String& name, bool resample);
    // [message thread, may allocate] Re-derives the geometry after bodyOffsetDeg changed.
    void rerenderGeometry();
    // [message thread, may allocate] Shows a saved sky (state restore, sky presets).
    void applySnapshot (const AstroState& snapshot);
    // [any thread but audio, may allocate] A copy of displayState taken under displayLock.
    AstroState getDisplayState() const;
    // [sky thread or message thread, may allocate] Stores the state and status text, then hands
    // the state to onSkyState on the message thread (at once there, else posted).
    void storeAndNotify (const AstroState& state, const juce::String& status);
    // [sky thread, may allocate] Gives every missing live value the displayed one, else a fixed
    // default (precipitation, cape and windSpeed10m have none). The displayed values are carried
    // only while the display shows the present (the first sky, a sample, a live pass); a chosen
    // moment or a restored sky belongs to another moment, and the state then takes the model of
    // its own moment instead.
    void fillFallbacks (AstroState& state) const;

    // ---- imagery ----
    // [sky thread only] One imagery refresh: quakes, with full set also the sun photo and the rain
    // map; stores what arrived, re-derives rain and rumble, announces new quakes.
    void fetchImagery (bool full);
    // [sky thread or message thread] Rain intensity 0..1 at a place from the newest rain frame.
    float sampleRainAt (double lat, double lon) const;
    // [sky thread or message thread] The standing quake rumble and its brightness at a place.
    void computeRumbleAt (double lat, double lon, float& rumble, float& bright) const;

    // ---- texts ----
    // [any thread] "9:05" (UTC, no leading zero on the hour).
    static juce::String timeOfDayText (std::int64_t utcMs);
    // [any thread] "5 Mar 1987 9:05" (UTC).
    static juce::String dateTimeText (std::int64_t utcMs);

private:
    void run() override;
    void resample (std::uint64_t epoch);
    void livePass (std::uint64_t epoch);
    void placeSearch();
    void reverseNaming();

    void fetchSpaceWeather (AstroState& s) const;          // solar wind, field, Kp, X-ray
    void copyPlaceAndOffsets (AstroState& s) const;        // the engine's place and offsets
    void copyBodyOffsets (AstroState& s) const;
    bool commitFromEngine (const AstroState& s, int glideMs, int status, const juce::String& text,
                           std::uint64_t epoch);
    // Under publishLock: the sky values, the status (when status >= 0) and the display store.
    // Returns the publication serial for deliverSkyState.
    std::uint64_t commitLocked (const AstroState& s, int glideMs, int status, const juce::String* text);
    std::uint64_t storeDisplay (const AstroState& state, const juce::String* status);
    void deliverSkyState (const AstroState& state, std::uint64_t serial);
    std::uint64_t commitChoice (const AstroState& s, int glideMs, const juce::String& text);
    void mapAndPublishValues (const AstroState& s, int glideMs);
    void announceQuakes (const LiveImagery::QuakeList& list);

    template <typename Fn>
    void postToMessageThread (Fn&& fn);

    const Services services;

    // Serialises whole publications (sky values, status and display state) between the two
    // writer threads, and the choice epoch check with them. Taken before displayLock, never by
    // the audio thread, held for copies and short derivations only.
    std::mutex publishLock;
    // Bumped by every chosen moment and applied snapshot: a sample or live pass that began under
    // an older epoch does not publish over the choice.
    std::atomic<std::uint64_t> choiceEpoch { 0 };
    // Whether displayState is of the present (the first sky, a sample or a live pass) rather than
    // a chosen moment or a restored sky; a new place or new offsets leave it. Written with the
    // status under publishLock.
    std::atomic<bool> displayShowsPresent { true };
    // Incremented by every display store; a delivery that a newer store overtook is skipped, so
    // the last state onSkyState saw is always the displayed one.
    std::atomic<std::uint64_t> publicationSerial { 0 };

    // Created once here so that the engine thread never creates the shared pointer itself.
    juce::WeakReference<AstroEngine> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AstroEngine)
    JUCE_DECLARE_NON_COPYABLE (AstroEngine)
};

template <typename Fn>
void AstroEngine::postToMessageThread (Fn&& fn)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::MessageManager::callAsync ([ref = selfReference, fn = std::forward<Fn> (fn)]() mutable
    {
        if (auto* engine = ref.get())
            fn (*engine);
    });
}
