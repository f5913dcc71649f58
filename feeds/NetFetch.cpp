/*
 * Decides whether a request may go out, then fetches its body in two stages. fetchUrl reduces the
 * URL to a canonical base, matches that base to a service row and tests the row's bit in the mask;
 * a URL that fails either step costs no request. A test responder, when set, answers next;
 * otherwise a curl child process runs, with an in-process JUCE stream as second try for some
 * outcomes. Service bases and the curl path are shared between threads behind one mutex, while the
 * mask and the responder are atomics. Both stages watch the size cap and the calling thread's exit
 * request while they read.
 */
#include "feeds/NetFetch.h"

#include "feeds/FeedLog.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

const FeedInfo feedInfos[8] = {
    { "Space weather", "services.swpc.noaa.gov", "NOAA solar wind, Kp, sunspots, X-ray flux" },
    { "Weather", "api.met.no", "MET Norway local weather (hourly forecast, cached)" },
    { "Earthquakes", "earthquake.usgs.gov", "USGS quakes (map ripples, rumble, thumps)" },
    { "Sun photo", "sdo.gsfc.nasa.gov", "NASA SDO latest solar image for the wheel" },
    { "Global rain", "gibs.earthdata.nasa.gov", "NASA GIBS precipitation layer for the map" },
    { "Local radar", "(retired)", "Retired: the map's rain is NASA's alone, no requests" },
    { "Place names", "(offline)", "Retired: names come from the built-in GeoNames atlas (CC BY 4.0), no requests" },
    { "Updates", "velquorin.app", "Reads the release version once a day" },
};

// 255 sets bits 0 to 7, so every row starts allowed.
std::atomic<int> netAllowedMask { 255 };

namespace
{
std::atomic<NetFetch::Responder> responder { nullptr };
}

namespace
{
constexpr bool isRetired (int bit) { return bit == 5 || bit == 6; }

// State that setters may change while a worker is fetching; whoever reads or writes bases or
// curlPath holds lock.
struct Settings
{
    std::mutex lock;
    juce::String bases[8];
    juce::String curlPath { "/usr/bin/curl" };

    Settings() { reset(); }

    // Takes no lock itself: resetServiceBases already holds it, and a second lock of the same
    // std::mutex would be undefined. It leaves curlPath alone, so resetServiceBases restores that
    // separately.
    void reset()
    {
        for (int i = 0; i < 8; ++i)
            bases[i] = isRetired (i) ? juce::String() : "https://" + juce::String (feedInfos[i].host);
    }
};

Settings& settings()
{
    // Built on first use, and the language makes that first construction thread-safe.
    static Settings s;
    return s;
}

// The parts of a URL that decide where it goes.
struct ParsedUrl
{
    juce::String scheme;      // lower case
    juce::String host;        // lower case, IPv6 literals keep their brackets
    int port = -1;            // -1: the scheme's default
    bool valid = false;

