#pragma once

#include <functional>

// A display lost while the app runs: its X server ended, or the connection to a forwarded display
// broke, during the start or later. The X library then calls the IO error handler on the thread
// whose X call found the connection gone (the message thread: every X call of the app's is made
// there) and ends the process with exit(1) when the handler returns. JUCE's handler only stops the
// message loop, so such an end said nothing, ran the static destructors, some of which talk to
// the lost display, and left the start's marker behind for the next start to count as an
// unfinished one. Here the end says one sentence (DisplayCheck::lostSentence, on standard error
// and in the log), lets the app take its own last step (save a take still recording, remove its
// start marker), and ends the process with status 1 at once (_exit): no destructor runs.
//
// While an instance lives, its handler is installed in place of JUCE's. After it goes, a lost
// display still ends the process with the sentence, without the app's step.
class DisplayLoss final
{
public:
    // `beforeEnd` runs on the message thread just before the process ends on a lost display,
    // inside the X call that found it lost: it must not touch the display.
    // [message thread, after DisplayCheck::check found the display]
    explicit DisplayLoss (std::function<void()> beforeEnd);
    ~DisplayLoss();

    // Runs `connect`, JUCE's first connection to the display. JUCE installs its own IO error
    // handler as it connects, so a display lost during the connection ends the process through
    // the X library's exit(1): that exit says the sentence and ends at once with status 1. A
    // write to the lost connection fails with EPIPE meanwhile, rather than ending the process
    // on SIGPIPE. [message thread]
    static bool whileConnecting (const std::function<bool()>& connect);

    DisplayLoss (const DisplayLoss&) = delete;
    DisplayLoss& operator= (const DisplayLoss&) = delete;
};
