// The sky panel's two layouts, its painting by day and by night (saved as screenshots for a
// person to look at), the theme switch, and the tour's targets.

#include "tests/ui/world/SkyPanelRig.h"
#include "tests/ui/ImageProbe.h"

#include "sky/SkyTime.h"

#include <cstdlib>

namespace
{
using Lf = MorvanelLookAndFeel;
using Box = juce::Rectangle<int>;

// Screenshots go where the end-to-end tests keep theirs.
juce::File artifactsFolder()
{
    if (const char* dir = std::getenv ("VELQUORIN_E2E_ARTIFACTS"); dir != nullptr && *dir != 0)
        return juce::File (dir);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("e2e-artifacts");
}

void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = artifactsFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

class SkyPanelDrawing : public SkyPanelTest
{
protected:
    // A known sky: Greenwich at noon on 2024-08-15 (three bodies retrograde).
    void showKnownSky()
    {
        engine().setLocation (51.4779, 0.0, "Greenwich, Greater London, United Kingdom", false);
        engine().setSkyTime (SkyTime::utcMsFromCivil (2024, 8, 15, 12, 0));
        panel->refreshSky();
    }
};

TEST_F (SkyPanelDrawing, OwnLayoutBesideTheWheel)
{
    // 560 x 547, as the editor's grid view places the panel: the wheel 345 square, the column
    // 187 wide beside it, the read-outs and the status line along the bottom.
    EXPECT_EQ (panel->statusLabel.getBounds(), Box (10, 522, 540, 15));
    EXPECT_EQ (panel->readoutLabel.getBounds(), Box (10, 430, 302, 92));
    EXPECT_EQ (panel->chartLabel.getBounds(), Box (318, 430, 232, 92));
    EXPECT_EQ (panel->wheel.getBounds(), Box (10, 53, 345, 345));
    EXPECT_EQ (panel->sampleButton.getBounds(), Box (363, 26, 187, 26));
    EXPECT_EQ (panel->liveToggle.getBounds(), Box (363, 57, 52, 22));
    EXPECT_EQ (panel->influenceLabel.getBounds(), Box (417, 57, 44, 22));
    EXPECT_EQ (panel->influenceSlider.getBounds(), Box (461, 57, 89, 22));
    EXPECT_EQ (panel->dateFlip.getBounds(), Box (363, 86, 187, 40));
    EXPECT_EQ (panel->dateEditor.getBounds(), Box (363, 94, 140, 23));
    EXPECT_EQ (panel->dateGoButton.getBounds(), Box (506, 94, 44, 23));
    EXPECT_EQ (panel->locationPlate.getBounds(), Box (363, 131, 187, 44));
    EXPECT_EQ (panel->presetBox.getBounds(), Box (363, 182, 140, 23));
    EXPECT_EQ (panel->savePresetButton.getBounds(), Box (363, 209, 187, 22));
    EXPECT_EQ (panel->feedButtons[0]->getBounds(), Box (364, 252, 60, 19));    // slots of 187 / 3
    EXPECT_EQ (panel->feedButtons[4]->getBounds(), Box (457, 274, 91, 19));    // slots of 187 / 2
    EXPECT_EQ (panel->lockButtons[4]->getBounds(), Box (512, 312, 35, 19));    // slots of 187 / 5
    EXPECT_EQ (panel->lockAllButton.getBounds(), Box (519, 334, 29, 19));      // the sixth slot of 31

    // Under the standalone app the location switch sits below the place plate and moves the
    // rest down by 26.
    build (true);
    EXPECT_EQ (panel->useDeviceLocationToggle.getBounds(), Box (363, 179, 187, 22));
    EXPECT_EQ (panel->presetBox.getBounds(), Box (363, 208, 140, 23));
}

TEST_F (SkyPanelDrawing, OrreryLayoutInTheEditorsAreas)
{
    panel->setBounds (0, 40, 1300, 846);
    panel->orreryLayout = true;
    panel->orreryWheelArea = { 480, 256, 340, 340 };
    panel->orreryControlsArea = { 1046, 30, 240, 806 };
    panel->resized();

    EXPECT_EQ (panel->wheel.getBounds(), Box (480, 256, 340, 340));
    EXPECT_EQ (panel->sampleButton.getBounds(), Box (1046, 30, 240, 26));
    EXPECT_EQ (panel->liveToggle.getBounds(), Box (1046, 61, 52, 22));
    EXPECT_EQ (panel->influenceLabel.getBounds(), Box (1100, 61, 52, 22));
    EXPECT_EQ (panel->influenceSlider.getBounds(), Box (1152, 61, 134, 22));
    EXPECT_EQ (panel->dateFlip.getBounds(), Box (1046, 89, 240, 44));
    EXPECT_EQ (panel->dateGoButton.getBounds(), Box (1242, 99, 44, 23));
    EXPECT_EQ (panel->dateEditor.getBounds(), Box (1046, 99, 192, 23));
    EXPECT_EQ (panel->placeEditor.getBounds(), Box (1046, 150, 192, 23));
    EXPECT_EQ (panel->feedButtons[4]->getBounds(), Box (1239, 262, 46, 19));   // one row, slots of 48
    EXPECT_EQ (panel->lockButtons[5]->getBounds(), Box (1247, 300, 38, 19));   // slots of 40
    EXPECT_EQ (panel->lockAllButton.getBounds(), Box (1239, 322, 46, 19));     // fifth slot of 48
    EXPECT_EQ (panel->statusLabel.getBounds(), Box (1046, 821, 240, 15));
    EXPECT_EQ (panel->readoutLabel.getBounds(), Box (1046, 353, 240, 110));
    EXPECT_EQ (panel->chartLabel.getBounds(), Box (1046, 467, 240, 354));

    // Over the editor's backdrop: no paper, frame or title; one rule above the read-outs.
    const auto image = ImageProbe::render (*panel);
    EXPECT_EQ (ImageProbe::coverage (image, { 20, 20, 400, 200 }), 0.0f);
    EXPECT_GT (ImageProbe::countNear (image, { 1046, 346, 240, 2 }, Lf::palette().ink, 90, 0.2f), 100);
    saveScreenshot (image, "sky-panel-orrery-day.png");

    // Back to its own layout.
    panel->orreryLayout = false;
    panel->setBounds (0, 0, 560, 547);
    EXPECT_EQ (panel->wheel.getBounds(), Box (10, 53, 345, 345));
}

TEST_F (SkyPanelDrawing, PaintedByDayAndByNight)
{
    showKnownSky();

    for (bool night : { false, true })
    {
        Lf::setNight (night);
        lookAndFeel.applyInks();
        panel->sendLookAndFeelChange();
        const auto& ink = Lf::palette();

        const auto image = ImageProbe::render (*panel);
        saveScreenshot (image, night ? "sky-panel-night.png" : "sky-panel-day.png");

        // Paper between the wheel and the controls; the title breaks the frame; the rule runs
        // 98 px above the status line.
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (359, 200), ink.paper, 2)) << night;
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (20, 8), ink.paper, 2)) << night;
        EXPECT_LT (ImageProbe::closestTo (image, { 300, 7, 1, 3 }, ink.ink), 60) << night;
        EXPECT_FALSE (ImageProbe::near (image.getPixelAt (100, 423), ink.paper, 20)
                      && ImageProbe::near (image.getPixelAt (100, 424), ink.paper, 20)) << night;

        // The date plate shows its cards, the place plate its face.
        EXPECT_GT (ImageProbe::countNear (image, panel->dateFlip.getBounds(), ink.card, 3), 1500) << night;
        EXPECT_GT (ImageProbe::countNear (image, panel->locationPlate.getBounds(), ink.card, 3), 3000) << night;

        // Read-outs in ink, the status line in accent.
        EXPECT_GT (ImageProbe::countNear (image, panel->readoutLabel.getBounds(), ink.ink, 60), 200) << night;
        EXPECT_GT (ImageProbe::countNear (image, panel->statusLabel.getBounds(), ink.accent, 60), 20) << night;
    }
}

