// The Linux location provider: no bus, a bus without GeoClue, and a stand-in GeoClue service on a
// private message bus started by the test.

#include "tests/common/TestEnvironment.h"
#include "tests/common/CapturedLog.h"

#include "sky/DeviceLocation.h"
#include "sky/DeviceLocationLinux.h"

#include <juce_events/juce_events.h>

#include <dbus/dbus.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
using Result = DeviceLocation::Result;

const char* const daemonPath = "/usr/bin/dbus-daemon";
// These are pointer variables because libdbus takes the address of a string pointer when an object
// path is appended. GetClient hands out clientPath and LocationUpdated is sent from the same path,
// so both uses must stay equal.
const char* const clientPath = "/org/freedesktop/GeoClue2/Client/1";
const char* const locationPath = "/org/freedesktop/GeoClue2/Location/1";

// A message bus daemon of the test's own, listening on a socket in a temporary folder.
class PrivateBus
{
public:
    // Writes a bus configuration into a fresh folder, starts the daemon on it and waits up to 5
    // seconds for the socket file. A failure throws nothing: running stays false, and SetUp has to
    // check it.
    PrivateBus()
    {
        folder = juce::File::createTempFile ("vlq-bus");
        folder.createDirectory();
        const auto socket = folder.getChildFile ("bus");
        const auto config = folder.getChildFile ("bus.conf");
        // EXTERNAL authentication identifies a client by its Unix user. The rule to own "*" is
        // what lets the fake service take the name org.freedesktop.GeoClue2, and the send rule
        // lets calls reach it.
        config.replaceWithText (
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path=" + socket.getFullPathName() + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");

        address = "unix:path=" + socket.getFullPathName();
        // With --nofork the daemon stays the direct child process, so kill() in the destructor
        // reaches it. Stream flags of 0 leave its output uncaptured, so no pipe needs draining.
        if (daemon.start (juce::StringArray { daemonPath, "--config-file=" + config.getFullPathName(), "--nofork" }, 0))
            pumpMessagesUntil ([&] { return socket.exists(); }, 5000);
        running = socket.exists();
    }

    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForProcessToFinish (5000);
        // The killed daemon leaves its socket, which juce::File takes for a folder (its mode test
        // is st_mode & S_IFDIR, true of a socket too) and so cannot delete.
        std::error_code ignored;
        // The overload with an error code does not throw on a filesystem error, which matters in a
        // destructor. The outcome is still checked: TearDown expects the folder to be gone.
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    juce::File folder;
    juce::ChildProcess daemon;
    juce::String address;
    bool running = false;
};

// Answers GeoClue's manager, client and location calls the way the service does.
class FakeGeoClue final : public juce::Thread
{
public:
    // With answer, Start succeeds and a location signal follows; with refuse, Start returns an
    // AccessDenied error; with silent, Start succeeds but no signal follows, which leaves the
    // caller waiting. The other calls are answered alike in all three.
    enum class Behaviour { answer, refuse, silent };

    FakeGeoClue (juce::String busAddress, Behaviour b)
        : juce::Thread ("fake GeoClue"), address (std::move (busAddress)), behaviour (b)
    {
        // Started in the constructor body, once the members that the thread reads are initialised.
        // The wait ends when ready is set or when run() has returned without setting it, so a
        // failed start cannot hang the test, and the caller must check ready.
        startThread();
        while (isThreadRunning() && ! ready)
            juce::Thread::sleep (5);
    }

    // The thread must have ended before the members it uses are destroyed. An idle run() looks for
    // the stop request about every 20 ms, well within the 5 seconds.
    ~FakeGeoClue() override { stopThread (5000); }

