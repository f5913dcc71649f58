#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes sure no mouse or key event waits in the X11 client library's queue for the next one.
// [message thread]
//
// JUCE reads the X connection from a callback that runs when the connection's socket has data.
// But the client library also reads the socket whenever it flushes its requests, waits for a
// reply (a query of the pointer, a paint's check that the server is done with its image) or takes
// the display's lock, and it puts the events it finds there in its own queue. When that happens
// outside the callback (in a timer, in a paint), the socket is left empty, the callback is not
// called, and those events sit unhandled until the server sends something else. On a window at
// rest, a click made as it painted did nothing until the pointer moved again.
//
// Fifty times a second this looks at the queue without touching the socket. When events wait
// there, it sends the app's first window an empty client message, which the server hands straight
// back: the socket has data, and JUCE's callback runs and handles everything queued, in order (it
// ignores a client message of no type). A paint under way may read that message into the queue
// too; the next look sends another, so events wait no longer than the painting goes on. Nothing is
// done where there is no X display.
class X11EventWake final : private juce::Timer
{
public:
    X11EventWake();
    ~X11EventWake() override;

    X11EventWake (const X11EventWake&) = delete;
    X11EventWake& operator= (const X11EventWake&) = delete;

    static constexpr int intervalMilliseconds = 20;

    // How many events the X11 library holds unhandled, found without reading the socket; 0 where
    // there is no X display.
    static int eventsWaiting();

    // Sends the window an empty client message, which the server hands straight back.
    static void sendEmptyMessage (juce::ComponentPeer& window);

private:
    void timerCallback() override;
};
