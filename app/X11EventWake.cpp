// The X11 declarations JUCE keeps for its own native code: the display it opened and the client
// library's functions, which it loads at run time (the app does not link libX11 itself).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/X11EventWake.h"

X11EventWake::X11EventWake()
{
    startTimer (intervalMilliseconds);
}

X11EventWake::~X11EventWake()
{
    stopTimer();
}

void X11EventWake::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || juce::ComponentPeer::getNumPeers() == 0)
        return;

    // No XLockDisplay here (JUCE's ScopedXLock): taking that lock reads the socket into the queue
    // too, and would strand the very message sent below. Each call locks the display for itself,
    // and every X call of the app's is made on this thread.
    auto& x11 = *juce::X11Symbols::getInstance();

    // QueuedAlready counts what the library holds, without reading or flushing the socket.
    if (x11.xEventsQueued (display, QueuedAlready) == 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = (::Window) juce::ComponentPeer::getPeer (0)->getNativeHandle();
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    // With no event mask the server sends the event to the client that made the window: here.
    x11.xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x11.xFlush (display);
}
