// What the chart wheel's gestures do on the sky page: they move the sky through time, seek the
// date a body stood under the pointer, bend a body or take its bend back, then refresh the page
// and say what happened in the status line.

#include "ui/world/AstroPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/world/DateSeek.h"

void AstroPanel::connectWheel()
{
    wheel.onScrub = [this] (double days)
    {
        if (auto* live = processor.apvts.getParameter ("astro_live"))
            DateSeek::scrub (processor.astroEngine, *live, days);
        releaseStatusLine();
        refreshSky();
    };

    wheel.onBodyDrag = [this] (int body, double longitude, bool bend)
    {
        auto* live = processor.apvts.getParameter ("astro_live");
        if (live == nullptr)
            return;
        const auto said = DateSeek::dragBody (processor.astroEngine, *live, body, longitude, bend);
        refreshSky();
        if (said.isNotEmpty())
            showMessage (said);
    };

    wheel.onBodyRestore = [this] (int body)
    {
        const auto said = DateSeek::restoreBody (processor.astroEngine, body);
        refreshSky();
        if (said.isNotEmpty())
            showMessage (said);
    };
}
