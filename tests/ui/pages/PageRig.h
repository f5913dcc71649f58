#pragma once

// What the tests of the instrument pages share: mouse events at a point, pages drawn by day and
// by night as the editor shows them (on paper, with the theme set), and screenshots kept as PNG
// files for a person to look at.

#include "tests/ui/ImageProbe.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace PageRig
{
using Lf = MorvanelLookAndFeel;

// A mouse event of the main pointer at a point of the component.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                                 bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, dragged };
}

// The folder for screenshots: $VELQUORIN_E2E_ARTIFACTS, else e2e-artifacts in the build folder
// (the test programs live in build/tests).
inline juce::File artifactFolder()
{
    if (const char* dir = std::getenv ("VELQUORIN_E2E_ARTIFACTS"); dir != nullptr && *dir != 0)
        return juce::File (juce::String::fromUTF8 (dir));
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("e2e-artifacts");
}

// Writes the image as <name>.png into the artifact folder; returns whether it was written.
inline bool saveShot (const juce::Image& image, const juce::String& name)
{
    const auto folder = artifactFolder();
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// A page inside a root that carries the theme and paints the paper behind it, as the editor's
// canvas does. The night flag is put back to day when the stage goes.
class Stage
{
public:
    Stage()
    {
        root.setSize (1300, 960);
        Lf::setNight (false);
        lf.applyInks();
    }

    ~Stage()
    {
        root.setLookAndFeel (nullptr);
        Lf::setNight (false);
    }

    // Adds the page at the bounds; the theme reaches it (and its value boxes) afterwards.
    void show (juce::Component& page, juce::Rectangle<int> bounds)
    {
        root.addAndMakeVisible (page);
        page.setBounds (bounds);
        root.setLookAndFeel (&lf);
    }

    // Switches the palette as the editor's theme switch does.
    void setNight (bool night)
    {
        Lf::setNight (night);
        lf.applyInks();
        root.sendLookAndFeelChange();
    }

    // The page drawn over the current paper.
    juce::Image shoot (juce::Component& page)
    {
        return ImageProbe::paint (page.getWidth(), page.getHeight(), [&page] (juce::Graphics& g)
        {
            g.fillAll (Lf::palette().paper);
            page.paintEntireComponent (g, false);
        });
    }

    struct Root : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (Lf::palette().paper); }
    } root;
    Lf lf;
};
} // namespace PageRig
