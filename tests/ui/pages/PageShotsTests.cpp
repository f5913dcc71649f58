// Screenshots of every page of this folder at the size the editor gives it, by day and by night,
// kept as PNG files (pages-<name>-day.png, pages-<name>-night.png) for a person to look at. Each
// shot must be mostly paper with ink on it, and night must differ from day.

#include "tests/ui/pages/PageRig.h"
#include "tests/ui/pages/ProcessorPageTest.h"

#include "params/ParamIDs.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/DrumPads.h"
#include "ui/pages/DrumPanel.h"
#include "ui/pages/MatrixPanel.h"
#include "ui/pages/OrbitPanel.h"
#include "ui/pages/RainPanel.h"

#include <gtest/gtest.h>

class PageShots : public ProcessorPageTest
{
protected:
    // Shoots the page by day and by night and checks each shot.
    void shootBoth (juce::Component& page, juce::Rectangle<int> bounds, const juce::String& name,
                    const std::function<void()>& beforeEach = {})
    {
        PageRig::Stage stage;
        stage.show (page, bounds);
        juce::Image shots[2];
        for (const bool night : { false, true })
        {
            stage.setNight (night);
            if (beforeEach)
                beforeEach();
            const auto shot = stage.shoot (page);
            const auto& ink = MorvanelLookAndFeel::palette();
            EXPECT_TRUE (PageRig::saveShot (shot, "pages-" + name + (night ? "-night" : "-day"))) << name;

            // Mostly paper, with a good deal of ink drawn on it.
            const int away = ImageProbe::countAway (shot, shot.getBounds(), ink.paper, 12);
            const int all = shot.getWidth() * shot.getHeight();
            EXPECT_GT (away, all / 100) << name << (night ? " night" : " day");
            EXPECT_LT (away, all / 2) << name << (night ? " night" : " day");
            shots[night ? 1 : 0] = shot;
        }
        EXPECT_GT (ImageProbe::differingPixels (shots[0], shots[1], 30), shots[0].getWidth() * shots[0].getHeight() / 2)
            << name;
    }
};

TEST_F (PageShots, OrbitPage)
{
    OrbitPanel orbit (*p);
    shootBoth (orbit, { 8, 78, 718, 670 }, "orbit", [&] { orbit.advance(); });

    // Sounding, the Moon selected, the dots a little way along.
    set (ParamIDs::oscID (0, "wave"), 5.0f);
    orbit.selectedRow = 1;
    shootBoth (orbit, { 8, 78, 718, 670 }, "orbit-sounding", [&]
    {
        orbit.advance();
        orbit.orbitTime = 0.15;
    });
}

TEST_F (PageShots, KitRainAndMatrixPages)
{
    DrumPanel kit (p->apvts);
    shootBoth (kit, { 8, 300, 718, 586 }, "kit");

    RainPanel rain (p->apvts);
    shootBoth (rain, { 8, 534, 718, 352 }, "rain");

    set ("mtx1_src", 1.0f);
    set ("mtx1_dest", 1.0f);
    set ("mtx1_depth", 0.5f);
    set ("mtx2_src", 26.0f);
    set ("mtx2_dest", 4.0f);
    set ("mtx2_depth", -0.25f);
    MatrixPanel matrix (p->apvts);
    shootBoth (matrix, { 8, 74, 718, 812 }, "matrix");
}

TEST_F (PageShots, DrumPads)
{
    DrumPads pads (p->keyboardState);
    pads.press (0, { 260.0f, 20.0f });   // the snare held
    shootBoth (pads, { 8, 892, 718, 60 }, "pads");
    pads.releaseAll();
}