    double latitude = 59.3293, longitude = 18.0686;
    std::atomic<bool> ready { false };
    // accuracyLevel stays -1 until a RequestedAccuracyLevel arrives, so a level that was not sent
    // cannot pass for the expected 6.
    std::atomic<int> starts { 0 }, stops { 0 }, accuracyLevel { -1 };
    std::atomic<bool> desktopIdSet { false };

private:
    void run() override
    {
        // The daemon's socket appears when it is bound, a moment before it accepts: on a loaded
        // machine the first attempts may be refused.
        DBusError error;
        dbus_error_init (&error);
        DBusConnection* connection = nullptr;
        for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 5000;
             connection == nullptr && ! threadShouldExit() && juce::Time::getMillisecondCounter() < giveUpAt;)
        {
            // libdbus wants an empty error passed in, so what the previous attempt left is freed
            // first. On the first round this does nothing.
            dbus_error_free (&error);
            connection = dbus_connection_open_private (address.toRawUTF8(), &error);
            if (connection == nullptr)
                juce::Thread::sleep (20);
        }
        if (connection == nullptr)
        {
            dbus_error_free (&error);
            return;
        }
        // With this off, losing the bus does not end the whole test process;
        // dbus_connection_read_write returns false and the loop below stops.
        dbus_connection_set_exit_on_disconnect (connection, FALSE);
        // DO_NOT_QUEUE rules out waiting in line for the name, and ready is set only for its
        // primary owner. Once ready is true, calls to the GeoClue name arrive at this connection.
        if (dbus_bus_register (connection, &error)
            && dbus_bus_request_name (connection, "org.freedesktop.GeoClue2", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                   == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        {
            ready = true;
            // Waits at most 20 ms for traffic so that a stop request is noticed soon, then empties
            // the incoming queue before waiting again.
            while (! threadShouldExit() && dbus_connection_read_write (connection, 20))
                while (auto* message = dbus_connection_pop_message (connection))
                {
                    handle (connection, message);
                    dbus_message_unref (message);
                }
        }
        dbus_error_free (&error);
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close (connection);
        dbus_connection_unref (connection);
    }

    static void sendAndRelease (DBusConnection* connection, DBusMessage* message)
    {
        // Sending takes its own reference while the message is queued, so the one held here can be
        // dropped at once. The message must not be used after this call.
        dbus_connection_send (connection, message, nullptr);
        dbus_message_unref (message);
    }

    void handle (DBusConnection* connection, DBusMessage* message)
    {
        // Calls are matched by interface and member, not by object path or sender. A message that
        // fits no branch, such as a signal from the bus itself, gets no reply.
        if (dbus_message_is_method_call (message, "org.freedesktop.GeoClue2.Manager", "GetClient"))
        {
            auto* reply = dbus_message_new_method_return (message);
            dbus_message_append_args (reply, DBUS_TYPE_OBJECT_PATH, &clientPath, DBUS_TYPE_INVALID);
            sendAndRelease (connection, reply);
        }
        else if (dbus_message_is_method_call (message, "org.freedesktop.DBus.Properties", "Set"))
        {
            noteProperty (message);
            sendAndRelease (connection, dbus_message_new_method_return (message));
        }
        else if (dbus_message_is_method_call (message, "org.freedesktop.GeoClue2.Client", "Start"))
        {
            // Counted before the behaviour is looked at, so a test can see that Start arrived even
            // when no location follows.
            ++starts;
            if (behaviour == Behaviour::refuse)
            {
                sendAndRelease (connection, dbus_message_new_error (message, "org.freedesktop.DBus.Error.AccessDenied",
                                                                    "not allowed"));
                return;
            }
            sendAndRelease (connection, dbus_message_new_method_return (message));
            if (behaviour == Behaviour::answer)
            {
                // The signal carries the old and the new location path, with "/" for no earlier
                // one. It does not hold the position, which the caller has to fetch with GetAll.
                auto* signal = dbus_message_new_signal (clientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated");
                const char* none = "/";
                dbus_message_append_args (signal, DBUS_TYPE_OBJECT_PATH, &none, DBUS_TYPE_OBJECT_PATH, &locationPath,
                                          DBUS_TYPE_INVALID);
                sendAndRelease (connection, signal);
            }
        }
        else if (dbus_message_is_method_call (message, "org.freedesktop.DBus.Properties", "GetAll"))
        {
            sendAndRelease (connection, locationProperties (message));
        }
        else if (dbus_message_is_method_call (message, "org.freedesktop.GeoClue2.Client", "Stop"))
        {
            ++stops;
            sendAndRelease (connection, dbus_message_new_method_return (message));
        }
    }

    void noteProperty (DBusMessage* message)
    {
        DBusMessageIter args, variant;
        const char* interface = nullptr;
        const char* name = nullptr;
        // Set carries the interface, the property name and a variant, in that order, so the
        // iterator is stepped between the reads. A message without arguments is ignored.
        if (! dbus_message_iter_init (message, &args))
            return;
        dbus_message_iter_get_basic (&args, &interface);
        dbus_message_iter_next (&args);
        dbus_message_iter_get_basic (&args, &name);
        dbus_message_iter_next (&args);
        // The value sits inside a variant, so a second iterator enters it. Its type is checked
        // before reading because libdbus writes a value of the actual type, whatever variable it
        // is given.
        dbus_message_iter_recurse (&args, &variant);
        const juce::String property (name);
        if (property == "DesktopId" && dbus_message_iter_get_arg_type (&variant) == DBUS_TYPE_STRING)
        {
            const char* value = nullptr;
            dbus_message_iter_get_basic (&variant, &value);
            desktopIdSet = juce::String (value) == "velquorin";
        }
        else if (property == "RequestedAccuracyLevel" && dbus_message_iter_get_arg_type (&variant) == DBUS_TYPE_UINT32)
        {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic (&variant, &value);
            accuracyLevel = (int) value;
        }
    }

    DBusMessage* locationProperties (DBusMessage* call) const
    {
        // Builds an array of string-to-variant entries. Containers must be closed innermost first.
        // The caller owns the returned message and gives it up through sendAndRelease.
        auto* reply = dbus_message_new_method_return (call);
        DBusMessageIter args, dict;
        dbus_message_iter_init_append (reply, &args);
        dbus_message_iter_open_container (&args, DBUS_TYPE_ARRAY, "{sv}", &dict);

        auto addDouble = [&dict] (const char* key, double value) {
            // dict is captured by reference because adding an entry moves that iterator on.
            // libdbus takes no signature for a dict entry or a struct, but needs the contained
            // type for a variant, here "d".
            DBusMessageIter entry, variant;
            dbus_message_iter_open_container (&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "d", &variant);
            dbus_message_iter_append_basic (&variant, DBUS_TYPE_DOUBLE, &value);
            dbus_message_iter_close_container (&entry, &variant);
            dbus_message_iter_close_container (&dict, &entry);
        };
        addDouble ("Latitude", latitude);
        addDouble ("Longitude", longitude);
        addDouble ("Accuracy", 40.0);
        addDouble ("Altitude", 12.0);

        const auto nowMs = juce::Time::currentTimeMillis();
        // Splits the time into whole seconds and remaining microseconds: 1700000000123 ms becomes
        // 1700000000 and 123000. Reading the clock at the call makes the fix a fresh one.
        const dbus_uint64_t seconds = (dbus_uint64_t) (nowMs / 1000), micros = (dbus_uint64_t) (nowMs % 1000) * 1000;
        DBusMessageIter entry, variant, fields;
        const char* key = "Timestamp";
        dbus_message_iter_open_container (&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "(tt)", &variant);
        dbus_message_iter_open_container (&variant, DBUS_TYPE_STRUCT, nullptr, &fields);
        dbus_message_iter_append_basic (&fields, DBUS_TYPE_UINT64, &seconds);
        dbus_message_iter_append_basic (&fields, DBUS_TYPE_UINT64, &micros);
        dbus_message_iter_close_container (&variant, &fields);
        dbus_message_iter_close_container (&entry, &variant);
        dbus_message_iter_close_container (&dict, &entry);

        dbus_message_iter_close_container (&args, &dict);
        return reply;
    }

    const juce::String address;
    const Behaviour behaviour;
};

class DeviceLocationLinuxTest : public ::testing::Test
{
protected:
    std::unique_ptr<DeviceLocation> make (const juce::String& busAddress, int timeoutMs = DeviceLocation::defaultTimeoutMs)
    {
        return std::make_unique<DeviceLocation> (
            [busAddress] (DeviceLocation::Events events) {
                return DeviceLocationLinux::makeProvider (std::move (events), busAddress);
            },
            timeoutMs);
    }

    // Requests once and runs the message loop until the result arrives (well before the
    // request's own time-out, which would give a different sentence).
    Result requestAndWait (DeviceLocation& location)
    {
        // results must be empty on entry, or the wait ends at once with an older result. A test
        // that calls this twice clears it in between.
        location.request ([this] (Result r) { results.push_back (std::move (r)); });
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! results.empty(); }, 20000));
        // Keeps the loop running a little longer so that a second delivery would show up in the
        // count.
        pumpMessages (50);
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? Result { 0.0, 0.0, "no result" } : results.front();
    }

    CapturedLog log;
    std::vector<Result> results;
};

