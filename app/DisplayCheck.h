#pragma once

#include "common/FileDescriptor.h"

#include <sys/types.h>

// A start without a display to show the window on: DISPLAY unset or wrong (as over ssh), a
// display that refuses this user, or one that never answers (an X server stopped, a forwarded
// display whose far end is stuck). JUCE then finds no screen, and its standalone window, which is
// centred on the primary screen, cannot be made (it would dereference the screen it never found);
// or JUCE's own connection waits for the server's answer for ever. The start is told in one
// sentence and ends before anything of it is made: no start marker, the settings not read.
namespace DisplayCheck
{
// What the check found.
enum class Verdict
{
    opens,      // the display accepted the connection and JUCE found a screen on it
    none,       // DISPLAY unset, malformed or naming no server; or no screen on it
    refused,    // the server answered and refused the connection (authorisation)
    noAnswer,   // no answer within the time limit
};

// A local or forwarded display answers in milliseconds; one that has not answered in five
// seconds is stopped or out of reach.
constexpr int answerTimeLimitMilliseconds = 5000;

// Asks the display JUCE will connect to (DISPLAY, else ":0.0", as JUCE does) for a connection in a
// child process (Probe), and only when it accepted lets JUCE connect and asks JUCE for a screen:
// JUCE's own connection has no time limit, and the window later uses that same connection. On a
// normal start the probe costs a fork and one more connection, a few milliseconds.
// [message thread, the message manager made, before the app starts any thread of its own]
Verdict check (int timeLimitMilliseconds = answerTimeLimitMilliseconds);

// Connects to a display in a child process and waits at most a time limit for its verdict; a
// child that has not answered by then is killed and reaped. The connection's handshake blocks in
// a read while the server does not answer, so it is never made in this process. The X connection
// library writes the server's reason for a refusal on standard error: the child's goes into a
// pipe, so that a refusal is told apart and the user reads one sentence only.
//
// An accepted connection is held open until the probe goes. An X server with no client left
// resets itself, and a connection made during the reset fails or waits for it: JUCE connects
// while the probe's connection still stands. [any thread; forks]
class Probe final
{
public:
    Probe (const char* displayName, int timeLimitMilliseconds);
    // Lets the child end (it waits for its socket to close) and reaps it.
    ~Probe();

    Verdict verdict() const noexcept { return found; }

    Probe (const Probe&) = delete;
    Probe& operator= (const Probe&) = delete;

private:
    Verdict found = Verdict::opens;
    pid_t child = -1;
    // The socket the connected child waits on; closing it lets the child end.
    FileDescriptor held;
};

// The sentence for a verdict other than `opens`.
const char* sentence (Verdict verdict);

// Writes `sentence` on standard error and in the log (opening it). When the log itself goes to
// standard error the sentence is written there once. [message thread, or the thread whose X call
// found the display lost; does I/O]
void tell (const char* sentence);

constexpr const char* noDisplaySentence =
    "No display could be opened (DISPLAY is unset or wrong); Velquorin needs a graphical display.";
constexpr const char* refusedSentence =
    "The display refused the connection (this user is not authorised: XAUTHORITY or its cookie is wrong); Velquorin needs a graphical display.";
// The five seconds of answerTimeLimitMilliseconds.
constexpr const char* noAnswerSentence =
    "The display did not answer within 5 seconds (its X server is stopped or out of reach); Velquorin needs a graphical display.";
constexpr const char* lostSentence =
    "The connection to the display was lost (its X server ended or became unreachable); Velquorin needs a graphical display.";
} // namespace DisplayCheck
