#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>

// One row of the table of remote services; row i is bit i of netAllowedMask.
struct FeedInfo
{
    const char* label;
    const char* host;          // shown after the label; the default host of the service
    const char* description;
};

// The eight remote services (rows 5 and 6 are retired and never requested).
extern const FeedInfo feedInfos[8];

// Bit i allows row i of feedInfos. Written whole (restore, network page), read once per request.
extern std::atomic<int> netAllowedMask;

// Every network request of the instrument goes through fetchUrl: it finds the service the URL
// belongs to (by exact host), refuses switched-off or unknown services, runs /usr/bin/curl as a
// child process (argument vector, never a shell) and, when curl cannot start or gives nothing,
// tries once through JUCE's URL stream. An empty block means nothing arrived.
class NetFetch
{
public:
    static constexpr std::size_t defaultMaxBytes = 8u << 20;

    // Blocks the calling worker thread (never the message or audio thread) for at most about
    // timeoutMs + 4000 ms in the curl stage, plus the fallback. Returns early, empty, when the
    // calling juce::Thread is asked to exit. A body larger than maxBytes is refused. [worker]
    static juce::MemoryBlock fetchUrl (const juce::String& url, int timeoutMs,
                                       std::size_t maxBytes = defaultMaxBytes);

    // The base URL ("https://host" or, for tests only, "http://127.0.0.1:port") that readers put
    // in front of a service's paths. A setting: setServiceBase accepts an https base or a plain
    // http base on a loopback address, and returns false (changing nothing) for anything else.
    // [any thread]
    static juce::String serviceBase (int bit);
    static bool setServiceBase (int bit, const juce::String& base);
    static void resetServiceBases();

    // The service row a URL belongs to, or -1: an https URL (http only for a loopback base) with
    // no user info whose host and port equal one service's base exactly.
    static int serviceForUrl (const juce::String& url);

    // "Velquorin/1.0.0 (+<web address>)"
    static juce::String userAgent();

    // The product's web address (a setting).
    static constexpr const char* webAddress = "https://velquorin.app";

    // The curl program; tests may point it at a stand-in to prove the no-curl fallback.
    static void setCurlPath (const juce::String& path);

    // Answers fetchUrl's requests in place of the network: given the URL and the size cap, the
    // body. The service checks still come first and an answer above the cap is refused alike;
    // nullptr restores the network. The fuzz targets feed the readers through it. [tests only]
    using Responder = juce::MemoryBlock (*) (const juce::String& url, std::size_t maxBytes);
    static void setResponderForTests (Responder responder);
};