// The same on a private bus of the test's own (skipped where dbus-daemon is not installed).
class DeviceLocationPrivateBusTest : public DeviceLocationLinuxTest
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp with bus still null, and TearDown runs all the same, which is why it
        // tests the pointer.
        if (! juce::File (daemonPath).existsAsFile())
            GTEST_SKIP() << "no dbus-daemon";
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE (bus->running);
    }

    void TearDown() override
    {
        // The service goes first, while the bus it is connected to still runs. The folder path is
        // copied because it belongs to the bus object, whose destructor does the removal checked
        // here.
        service.reset();
        if (bus != nullptr)
        {
            const auto folder = bus->folder;
            bus.reset();
            EXPECT_FALSE (folder.exists()) << "the bus left its folder behind";
        }
    }

    // Starts the stand-in GeoClue on the bus.
    FakeGeoClue& startService (FakeGeoClue::Behaviour behaviour)
    {
        service = std::make_unique<FakeGeoClue> (bus->address, behaviour);
        EXPECT_TRUE (service->ready);
        return *service;
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeGeoClue> service;
};
} // namespace

TEST_F (DeviceLocationLinuxTest, NoBusMeansUnavailableAtOnce)
{
    // The folder does not exist, so no connection can be made. Comparing the exact sentence tells
    // this failure apart from a time-out.
    auto location = make ("unix:path=/nonexistent-velquorin-folder/bus");
    const auto result = requestAndWait (*location);
    EXPECT_EQ (result.message, DeviceLocationLinux::unavailableMessage);
    EXPECT_EQ (result.latitude, 0.0);
    EXPECT_EQ (result.longitude, 0.0);
    EXPECT_TRUE (log.lines.contains ("location: failed, code 2, permission 4"));
}

