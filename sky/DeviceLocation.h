#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Asks the operating system's location service once for the computer's position and hands back
// either a latitude and longitude or one sentence that tells the user what to do.
//
// A request is one-shot: unless it is cancelled (by cancel(), a new request or destruction) it
// ends with exactly one result, at the latest `defaultTimeoutMs` after it began. The request logic
// is platform-neutral; the location service itself is a `Provider`, a record of functions that a
// platform layer (or a test) fills. Everything runs on the message thread.
class DeviceLocation
{
public:
    struct Result
    {
        double latitude = 0.0;    // degrees, 0 when there is no position
        double longitude = 0.0;   // degrees, 0 when there is no position
        juce::String message;     // empty on success, otherwise the sentence to show
    };

    // One position as the location service reports it.
    struct Fix
    {
        double latitude = 0.0;             // degrees
        double longitude = 0.0;            // degrees
        double horizontalAccuracy = -1.0;  // metres; negative when the fix is invalid
        juce::Time timestamp;              // when the position was measured
    };

    // Authorisation status as the location service reports it.
    enum AuthorisationStatus
    {
        notDetermined = 0,
        restricted = 1,
        denied = 2,
        authorisedAlways = 3,
        authorisedWhenInUse = 4
    };

    // Error codes of `Events::failed`; any other code means "no fix".
    enum ErrorCode
    {
        errorLocationUnknown = 0,
        errorDenied = 1,
        errorServiceUnavailable = 2
    };

    // What the location service tells the request logic. A provider calls these on the message
    // thread only, never from inside one of its own Provider functions, and never after its
    // Provider record has been destroyed.
    struct Events
    {
        // The authorisation status changed (read it again with Provider::authorisationStatus).
        std::function<void()> authorisationChanged;
        // Positions arrived, newest last.
        std::function<void (const std::vector<Fix>&)> locationsUpdated;
        // The position request failed. A non-empty message is the platform's own sentence and
        // replaces the default text for the code.
        std::function<void (int code, const juce::String& message)> failed;
    };

    // The location service. Each function is called on the message thread and must return at
    // once; answers come back later through Events.
    struct Provider
    {
        std::function<int()> authorisationStatus;      // an AuthorisationStatus value
        std::function<void()> requestAuthorisation;    // ask the user; answer: authorisationChanged
        std::function<void()> requestLocation;         // one position; answer: locationsUpdated or failed
        std::function<void()> stop;                    // stop looking; no further answer is needed
        juce::String timeoutMessage;                   // the platform's no-answer sentence (empty: default)
    };

    // Builds the provider; the events it receives stay valid as long as the provider lives.
    using ProviderFactory = std::function<Provider (Events)>;

    static constexpr int defaultTimeoutMs = 25000;
    static constexpr double maximumFixAgeSeconds = 120.0;

    // [any thread, may allocate] The factory of this platform's location service.
    static ProviderFactory platformProvider();

    // [message thread, may allocate] uses this platform's location service
    DeviceLocation();
    // [message thread, may allocate] uses the given provider and time-out
    explicit DeviceLocation (const ProviderFactory& makeProvider, int timeoutMs = defaultTimeoutMs);
    // [message thread] cancels a running request; its result is never delivered
    ~DeviceLocation();

    DeviceLocation (const DeviceLocation&) = delete;
    DeviceLocation& operator= (const DeviceLocation&) = delete;

    // [message thread, may allocate] ends a running request without a result, then starts a new
    // one; onResult is called once, on the message thread, unless the request is cancelled.
    void request (std::function<void (DeviceLocation::Result)> onResult);

    // [message thread] ends a running request without a result.
    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