    juce::String base() const
    {
        return scheme + "://" + host + (port >= 0 ? ":" + juce::String (port) : juce::String());
    }
};

bool isLoopbackHost (const juce::String& host)
{
    return host == "localhost" || host == "[::1]" || host.startsWith ("127.");
}

ParsedUrl parseUrl (const juce::String& text)
{
    // valid stays false until the last check, so each early return below hands back a refused URL
    // even when some parts are already filled in.
    ParsedUrl url;

    // Nothing but visible ASCII: no spaces, quotes or control characters can reach curl.
    for (auto c : text)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>')
            return url;

    const int schemeEnd = text.indexOf ("://");
    if (schemeEnd <= 0)
        return url;

    url.scheme = text.substring (0, schemeEnd).toLowerCase();
    if (url.scheme != "https" && url.scheme != "http")
        return url;

    auto rest = text.substring (schemeEnd + 3);
    const int authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // Text before an '@' is user info and not the host, so such a URL is refused rather than split
    // further.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return url;

    juce::String host = authority;
    const int colon = authority.lastIndexOfChar (':');
    // A colon inside brackets belongs to an IPv6 literal. In "[::1]" the text from the last colon
    // is ":1]", so there is no port; in "[::1]:8080" it is ":8080" and the port is 8080.
    if (colon >= 0 && ! authority.substring (colon).containsChar (']'))
    {
        const auto portText = authority.substring (colon + 1);
        // Five digits at most keep the number well inside an int, so the range check below sees
        // the true value.
        if (portText.isEmpty() || ! portText.containsOnly ("0123456789") || portText.length() > 5)
            return url;
        url.port = portText.getIntValue();
        if (url.port < 1 || url.port > 65535)
            return url;
        host = authority.substring (0, colon);
    }

    url.host = host.toLowerCase();
    if (url.host.isEmpty() || ! url.host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-[]:"))
        return url;

    // Plain http is for a loopback test server only.
    url.valid = url.scheme == "https" || isLoopbackHost (url.host);
    return url;
}

// False on a thread that JUCE did not start, so such a caller is bounded by the time limits alone.
bool exitRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

// Tells fetchUrl whether a second try makes sense: notStarted and noBytes lead to the JUCE stream,
// abandoned ends the request.
enum class CurlOutcome { body, noBytes, notStarted, abandoned };

constexpr int curlTimedOut = 28;
constexpr int curlTooLarge = 63;

// Runs curl with an argument vector (posix_spawn, no shell), reading its standard output
// without blocking so that the deadline, the size cap and a thread-exit request are noticed
// at once. The child is always reaped; a child killed at the deadline, over the cap or on an
// exit request yields no answer. When nothing arrives, `failure` says why (empty after an
// exit request, which is no failure).
CurlOutcome runCurl (const juce::StringArray& args, std::chrono::steady_clock::time_point deadline,
                     std::size_t maxBytes, juce::MemoryBlock& result, juce::String& failure)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of programs started elsewhere in the process; a stray
    // copy of the write end would hold back the end of output. The dup2 action below gives curl a
    // standard output without that flag.
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return CurlOutcome::notStarted;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // All strings are stored before any pointer is taken: a growing vector moves its strings, and
    // pointers to short ones would then dangle. storage must outlive the spawn call.
    std::vector<std::string> storage;
    for (auto& a : args)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The child has its own write end now. The parent closes its copy as well, or read would never
    // report the end of output.
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);

    if (spawned != 0)
    {
        ::close (pipeFds[0]);
        failure = "curl could not be started";
        return CurlOutcome::notStarted;
    }

    bool abandoned = false;
    char chunk[16384];

    for (;;)
    {
        if (exitRequested())
        {
            abandoned = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            abandoned = true;
            failure = FeedLog::curlReason (curlTimedOut);
            break;
        }

        pollfd pfd { pipeFds[0], POLLIN, 0 };
        // Waiting 20 ms at a time bounds how long an exit request or the deadline goes unnoticed
        // while curl is silent.
        const int ready = ::poll (&pfd, 1, 20);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;

        const auto n = ::read (pipeFds[0], chunk, sizeof (chunk));
        if (n > 0)
        {
            result.append (chunk, (size_t) n);
            // Checked after each chunk, so the block can pass the cap by at most one chunk of
            // 16384 bytes before the transfer is dropped. A body of exactly maxBytes is accepted.
            if (result.getSize() > maxBytes)
            {
                abandoned = true;
                failure = FeedLog::curlReason (curlTooLarge);
                break;
            }
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        break;   // end of output
    }

    ::close (pipeFds[0]);
    // Killing comes before waitpid, which would otherwise block until curl finished by itself.
    if (abandoned)
        ::kill (pid, SIGKILL);

    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    const int exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    if (! abandoned && result.getSize() == 0)
        failure = FeedLog::curlReason (exitCode);

    // curl's own time limit (exit code 28) means the server was reached and did not answer in
    // time: asking again through the fallback would only double the wait.
    if (abandoned || exitCode == curlTimedOut)
    {
        result.reset();
        return CurlOutcome::abandoned;
    }
    return result.getSize() > 0 ? CurlOutcome::body : CurlOutcome::noBytes;
}

// JUCE's URL stream, with the same limits as the curl stage: the URL was already checked, no
// redirect is followed (the stream could not keep a redirect to the same scheme), an HTTP error
// status gives nothing, and the body is capped.
juce::MemoryBlock fetchThroughStream (const juce::String& url, int timeoutMs, std::size_t maxBytes)
{
    juce::MemoryBlock result;
    int status = 0;
    auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                       .withConnectionTimeoutMs (timeoutMs)
                       .withExtraHeaders ("User-Agent: " + NetFetch::userAgent())
                       .withNumRedirectsToFollow (0)
                       .withStatusCode (&status);

    if (auto stream = juce::URL (url).createInputStream (options))
    {
        // Leaves 200 to 299, and 0 when the stream reported no status.
        if (status >= 400 || (status > 0 && status < 200) || (status >= 300 && status < 400))
            return {};

        char chunk[16384];
        for (;;)
        {
            if (exitRequested())
                return {};
            const int n = stream->read (chunk, (int) sizeof (chunk));
            if (n <= 0)
                break;
            result.append (chunk, (size_t) n);
            if (result.getSize() > maxBytes)
                return {};
        }
    }
    return result;
}
} // namespace

