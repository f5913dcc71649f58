#include "sky/DeviceLocation.h"

#include "sky/DeviceLocationLinux.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
const char* const sandboxMessage =
    "Use the standalone Velquorin app to sample your location, or enter a city in this host.";
const char* const accessOffMessage =
    "Location access is off. Allow it in your system Location Services settings, or turn off Use my "
    "location and enter a city.";
const char* const staleFixMessage = "No recent location fix. Try again or enter a city.";
const char* const neverAskedMessage =
    "this Mac never asked you. Open System Settings > Privacy & Security > Location Services, switch "
    "it off and on again, then press Sample Now once more.";
const char* const refusedMessage =
    "access was refused. Allow Velquorin in System Settings > Privacy & Security > Location "
    "Services, or turn off Use my location and enter a city.";
const char* const noFixMessage =
    "no fix (Wi-Fi off? a Mac locates by nearby networks). Try again or enter a city.";
const char* const noAnswerMessage =
    "no answer from Location Services. Check System Settings > Privacy & Security > Location "
    "Services, then try again, or enter a city.";

// The same test as CLLocationCoordinate2DIsValid, plus finiteness.
bool isValidCoordinate (double latitude, double longitude)
{
    return std::isfinite (latitude) && std::isfinite (longitude)
        && std::abs (latitude) <= 90.0 && std::abs (longitude) <= 180.0;
}

bool isAuthorised (int status)
{
    return status == DeviceLocation::authorisedAlways || status == DeviceLocation::authorisedWhenInUse;
}
} // namespace

// The request state machine. Idle: no callback, not locating, no timer. Waiting for permission or
// locating: a callback, the timer running. Every way out returns to idle through cancel();
// finish() is the only place a result is delivered, and it empties the callback first, so a
// request yields at most one result and late events find nothing to call.
struct DeviceLocation::Impl final : private juce::Timer
{
    Impl (const ProviderFactory& makeProvider, int timeout)
        : timeoutMs (juce::jmax (1, timeout))
    {
        Events events;
        events.authorisationChanged = [this] { authorisationChanged(); };
        events.locationsUpdated = [this] (const std::vector<Fix>& fixes) { locationsUpdated (fixes); };
        events.failed = [this] (int code, const juce::String& message) { failed (code, message); };
        provider = makeProvider (std::move (events));
    }

    ~Impl() override
    {
        cancel();
        // The provider goes first so that nothing it still holds can reach this object.
        provider = {};
    }

    int status() const { return provider.authorisationStatus ? provider.authorisationStatus() : notDetermined; }

    void begin()
    {
        if (! callback)
            return;

        const auto s = status();

        if (s == restricted || s == denied)
        {
            finish ({ 0.0, 0.0, accessOffMessage });
            return;
        }

        // A second begin() during the same request (an authorisation change) keeps the time-out.
        if (! isTimerRunning())
        {
            deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
            startTimer (timeoutMs);
        }

        if (s == notDetermined)
        {
            juce::Logger::writeToLog ("location: permission not yet decided - asking");
            if (provider.requestAuthorisation)
                provider.requestAuthorisation();
            locating = true;
            if (provider.requestLocation)
                provider.requestLocation();
        }
        else if (isAuthorised (s) && ! locating)
        {
            locating = true;
            if (provider.requestLocation)
                provider.requestLocation();
        }
    }

    void cancel()
    {
        callback = nullptr;
        locating = false;
        stopTimer();
        if (provider.stop)
            provider.stop();
    }

    void finish (Result result)
    {
        auto onResult = std::move (callback);
        callback = nullptr;
        cancel();
        // Nothing of this object is touched after the call: the caller may destroy its owner.
        if (onResult)
            onResult (std::move (result));
    }

    void authorisationChanged()
    {
        juce::Logger::writeToLog ("location: permission is now " + juce::String (status()));
        begin();
    }

    void locationsUpdated (const std::vector<Fix>& fixes)
    {
        if (fixes.empty())
        {
            finish ({ 0.0, 0.0, staleFixMessage });
            return;
        }

        const auto& fix = fixes.back();
        const auto ageSeconds = (double) (juce::Time::getCurrentTime() - fix.timestamp).inMilliseconds() / 1000.0;
        const bool accepted = fix.horizontalAccuracy >= 0.0
                           && isValidCoordinate (fix.latitude, fix.longitude)
                           && std::abs (ageSeconds) <= maximumFixAgeSeconds;

        // An old or invalid fix ends the request; it is not retried.
        if (accepted)
            finish ({ fix.latitude, fix.longitude, {} });
        else
            finish ({ 0.0, 0.0, staleFixMessage });
    }

    void failed (int code, const juce::String& platformMessage)
    {
        const auto s = status();
        juce::Logger::writeToLog ("location: failed, code " + juce::String (code) + ", permission " + juce::String (s));

        juce::String message = platformMessage;
        if (message.isEmpty())
        {
            if (code == errorDenied)
                message = s == notDetermined ? neverAskedMessage : refusedMessage;
            else
                message = noFixMessage;
        }
        finish ({ 0.0, 0.0, message });
    }

    void timerCallback() override
    {
        // juce::Timer may fire a little early (its thread counts from its previous wake-up):
        // the request keeps its full time.
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining > 0.0)
        {
            startTimer (juce::jmax (1, (int) std::ceil (remaining)));
            return;
        }

        stopTimer();
        finish ({ 0.0, 0.0, provider.timeoutMessage.isNotEmpty() ? provider.timeoutMessage
                                                                   : juce::String (noAnswerMessage) });
    }

    Provider provider;
    std::function<void (Result)> callback;
    bool locating = false;
    const int timeoutMs;
    double deadline = 0.0;   // getMillisecondCounterHiRes() at which the running request times out
};

DeviceLocation::ProviderFactory DeviceLocation::platformProvider()
{
    return [] (Events events) { return DeviceLocationLinux::makeProvider (std::move (events)); };
}

DeviceLocation::DeviceLocation()
    : DeviceLocation (platformProvider())
{
}

DeviceLocation::DeviceLocation (const ProviderFactory& makeProvider, int timeoutMs)
    : impl (std::make_unique<Impl> (makeProvider, timeoutMs))
{
}

DeviceLocation::~DeviceLocation() = default;

void DeviceLocation::request (std::function<void (DeviceLocation::Result)> onResult)
{
    impl->cancel();

    if (juce::SystemStats::isRunningInAppExtensionSandbox())
    {
        if (onResult)
            onResult ({ 0.0, 0.0, sandboxMessage });
        return;
    }

    impl->callback = std::move (onResult);
    impl->begin();
}

void DeviceLocation::cancel()
{
    impl->cancel();
}
