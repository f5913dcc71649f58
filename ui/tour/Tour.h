#pragma once

#include "sky/AstroState.h"
#include "ui/theme/PageStandIn.h"

#include <cstdint>
#include <functional>

// The guided tour, waiting to be built: an overlay over the whole canvas that reaches the
// instrument only through the callbacks of its Host, which the editor fills. It is built idle and
// hidden; start and stop mark it running or not. [message thread]
class Tour : public PageStandIn
{
public:
    // Everything the tour may do to the instrument, in this order.
    struct Host
    {
        std::function<void()> leaveOrreryView;
        std::function<void (int page)> showPage;
        std::function<void()> initPatch;
        std::function<void (double latitude, double longitude, const juce::String& name)> setLocation;
        std::function<void (std::int64_t utcMs)> setSkyTime;
        std::function<std::int64_t()> getSkyTime;
        std::function<AstroState()> getSkyState;
        std::function<bool()> isSkyAtPresent;
        std::function<void()> sampleNow;
        std::function<void (int mask)> setFeedMask;
        std::function<int()> getFeedMask;
        std::function<void (int mask)> setLockMask;
        std::function<int()> getLockMask;
        std::function<void (float influence)> setInfluence;
        std::function<float()> getInfluence;
        std::function<void (int choiceIndex)> setReverbMode;
        std::function<int()> getReverbMode;
        std::function<bool()> isInstrumentSounding;
        std::function<void (float rain, float quake, float thunder)> accentWorld;
        std::function<juce::Rectangle<int> (const juce::String& target)> boundsOf;
        std::function<juce::Rectangle<int>()> cardBounds;
        std::function<void (const juce::String& text)> showStatus;
    };

    explicit Tour (Host hostToUse) : PageStandIn ("tour"), host (std::move (hostToUse))
    {
        setInterceptsMouseClicks (false, true);
    }

    void start()
    {
        isRunning = true;
        setVisible (true);
    }

    void stop()
    {
        isRunning = false;
        setVisible (false);
    }

    Host host;
    bool isRunning = false;
};
