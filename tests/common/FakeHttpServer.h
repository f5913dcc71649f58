#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A small HTTP server on 127.0.0.1 for network tests: canned answers per path, a log of the
// requests it saw, and delayed answers for time-out tests. It stops by itself when destroyed
// (a delayed answer notices that within a few milliseconds).
class FakeHttpServer
{
public:
    struct Response
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        int delayMs = 0;                 // wait before answering
        std::string location {};         // with a 3xx status: the redirect target
    };

    struct Request
    {
        std::string path;
        std::string query;               // the raw query string, without '?'
        std::string userAgent;
    };

    FakeHttpServer();
    ~FakeHttpServer();

    int port() const noexcept { return boundPort; }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (boundPort); }

    void set (const std::string& path, Response response);
    std::vector<Request> requests() const;
    int count (const std::string& path) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int boundPort = 0;
};
