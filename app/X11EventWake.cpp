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

namespace
{
::Display* openDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

// No XLockDisplay in either (JUCE's ScopedXLock): taking that lock reads the socket into the
// queue too, and would strand the very message sent. Each call locks the display for itself, and
// every X call of the app's is made on this thread.

int X11EventWake::eventsWaiting()
{
    auto* display = openDisplay();
    // QueuedAlready counts what the library holds, without reading or flushing the socket.
    return display != nullptr ? juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) : 0;
}

void X11EventWake::sendEmptyMessage (juce::ComponentPeer& window)
{
    auto* display = openDisplay();
    if (display == nullptr)
        return;

    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.display = display;
    message.xclient.window = (::Window) window.getNativeHandle();
    message.xclient.message_type = None;
    message.xclient.format = 32;
    // With no event mask the server sends the event to the client that made the window: here.
    auto& x11 = *juce::X11Symbols::getInstance();
    x11.xSendEvent (display, message.xclient.window, False, NoEventMask, &message);
    x11.xFlush (display);
}

void X11EventWake::timerCallback()
{
    if (juce::ComponentPeer::getNumPeers() > 0 && eventsWaiting() > 0)
        sendEmptyMessage (*juce::ComponentPeer::getPeer (0));
}