juce::String NetFetch::userAgent()
{
    return "Velquorin/1.0.0 (+" + juce::String (webAddress) + ")";
}

juce::String NetFetch::serviceBase (int bit)
{
    if (bit < 0 || bit >= 8)
        return {};
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    return s.bases[bit];
}

bool NetFetch::setServiceBase (int bit, const juce::String& base)
{
    if (bit < 0 || bit >= 8 || isRetired (bit))
        return false;

    const auto parsed = parseUrl (base);
    if (! parsed.valid || parsed.base() != base.toLowerCase().trimCharactersAtEnd ("/"))
        return false;

    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.bases[bit] = parsed.base();
    return true;
}

void NetFetch::resetServiceBases()
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.reset();
    s.curlPath = "/usr/bin/curl";
}

void NetFetch::setCurlPath (const juce::String& path)
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.curlPath = path;
}

int NetFetch::serviceForUrl (const juce::String& url)
{
    const auto parsed = parseUrl (url);
    if (! parsed.valid)
        return -1;

    const auto base = parsed.base();
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    for (int bit : { 0, 1, 2, 3, 4, 7 })
        if (s.bases[bit] == base)
            return bit;
    return -1;
}

juce::MemoryBlock NetFetch::fetchUrl (const juce::String& url, int timeoutMs, std::size_t maxBytes)
{
    const int bit = serviceForUrl (url);
    // Row 3 is tested with 1 << 3 = 8, so a mask of 247 switches off that row only.
    if (bit < 0 || (netAllowedMask.load() & (1 << bit)) == 0)
        return {};

    if (const auto answer = responder.load())
    {
        auto body = answer (url, maxBytes);
        if (body.getSize() > maxBytes)
            body.reset();
        return body;
    }

    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    // The leading "=" makes curl allow this scheme alone, for the first request and, through
    // --proto-redir, for redirects: an https request cannot end up on http.
    const juce::String protocol = "=" + scheme;
    juce::String curlPath;
    {
        // The path is copied in its own scope so that the lock is released before the request,
        // which may block for seconds.
        auto& s = settings();
        const std::lock_guard<std::mutex> lock (s.lock);
        curlPath = s.curlPath;
    }

    // curl counts whole seconds and reads 0 as no limit, hence the floor of 2: a timeoutMs of 500
    // gives 500 / 1000 = 0, raised to 2.
    const juce::StringArray args { curlPath, "-sfL", "-4", "--compressed",
                                   "-A", userAgent(),
                                   "--max-time", juce::String (juce::jmax (2, timeoutMs / 1000)),
                                   "--proto", protocol, "--proto-redir", protocol,
                                   "--max-redirs", "5",
                                   "--max-filesize", juce::String ((juce::int64) maxBytes),
                                   "--url", url };

    juce::MemoryBlock result;
    juce::String failure;
    // The extra 4 s let curl's own limit fire first. With timeoutMs 8000 curl stops at 8 s and the
    // kill would come at 12 s; with 500 it is 2 s against 4.5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs + 4000);
    const auto outcome = runCurl (args, deadline, maxBytes, result, failure);
    if (outcome == CurlOutcome::body)
        return result;

    if (outcome != CurlOutcome::abandoned && ! exitRequested())
        result = fetchThroughStream (url, timeoutMs, maxBytes);

    // Quitting is no failure; curl's reason stands for the fallback's too.
    if (result.isEmpty() && failure.isNotEmpty() && ! exitRequested())
        FeedLog::failure (bit, failure);
    return result;
}

void NetFetch::setResponderForTests (Responder r)
{
    responder = r;
}