TEST_F (DeviceLocationLinuxTest, ThisMachineWithoutASystemBusAnswersUnavailable)
{
    const auto* configured = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS");
    if ((configured != nullptr && *configured != 0) || juce::File ("/var/run/dbus/system_bus_socket").exists())
        GTEST_SKIP() << "this machine has a system bus; what it answers is not fixed";

    DeviceLocation location;
    const auto result = requestAndWait (location);
    EXPECT_EQ (result.message, DeviceLocationLinux::unavailableMessage);
}

TEST_F (DeviceLocationPrivateBusTest, ABusWithoutGeoClueMeansUnavailable)
{

    // No service was started, so the bus daemon itself answers GetClient with ServiceUnknown. The
    // log check shows that the lookup got as far as that call.
    auto location = make (bus->address);
    const auto result = requestAndWait (*location);
    EXPECT_EQ (result.message, DeviceLocationLinux::unavailableMessage);
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("GetClient: org.freedesktop.DBus.Error.ServiceUnknown"));
}

TEST_F (DeviceLocationPrivateBusTest, GeoClueGivesAFixAndIsStoppedAfterwards)
{
    auto& geoClue = startService (FakeGeoClue::Behaviour::answer);

    auto location = make (bus->address);
    const auto result = requestAndWait (*location);
    EXPECT_TRUE (result.message.isEmpty()) << result.message;
    EXPECT_DOUBLE_EQ (result.latitude, geoClue.latitude);
    EXPECT_DOUBLE_EQ (result.longitude, geoClue.longitude);
    EXPECT_TRUE (geoClue.desktopIdSet);
    EXPECT_EQ (geoClue.accuracyLevel, 6);
    EXPECT_EQ (geoClue.starts, 1);
    // Stop may still be under way when the result arrives, so its count is awaited.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return geoClue.stops == 1; }, 5000));

    // A second request runs a fresh lookup.
    results.clear();
    EXPECT_TRUE (requestAndWait (*location).message.isEmpty());
    EXPECT_EQ (geoClue.starts, 2);
}

TEST_F (DeviceLocationPrivateBusTest, GeoClueRefusingAccessGivesTheRefusedSentence)
{
    startService (FakeGeoClue::Behaviour::refuse);

    auto location = make (bus->address);
    const auto result = requestAndWait (*location);
    EXPECT_EQ (result.message, DeviceLocationLinux::refusedMessage);
    EXPECT_TRUE (log.lines.contains ("location: failed, code 1, permission 4"));
}

TEST_F (DeviceLocationPrivateBusTest, SilentGeoClueTimesOutWithTheLinuxSentenceAndCancelDeliversNothing)
{
    auto& geoClue = startService (FakeGeoClue::Behaviour::silent);

    {
        // 500 ms is far below the 20 s wait in requestAndWait, so the request's own time-out gives
        // the result. Leaving the block destroys this location before the second part.
        auto location = make (bus->address, 500);
        const auto result = requestAndWait (*location);
        EXPECT_EQ (result.message, DeviceLocationLinux::noAnswerMessage);
    }

    // Cancelled while the service is working, and destroyed while its lookup may still run.
    results.clear();
    auto location = make (bus->address);
    location->request ([this] (Result r) { results.push_back (std::move (r)); });
    // The timed-out request above accounts for the first Start, so a second one shows that this
    // lookup has reached the service before it is cancelled.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return geoClue.starts >= 2; }, 5000));
    location->cancel();
    pumpMessages (300);
    location->request ([this] (Result r) { results.push_back (std::move (r)); });
    // Destroyed straight after a new request. The 300 ms that follow let late callbacks run; the
    // default time-out is too long to play a part.
    location.reset();
    pumpMessages (300);
    EXPECT_TRUE (results.empty());
}