TEST_F (SkyPanelDrawing, ThemeSwitchRecoloursTextsAndEditors)
{
    auto& editor = part<juce::TextEditor> ("place-editor");
    editor.setText ("typed before the switch", juce::dontSendNotification);

    Lf::setNight (true);
    panel->sendLookAndFeelChange();
    const auto& night = Lf::night();
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), night.ink);
    EXPECT_EQ (panel->readoutLabel.findColour (juce::Label::textColourId), night.ink);
    EXPECT_EQ (panel->chartLabel.findColour (juce::Label::textColourId), night.ink);
    EXPECT_EQ (panel->statusLabel.findColour (juce::Label::textColourId), night.accent);
    EXPECT_EQ (panel->locksLabel.findColour (juce::Label::textColourId), night.accent);

    // Text already typed is recoloured too: it paints in night ink.
    editor.setBounds (0, 0, 300, 23);
    editor.setVisible (true);
    const auto image = ImageProbe::render (editor);
    EXPECT_LT (ImageProbe::closestTo (image, image.getBounds(), night.ink), 40);
}

TEST_F (SkyPanelDrawing, TourTargets)
{
    const auto feeds = panel->tourTargetBounds ("feeds");
    EXPECT_TRUE (feeds.contains (panel->feedsLabel.getBounds()));
    for (auto& button : panel->feedButtons)
        EXPECT_TRUE (feeds.contains (button->getBounds()));

    const auto locks = panel->tourTargetBounds ("locks");
    EXPECT_TRUE (locks.contains (panel->locksLabel.getBounds()));
    EXPECT_TRUE (locks.contains (panel->lockAllButton.getBounds()));
    EXPECT_TRUE (locks.contains (panel->lockButtons[0]->getBounds()));

    EXPECT_EQ (panel->tourTargetBounds ("influence"),
               panel->influenceLabel.getBounds().getUnion (panel->influenceSlider.getBounds()));
    EXPECT_EQ (panel->tourTargetBounds ("wheel"), panel->wheel.getBounds());
    EXPECT_EQ (panel->tourTargetBounds ("readout"), panel->readoutLabel.getBounds());
    EXPECT_TRUE (panel->tourTargetBounds ("nowhere").isEmpty());
}
