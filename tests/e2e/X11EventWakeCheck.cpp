// Strands an event in the X11 library's queue, as a reply awaited outside JUCE's reader does, and
// reports how soon it is handled: "stranded N" (events held by the library, none on the socket),
// then "handled after T ms" or, after five seconds, "still queued". Exits 0 only when it was
// handled. With --without-wake the window has no X11EventWake, to show what the check catches.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/X11EventWake.h"

#include <iostream>

namespace
{
class CheckApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "X11 event wake check"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& arguments) override
    {
        window.setBounds (20, 20, 240, 120);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        if (! arguments.contains ("--without-wake"))
            wake = std::make_unique<X11EventWake>();
        juce::Timer::callAfterDelay (500, [this] { strand(); });
    }

    void shutdown() override
    {
        wake = nullptr;
        window.removeFromDesktop();
    }

private:
    // Sends the window an empty client message and waits for the server with XSync: the library
    // reads the message into its queue while it waits for the reply, from a timer, as a paint
    // that waits for the server does.
    void strand()
    {
        X11EventWake::sendEmptyMessage (*window.getPeer());
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
        }
        std::cout << "stranded " << X11EventWake::eventsWaiting() << std::endl;
        strandedAt = juce::Time::getMillisecondCounter();
        startTimer (5);
    }

    void timerCallback() override
    {
        const auto waited = juce::Time::getMillisecondCounter() - strandedAt;
        if (X11EventWake::eventsWaiting() == 0)
            finish ("handled after " + juce::String (waited) + " ms", 0);
        else if (waited > 5000)
            finish ("still queued", 1);
    }

    void finish (const juce::String& line, int status)
    {
        stopTimer();
        std::cout << line << std::endl;
        setApplicationReturnValue (status);
        quit();
    }

    juce::Component window;
    std::unique_ptr<X11EventWake> wake;
    juce::uint32 strandedAt = 0;
};
} // namespace

START_JUCE_APPLICATION (CheckApp)
