// The X11 declarations JUCE keeps for its own native code: the display it opened and the client
// library's functions, which it loads at run time (the app does not link libX11 itself).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/DisplayLoss.h"

#include "app/DisplayCheck.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{
// Whether JUCE is connecting to the display now (DisplayLoss::whileConnecting).
std::atomic<bool> connecting { false };
// The app's step before the end; set and run on the message thread.
std::function<void()> beforeEnd;

[[noreturn]] void endOnLostDisplay()
{
    if (beforeEnd)
        beforeEnd();
    DisplayCheck::tell (DisplayCheck::lostSentence);
    ::_exit (1);
}

// [the thread calling exit] The X library's exit(1) after JUCE's IO error handler returned.
void endIfConnecting()
{
    if (connecting.load())
        endOnLostDisplay();
}

// [the thread whose X call found the connection gone] Never returns, as the X library asks.
int onIOError (::Display*)
{
    endOnLostDisplay();
}

// [any thread, inside a signal handler] The write that raised it fails with EPIPE instead.
void onBrokenPipe (int) {}
} // namespace

DisplayLoss::DisplayLoss (std::function<void()> step)
{
    beforeEnd = std::move (step);
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetIOErrorHandler (onIOError);
}

DisplayLoss::~DisplayLoss()
{
    beforeEnd = nullptr;
}

bool DisplayLoss::whileConnecting (const std::function<bool()>& connect)
{
    static const bool exitWatched = std::atexit (endIfConnecting) == 0;
    juce::ignoreUnused (exitWatched);

    struct sigaction brokenPipe {}, before {};
    brokenPipe.sa_handler = onBrokenPipe;
    sigemptyset (&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    ::sigaction (SIGPIPE, &brokenPipe, &before);

    connecting.store (true);
    const bool connected = connect();
    connecting.store (false);

    ::sigaction (SIGPIPE, &before, nullptr);
    return connected;
}
