#include "tests/common/TestEnvironment.h"

#include "app/DisplayCheck.h"
#include "common/FileDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A stand-in X server on 127.0.0.1, display number `number` (port 6000 + number), that answers
// each connection's setup request the way `answer` says. It never runs a real X protocol beyond
// the connection setup, which is all the probe reads.
class FakeXServer
{
public:
    // none: nobody listens on the port (it was free a moment ago, so a connection is refused);
    // silence: the connection is taken (by the kernel) and never answered, as by a stopped server;
    // resetting: the first connection is dropped unanswered, as by a server resetting itself
    // after its last client left, and later ones accepted.
    enum class Answer { none, silence, refusal, authenticate, hangUp, accept, resetting };

    explicit FakeXServer (Answer a) : answer (a)
    {
        for (int n = 150; n < 250 && ! listening.isOpen(); ++n)
        {
            FileDescriptor fd (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const int on = 1;
            ::setsockopt (fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((std::uint16_t) (6000 + n));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (::bind (fd.get(), reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
                continue;
            if (answer != Answer::none && ::listen (fd.get(), 4) != 0)
                continue;
            number = n;
            listening = std::move (fd);
        }
        if (answer != Answer::none)
            server = std::thread ([this] { serve(); });
        if (answer == Answer::none)
            listening.reset();
    }

    ~FakeXServer()
    {
        stop = true;
        if (server.joinable())
            server.join();
    }

    // "127.0.0.1:<number>", with the screen number when given.
    std::string display (const char* screen = "") const { return "127.0.0.1:" + std::to_string (number) + screen; }
    bool isReady() const { return number >= 0; }
    // Whether the client that was answered has closed its connection.
    bool hasClientLeft() const { return clientLeft; }

private:
    // Waits up to 10 s for the socket to be readable; false once the test is over.
    bool readable (int fd) const
    {
        for (int i = 0; i < 100 && ! stop; ++i)
        {
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll (&waiting, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        // Silent, but not for ever: a probe without a time limit fails after 20 s rather than
        // hanging the test, as the connection is then hung up.
        if (answer == Answer::silence)
        {
            for (int i = 0; i < 200 && ! stop; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (FileDescriptor client (::accept4 (listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)); client.isOpen())
                ::shutdown (client.get(), SHUT_RDWR);
            return;
        }
        // Every connection the same way (a client may try twice), until the test is over.
        while (readable (listening.get()))
            serveOne (FileDescriptor (::accept4 (listening.get(), nullptr, nullptr, SOCK_CLOEXEC)));
    }

    void serveOne (FileDescriptor client)
    {
        // The client's setup request: 12 bytes, then its authorisation name and data, padded.
        std::vector<unsigned char> request;
        while (request.size() < 12 && readable (client.get()))
        {
            unsigned char chunk[512];
            const auto n = ::read (client.get(), chunk, sizeof (chunk));
            if (n <= 0)
                return;
            request.insert (request.end(), chunk, chunk + n);
        }
        if (request.size() < 12 || answer == Answer::hangUp || (answer == Answer::resetting && connections++ == 0))
            return;

        const auto reply = setupReply();
        [[maybe_unused]] const auto written = ::write (client.get(), reply.data(), reply.size());
        // Kept open until the client hangs up, so that nothing of the reply is lost to a reset.
        while (readable (client.get()))
        {
            char rest[512];
            if (::read (client.get(), rest, sizeof (rest)) <= 0)
            {
                clientLeft = true;
                return;
            }
        }
    }

    // The X11 connection setup reply, little-endian (the client sends 'l'): an 8-byte head, then
    // the rest in 4-byte units. A refusal's head holds status 0, the reason's length and the
    // protocol version 11.0; a demand for more authentication's status 2 alone; the reason
    // follows, padded. A success's head holds status 1 and the version; then the setup record:
    // 32 bytes of fixed fields (one screen, no pixmap formats, no vendor name) and one 40-byte
    // screen with no depths.
    std::vector<unsigned char> setupReply() const
    {
        std::vector<unsigned char> head (8, 0), body;
        if (answer == Answer::accept || answer == Answer::resetting)
        {
            head[0] = 1;
            head[2] = 11;
            body.assign (32 + 40, 0);
            body[8] = body[9] = 0xff;     // resource id mask 0x001fffff
            body[10] = 0x1f;
            body[18] = body[19] = 0xff;   // maximum request length
            body[20] = 1;                 // one screen
            body[24] = body[25] = 32;     // bitmap scanline unit and pad
            body[26] = 8;                 // keycodes 8..255
            body[27] = 255;
            body[32 + 20] = 0x80;         // the screen: 640 x 480 pixels, depth 24
            body[32 + 21] = 0x02;
            body[32 + 22] = 0xe0;
            body[32 + 23] = 0x01;
            body[32 + 38] = 24;
        }
        else
        {
            const std::string reason = answer == Answer::refusal ? "Invalid MIT-MAGIC-COOKIE-1 key" : "More authentication needed";
            body.assign (reason.begin(), reason.end());
            body.resize ((body.size() + 3) / 4 * 4, 0);
            head[0] = answer == Answer::refusal ? 0 : 2;
            if (answer == Answer::refusal)
            {
                head[1] = (unsigned char) reason.size();
                head[2] = 11;
            }
        }
        head[6] = (unsigned char) ((body.size() / 4) & 0xff);
        head[7] = (unsigned char) ((body.size() / 4) >> 8);
        head.insert (head.end(), body.begin(), body.end());
        return head;
    }

    const Answer answer;
    FileDescriptor listening;
    int number = -1, connections = 0;
    std::thread server;
    std::atomic<bool> stop { false }, clientLeft { false };
};

// Whether this process has a child left (a probe's, unreaped or still running).
bool anyChildLeft()
{
    int status = 0;
    return ::waitpid (-1, &status, WNOHANG) >= 0;
}

class DisplayCheckTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // No authorisation of the machine's own: the fake servers ask for none.
        ::setenv ("XAUTHORITY", home.getChildFile ("no-Xauthority").getFullPathName().toRawUTF8(), 1);
    }
};
} // namespace

// The probe tells the verdicts apart from what the display does with the connection, and never
// waits past its limit: a server that takes the connection and never answers (stopped) is given
// up after the limit, the child killed and reaped. (Before the probe, JUCE's own connection to a
// stopped server waited for ever: the start hung.)
TEST_F (DisplayCheckTest, ProbeTellsTheVerdictsApartWithinItsLimit)
{
    using Answer = FakeXServer::Answer;
    using Verdict = DisplayCheck::Verdict;
    struct Case { const char* name; Answer answer; const char* screen; Verdict expected; };
    const Case cases[] {
        { "a server that accepts",                      Answer::accept,       "",   Verdict::opens },
        { "a screen the server does not have",          Answer::accept,       ".3", Verdict::none },
        { "nobody listening",                           Answer::none,         "",   Verdict::none },
        { "a server that hangs up without a word",      Answer::hangUp,       "",   Verdict::none },
        { "a server resetting as the probe comes",      Answer::resetting,    "",   Verdict::opens },
        { "a refusal (wrong cookie)",                   Answer::refusal,      "",   Verdict::refused },
        { "a demand for more authentication",           Answer::authenticate, "",   Verdict::refused },
        { "a server that never answers",                Answer::silence,      "",   Verdict::noAnswer },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeXServer server (c.answer);
        ASSERT_TRUE (server.isReady());
        // A short limit where it is what ends the probe; elsewhere one no loaded machine reaches.
        const int limit = c.expected == Verdict::noAnswer ? 600 : 15000;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ (DisplayCheck::Probe (server.display (c.screen).c_str(), limit).verdict(), c.expected);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();
        if (c.expected == Verdict::noAnswer)
        {
            EXPECT_GE (took, limit);
            EXPECT_LT (took, 15000);
        }
        EXPECT_FALSE (anyChildLeft());
    }
}

// Names that reach no server: the no-display verdict, at once.
TEST_F (DisplayCheckTest, ProbeOfANameWithoutAServerIsNone)
{
    for (const char* name : { "nonsense", ":", "unix:799" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (DisplayCheck::Probe (name, 20000).verdict(), DisplayCheck::Verdict::none);
        EXPECT_FALSE (anyChildLeft());
    }
}

// An accepted connection stands until the probe goes, so that the display still has a client while
// JUCE makes its own connection: an X server whose last client leaves resets itself, and a
// connection made meanwhile fails or waits for the reset.
TEST_F (DisplayCheckTest, AnAcceptedConnectionIsHeldUntilTheProbeGoes)
{
    FakeXServer server (FakeXServer::Answer::accept);
    ASSERT_TRUE (server.isReady());
    {
        const DisplayCheck::Probe probe (server.display().c_str(), 20000);
        ASSERT_EQ (probe.verdict(), DisplayCheck::Verdict::opens);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_FALSE (server.hasClientLeft());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! server.hasClientLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (server.hasClientLeft());
    EXPECT_FALSE (anyChildLeft());
}
