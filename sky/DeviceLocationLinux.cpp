/*
 * Finds the computer's position once per request by talking to GeoClue over a private D-Bus system
 * bus connection. The message thread starts a worker thread per request, and the worker registers
 * on the bus, obtains and configures a client, starts it, waits for its first position signal and
 * reads the position. The outcome travels back through the JUCE message queue and is dropped when
 * its request number is no longer the current one. Stopping does not wait for the worker: it is
 * told to exit and set aside, to be joined later.
 */
#include "sky/DeviceLocationLinux.h"

#include <juce_events/juce_events.h>

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

// These sentences are non-empty, so the request logic shows them instead of its own default texts,
// which speak of macOS settings.
const char* const DeviceLocationLinux::unavailableMessage =
    "No location service answers on this computer (GeoClue is not running), so enter a city instead.";
const char* const DeviceLocationLinux::refusedMessage =
    "Location access was refused. Allow it in your desktop's privacy settings, or turn off Use my "
    "location and enter a city.";
const char* const DeviceLocationLinux::noFixMessage = "The location service found no position. Try again or enter a city.";
const char* const DeviceLocationLinux::noAnswerMessage =
    "No answer from the location service. Try again, or enter a city.";

namespace
{
const char* const geoClueName = "org.freedesktop.GeoClue2";
const char* const managerPath = "/org/freedesktop/GeoClue2/Manager";
const char* const managerInterface = "org.freedesktop.GeoClue2.Manager";
const char* const clientInterface = "org.freedesktop.GeoClue2.Client";
const char* const locationInterface = "org.freedesktop.GeoClue2.Location";
const char* const propertiesInterface = "org.freedesktop.DBus.Properties";

// GeoClue's GClueAccuracyLevel: street level is the nearest to the 100 m asked for.
constexpr dbus_uint32_t streetAccuracyLevel = 6;

// How long one method call may take before the service counts as not answering, and how long a
// started client may wait for its first position (the request logic's own time-out is shorter).
constexpr int callTimeoutMs = 5000;
constexpr int positionTimeoutMs = 60000;
// Also the longest a waiting worker sleeps before it looks at a request to stop again.
constexpr int pollStepMs = 50;

// libdbus is used from worker threads: its locks must be on before the first connection.
void initialiseDBusThreads()
{
    // Each lookup passes through here on its own thread; call_once makes concurrent ones wait
    // until the locks are set up.
    static std::once_flag once;
    std::call_once (once, [] { dbus_threads_init_default(); });
}

juce::String systemBusAddress()
{
    // A variable that is set but empty counts as unset, so the standard socket path below is used.
    if (auto* address = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"); address != nullptr && *address != 0)
        return juce::String::fromUTF8 (address);
    return "unix:path=/var/run/dbus/system_bus_socket";
}

// Owns one reference to a D-Bus message. A null message stands for "no reply", which is different
// from an error reply, so callers test for null as well as isError().
struct MessageRef
{
    MessageRef() = default;
    explicit MessageRef (DBusMessage* m) : message (m) {}
    ~MessageRef() { if (message != nullptr) dbus_message_unref (message); }
    MessageRef (const MessageRef&) = delete;
    MessageRef& operator= (const MessageRef&) = delete;
    // The source is left null, so the reference is released exactly once when a reply is returned
    // by value.
    MessageRef (MessageRef&& other) noexcept : message (std::exchange (other.message, nullptr)) {}

    bool isError() const { return message != nullptr && dbus_message_get_type (message) == DBUS_MESSAGE_TYPE_ERROR; }
    juce::String errorName() const
    {
        // libdbus gives no error name for a message that is not an error, and the result is then
        // empty, as it is for a missing reply.
        auto* name = message != nullptr ? dbus_message_get_error_name (message) : nullptr;
        return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
    }

    DBusMessage* message = nullptr;
};

// What one position request came to.
struct Outcome
{
    // When true, only `fix` is used for the result; when false, `code` and `message` are passed to
    // Events::failed.
    bool hasFix = false;
    DeviceLocation::Fix fix;
    int code = DeviceLocation::errorServiceUnavailable;
    juce::String message;   // the sentence for the user
    juce::String detail;    // for the log: what the bus or the service said
};

// One position request: a private bus connection, a GeoClue client, the first position it reports.
class GeoClueLookup final : public juce::Thread
{
public:
    GeoClueLookup (juce::String address, std::function<void (Outcome)> deliver)
        : juce::Thread ("Velquorin location"), busAddress (std::move (address)), onOutcome (std::move (deliver))
    {
    }

    // Asks the thread to stop and waits up to 4 s for run() to end; the members that run() uses
    // must outlive it.
    ~GeoClueLookup() override { stopThread (4000); }

private:
    void run() override
    {
        auto outcome = lookUp();
        if (connection != nullptr)
        {
            // A private connection has to be closed explicitly before its last reference is
            // dropped. This one place covers every return path of lookUp().
            dbus_connection_close (connection);
            dbus_connection_unref (connection);
            connection = nullptr;
        }
        // A stopped lookup reports nothing; its outcome may merely be the result of the waits
        // being cut short.
        if (! threadShouldExit())
            onOutcome (std::move (outcome));
    }

    static Outcome unavailable (const juce::String& detail)
    {
        // For failures before a client exists. The user gets the same sentence in each case, while
        // `detail` keeps the cause for the log.
        return { false, {}, DeviceLocation::errorServiceUnavailable, DeviceLocationLinux::unavailableMessage, detail };
    }

    // A failure of the service after it answered: refused access or no position.
    static Outcome failure (const MessageRef& reply, const char* step)
    {
        // With a null reply the name is empty, so the access test fails and the second case
        // applies. A refused Start, for example, gives errorDenied and the detail "Start
        // org.freedesktop.DBus.Error.AccessDenied".
        const auto name = reply.errorName();
        if (name == "org.freedesktop.DBus.Error.AccessDenied")
            return { false, {}, DeviceLocation::errorDenied, DeviceLocationLinux::refusedMessage, step + (" " + name) };
        if (reply.message == nullptr)
            return { false, {}, DeviceLocation::errorLocationUnknown, DeviceLocationLinux::noFixMessage,
                     juce::String (step) + " got no answer" };
        return { false, {}, DeviceLocation::errorLocationUnknown, DeviceLocationLinux::noFixMessage, step + (" " + name) };
    }

    // Runs the whole conversation in the order GeoClue needs: register, get a client, describe the
    // application, subscribe, start, wait, read, stop. A failing step ends it with an outcome;
    // run() closes the connection.
    Outcome lookUp()
    {
        initialiseDBusThreads();

        DBusError error;
        dbus_error_init (&error);
        // This opens the socket without registering on the bus, and the bus accepts no other call
        // before Hello.
        connection = dbus_connection_open_private (busAddress.toRawUTF8(), &error);
        if (connection == nullptr)
        {
            const auto detail = juce::String::fromUTF8 (error.message != nullptr ? error.message : "no bus");
            dbus_error_free (&error);
            return unavailable (detail);
        }
        // A vanished bus must end this request, never the process.
        dbus_connection_set_exit_on_disconnect (connection, FALSE);

        // Register on the bus by hand (dbus_bus_register would wait without a way to stop).
        auto hello = call (DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello", {});
        if (hello.message == nullptr || hello.isError())
            return unavailable ("bus registration: " + (hello.message == nullptr ? juce::String ("no answer") : hello.errorName()));

        auto client = call (geoClueName, managerPath, managerInterface, "GetClient", {});
        if (client.message == nullptr || client.isError())
        {
            // A refusal comes from a service that is there, so the user is pointed to the privacy
            // settings instead of being told that nothing answers.
            if (client.errorName() == "org.freedesktop.DBus.Error.AccessDenied")
                return failure (client, "GetClient");
            return unavailable ("GetClient: " + (client.message == nullptr ? juce::String ("no answer") : client.errorName()));
        }

        // Points into the reply held by `client`, so it is copied below before that message goes.
        const char* path = nullptr;
        if (! dbus_message_get_args (client.message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) || path == nullptr)
            return unavailable ("GetClient: no client path");
        // From here on noteSignal() can recognise this client's signals; while the path is empty
        // it ignores them all.
        clientPath = juce::String::fromUTF8 (path);

        // GeoClue identifies the application by this property, so it has to be set before Start.
        auto desktopId = setProperty ("DesktopId", DBUS_TYPE_STRING, "velquorin");
        if (desktopId.message == nullptr || desktopId.isError())
            return failure (desktopId, "DesktopId");
        auto accuracy = setProperty ("RequestedAccuracyLevel", DBUS_TYPE_UINT32, &streetAccuracyLevel);
        if (accuracy.message == nullptr || accuracy.isError())
            return failure (accuracy, "RequestedAccuracyLevel");

        // The subscription comes before Start, otherwise a position announced right after starting
        // could be missed.
        const auto rule = "type='signal',sender='" + juce::String (geoClueName) + "',interface='" + clientInterface
                        + "',member='LocationUpdated',path='" + clientPath + "'";
        auto match = call (DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch", rule);
        if (match.message == nullptr || match.isError())
            return failure (match, "AddMatch");

        auto start = call (geoClueName, clientPath.toRawUTF8(), clientInterface, "Start", {});
        if (start.message == nullptr || start.isError())
            return failure (start, "Start");

        // The signal may already have come in while call() waited for the reply to Start;
        // noteSignal() has then stored its path and no wait is needed. Otherwise the predicate
        // accepts no message, so each one reaches noteSignal() and the stored path ends the wait.
        if (locationPath.isEmpty())
            waitFor ([] (DBusMessage*) { return false; }, positionTimeoutMs, [this] { return locationPath.isNotEmpty(); });
        if (locationPath.isEmpty())
        {
            stopClient();
            // The empty reference stands for a missing answer and gives errorLocationUnknown with
            // the "no position" sentence.
            return failure (MessageRef(), "LocationUpdated");
        }

        auto outcome = readLocation();
        stopClient();
        return outcome;
    }

    Outcome readLocation()
    {
        // GetAll returns the location's properties in one reply, as an array of entries that pair
        // a name with a variant.
        auto reply = call (geoClueName, locationPath.toRawUTF8(), propertiesInterface, "GetAll", locationInterface);
        if (reply.message == nullptr || reply.isError())
            return failure (reply, "Location");

        // The accuracy starts at -1, so a reply without an Accuracy value yields a fix that the
        // request logic turns down as invalid.
        Outcome outcome;
        outcome.hasFix = true;
        outcome.fix.timestamp = juce::Time::getCurrentTime();   // the signal just announced it

        DBusMessageIter args, dict;
        if (! dbus_message_iter_init (reply.message, &args) || dbus_message_iter_get_arg_type (&args) != DBUS_TYPE_ARRAY)
            return failure (MessageRef(), "Location");

        // The argument type stops being a dictionary entry at the end of the array, which ends the
        // loop; an empty array gives no turns.
        for (dbus_message_iter_recurse (&args, &dict); dbus_message_iter_get_arg_type (&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next (&dict))
        {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse (&dict, &entry);
            if (dbus_message_iter_get_arg_type (&entry) != DBUS_TYPE_STRING)
                continue;
            const char* key = nullptr;
            dbus_message_iter_get_basic (&entry, &key);
            if (! dbus_message_iter_next (&entry) || dbus_message_iter_get_arg_type (&entry) != DBUS_TYPE_VARIANT)
                continue;
            dbus_message_iter_recurse (&entry, &variant);
            const juce::String name (juce::CharPointer_UTF8 (key != nullptr ? key : ""));
            const auto type = dbus_message_iter_get_arg_type (&variant);

            // The type is checked before the value is read, because libdbus writes as many bytes
            // as the stored type has, whatever the variable's size.
            if (type == DBUS_TYPE_DOUBLE)
            {
                double value = 0.0;
                dbus_message_iter_get_basic (&variant, &value);
                if (name == "Latitude")
                    outcome.fix.latitude = value;
                else if (name == "Longitude")
                    outcome.fix.longitude = value;
                else if (name == "Accuracy")
                    outcome.fix.horizontalAccuracy = value;
            }
            else if (type == DBUS_TYPE_STRUCT && name == "Timestamp")
            {
                // (seconds, microseconds) since 1970.
                DBusMessageIter fields;
                dbus_message_iter_recurse (&variant, &fields);
                dbus_uint64_t seconds = 0, micros = 0;
                // With any other field type the time of reading set above stays in place.
                if (dbus_message_iter_get_arg_type (&fields) == DBUS_TYPE_UINT64)
                {
                    dbus_message_iter_get_basic (&fields, &seconds);
                    if (dbus_message_iter_next (&fields) && dbus_message_iter_get_arg_type (&fields) == DBUS_TYPE_UINT64)
                        dbus_message_iter_get_basic (&fields, &micros);
                    // Converts to milliseconds: 1000 s and 250000 microseconds give 1000250. The
                    // request logic rejects a fix more than 120 s away from the present, so a
                    // position GeoClue had kept for longer does not pass.
                    outcome.fix.timestamp = juce::Time ((juce::int64) (seconds * 1000 + micros / 1000));
                }
            }
        }
        return outcome;
    }

    // Calls Properties.Set (interface, property name, variant) on the client and waits for the
    // reply. For a string, `value` is the text itself; for other types it points to a value of
    // exactly the D-Bus type given. Needs clientPath to be set.
    MessageRef setProperty (const char* name, int type, const void* value)
    {
        MessageRef message (dbus_message_new_method_call (geoClueName, clientPath.toRawUTF8(), propertiesInterface, "Set"));
        if (message.message == nullptr)
            return {};

        DBusMessageIter args, variant;
        const char* interface = clientInterface;
        // A basic type's code is a single character, so with its ending zero it forms the
        // variant's signature.
        const char signature[] = { (char) type, 0 };
        dbus_message_iter_init_append (message.message, &args);
        const bool built = dbus_message_iter_append_basic (&args, DBUS_TYPE_STRING, &interface)
                        && dbus_message_iter_append_basic (&args, DBUS_TYPE_STRING, &name)
                        && dbus_message_iter_open_container (&args, DBUS_TYPE_VARIANT, signature, &variant);
        if (! built)
            return {};
        // libdbus wants the address of a char pointer for a string, but the address of the value
        // itself for a number.
        if (type == DBUS_TYPE_STRING)
        {
            auto* text = static_cast<const char*> (value);
            dbus_message_iter_append_basic (&variant, type, &text);
        }
        else
        {
            dbus_message_iter_append_basic (&variant, type, value);
        }
        dbus_message_iter_close_container (&args, &variant);
        return send (message);
    }

    // A method call with no argument or one string argument; the reply, or none on a time-out,
    // a lost connection or a request to stop.
    MessageRef call (const char* destination, const char* path, const char* interface, const char* method,
                     const juce::String& argument)
    {
        MessageRef message (dbus_message_new_method_call (destination, path, interface, method));
        if (message.message == nullptr)
            return {};
        // An empty argument means "no argument", so this method cannot send an empty string.
        if (argument.isNotEmpty())
        {
            const auto* text = argument.toRawUTF8();
            if (! dbus_message_append_args (message.message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
                return {};
        }
        return send (message);
    }

    MessageRef send (const MessageRef& message)
    {
        dbus_uint32_t serial = 0;
        if (! dbus_connection_send (connection, message.message, &serial))
            return {};
        // libdbus gave the message a non-zero serial, which the reply repeats. An error reply
        // carries it too and is returned like a normal one, so callers have to check isError().
        return waitFor ([serial] (DBusMessage* m) { return dbus_message_get_reply_serial (m) == serial; },
                        callTimeoutMs, [] { return false; });
    }

    // Runs the connection in short steps until a message satisfies isAnswer (returned), done()
    // holds, the time passes, the connection drops or the thread is asked to stop. Signals that
    // arrive meanwhile are noted.
    template <typename Predicate, typename Done>
    MessageRef waitFor (Predicate isAnswer, int timeoutMs, Done done)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        for (;;)
        {
            // The queue is emptied before the stop conditions are looked at, so a reply that came
            // in just before the deadline or a disconnect is still returned.
            while (auto* m = dbus_connection_pop_message (connection))
            {
                // Takes over the reference that popping handed out, so a message that is not the
                // answer is released at the end of this turn.
                MessageRef received (m);
                if (isAnswer (m))
                    return received;
                noteSignal (m);
            }
            if (done() || threadShouldExit() || ! dbus_connection_get_is_connected (connection)
                || juce::Time::getMillisecondCounterHiRes() >= deadline)
                return {};
            // Also writes queued messages out: sending merely queues them. It sleeps at most one
            // poll step, after which the conditions above are tested again.
            dbus_connection_read_write (connection, pollStepMs);
        }
    }

    void noteSignal (DBusMessage* m)
    {
        if (clientPath.isEmpty() || ! dbus_message_is_signal (m, clientInterface, "LocationUpdated"))
            return;
        // Signals from another client's object are ignored.
        const char* signalPath = dbus_message_get_path (m);
        if (signalPath == nullptr || clientPath != juce::String::fromUTF8 (signalPath))
            return;
        // The signal carries the previous and the new location path. The new one replaces any
        // stored earlier, so the latest position is the one read.
        const char* oldPath = nullptr;
        const char* newPath = nullptr;
        if (dbus_message_get_args (m, nullptr, DBUS_TYPE_OBJECT_PATH, &oldPath, DBUS_TYPE_OBJECT_PATH, &newPath, DBUS_TYPE_INVALID)
            && newPath != nullptr)
            locationPath = juce::String::fromUTF8 (newPath);
    }

    // Tells GeoClue to stop locating; the answer does not matter, the connection closes next.
    void stopClient()
    {
        MessageRef message (dbus_message_new_method_call (geoClueName, clientPath.toRawUTF8(), clientInterface, "Stop"));
        // Sending merely queues the message and run() closes the connection soon after, so it is
        // flushed here.
        if (message.message != nullptr && dbus_connection_send (connection, message.message, nullptr))
            dbus_connection_flush (connection);
    }

    const juce::String busAddress;
    const std::function<void (Outcome)> onOutcome;
    // Opened in lookUp() and closed in run(), both on the worker thread; the message thread does
    // not touch it.
    DBusConnection* connection = nullptr;
    // Used on the worker thread alone. An empty locationPath means that no position has been
    // announced yet.
    juce::String clientPath, locationPath;
};

// Owns the lookups of one DeviceLocation. Lives on the message thread; reached from the
// Provider record's functions through a shared pointer.
class GeoClueProvider final : public std::enable_shared_from_this<GeoClueProvider>
{
public:
    GeoClueProvider (DeviceLocation::Events e, juce::String address)
        : events (std::move (e)), busAddress (address.isNotEmpty() ? std::move (address) : systemBusAddress())
    {
    }

    ~GeoClueProvider()
    {
        // Moves a running lookup into `retired`, so that the loop below reaches it too.
        stop();
        // All are told to stop before the first is joined, so they wind down at the same time.
        for (auto& lookup : retired)
            lookup->signalThreadShouldExit();
        retired.clear();   // each joins promptly: its waits poll in short steps
    }

    void requestLocation()
    {
        stop();
        // Destroys the lookups whose threads have ended, which needs no waiting. Those still
        // running stay, so the message thread is not held up by a join.
        retired.erase (std::remove_if (retired.begin(), retired.end(), [] (auto& l) { return ! l->isThreadRunning(); }),
                       retired.end());

        // Numbers this request after stop() has already moved the counter on. On a new provider
        // stop() makes it 1 and this makes it 2; the answer is delivered while the counter is
        // still 2, and the next stop() makes it 3.
        const auto generation = ++requests;
        // The worker holds a weak reference, so a late answer neither keeps the provider alive nor
        // makes the worker destroy it, which would mean a thread joining itself.
        std::weak_ptr<GeoClueProvider> weakSelf = shared_from_this();
        current = std::make_unique<GeoClueLookup> (busAddress, [weakSelf, generation] (Outcome outcome) {
            // Moves the answer from the worker to the message thread, where Events must be called,
            // and outside any Provider function.
            juce::MessageManager::callAsync ([weakSelf, generation, o = std::move (outcome)] {
                // The strong reference keeps this object alive during delivery, even when the
                // receiver of the result destroys its DeviceLocation.
                if (auto self = weakSelf.lock())
                    self->deliver (generation, o);
            });
        });
        current->startThread();
    }

    // Returns without waiting for the worker. Calling it again with nothing running just moves the
    // counter on.
    void stop()
    {
        ++requests;   // an answer still on its way belongs to a finished request
        if (current != nullptr)
        {
            current->signalThreadShouldExit();
            retired.push_back (std::move (current));
        }
    }

private:
    void deliver (juce::uint64 generation, const Outcome& outcome)
    {
        if (generation != requests)
            return;
        if (outcome.detail.isNotEmpty())
            juce::Logger::writeToLog ("location: GeoClue - " + outcome.detail);
        // The request logic calls stop() from within either event, so `current` and `requests` may
        // have changed when it returns.
        if (outcome.hasFix)
            events.locationsUpdated ({ outcome.fix });
        else
            events.failed (outcome.code, outcome.message);
    }

    const DeviceLocation::Events events;
    const juce::String busAddress;
    std::unique_ptr<GeoClueLookup> current;
    // Lookups told to stop but perhaps still running; they are kept because destroying one waits
    // for its thread.
    std::vector<std::unique_ptr<GeoClueLookup>> retired;
    juce::uint64 requests = 0;
};
} // namespace

DeviceLocation::Provider DeviceLocationLinux::makeProvider (DeviceLocation::Events events, const juce::String& busAddress)
{
    // Has to be owned by a shared pointer, since requestLocation() calls shared_from_this().
    auto provider = std::make_shared<GeoClueProvider> (std::move (events), busAddress);

    DeviceLocation::Provider record;
    // Reporting access as granted makes the request logic go straight to requestLocation without
    // asking for permission. A refusal shows up later as errorDenied from the lookup.
    record.authorisationStatus = [] { return (int) DeviceLocation::authorisedWhenInUse; };
    record.requestAuthorisation = [] {};
    // This function and `stop` share ownership of the provider, so it lives until the record and
    // its copies are gone; its destructor then joins the workers.
    record.requestLocation = [provider] { provider->requestLocation(); };
    record.stop = [provider] { provider->stop(); };
    record.timeoutMessage = noAnswerMessage;
    return record;
}
