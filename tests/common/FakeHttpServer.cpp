/*
 * Answers GET requests on a loopback port from a table of prepared responses and records each one
 * it handles. The constructor registers one catch-all handler, binds a port and starts a listening
 * thread; the handler then runs on the server's threads while the test calls the public methods.
 * Both sides meet in Impl, whose mutex guards the table and the log.
 */
#include "tests/common/FakeHttpServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

struct FakeHttpServer::Impl
{
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::map<std::string, Response> responses;
    std::vector<Request> log;
};

FakeHttpServer::FakeHttpServer() : impl (std::make_unique<Impl>())
{
    // The handler and the thread hold this raw pointer, which stays valid because the destructor
    // joins the thread before impl is freed.
    auto* d = impl.get();
    d->server.Get (".*", [d] (const httplib::Request& req, httplib::Response& res)
    {
        // Stands for a path that was never set; such a request is still logged.
        Response answer { 404, "not found", "text/plain", 0, {} };
        {
            // Held only to log the request and copy its answer. Keeping it through the delay below
            // would block set(), requests() and other requests meanwhile.
            const std::lock_guard<std::mutex> l (d->lock);
            std::string query;
            const auto q = req.target.find ('?');
            if (q != std::string::npos)
                query = req.target.substr (q + 1);
            // Logged before the delay, so a request whose client gives up waiting is counted too.
            d->log.push_back ({ req.path, query, req.get_header_value ("User-Agent") });
            if (auto it = d->responses.find (req.path); it != d->responses.end())
                answer = it->second;
        }

        // The wait is cut into short sleeps so that destruction need not sit out a long delayMs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (answer.delayMs);
        while (std::chrono::steady_clock::now() < until && ! d->stopping)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (d->stopping)
            return;

        res.status = answer.status;
        if (! answer.location.empty())
            res.set_header ("Location", answer.location);
        res.set_content (answer.body, answer.contentType);
    });

    d->server.set_keep_alive_max_count (1);
    // Binding happens here rather than on the thread, so the port is known when the constructor
    // returns.
    boundPort = d->server.bind_to_any_port ("127.0.0.1");
    d->thread = std::thread ([d] { d->server.listen_after_bind(); });

    // stop() before the accept loop runs would leave it running: wait until it does.
    for (int i = 0; i < 1000 && ! d->server.is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

FakeHttpServer::~FakeHttpServer()
{
    // Set before stop() and join(), so that a handler still in its delay ends early instead of
    // holding up the join.
    impl->stopping = true;
    impl->server.stop();
    if (impl->thread.joinable())
        impl->thread.join();
}

void FakeHttpServer::set (const std::string& path, Response response)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->responses[path] = std::move (response);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    const std::lock_guard<std::mutex> l (impl->lock);
    return impl->log;
}

int FakeHttpServer::count (const std::string& path) const
{
    const std::lock_guard<std::mutex> l (impl->lock);
    int n = 0;
    // The logged path excludes the query, so a request for /a?x=1 counts under /a.
    for (auto& r : impl->log)
        n += r.path == path ? 1 : 0;
    return n;
}

void FakeHttpServer::clearLog()
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->log.clear();
}
