// How the sequencer page draws the store, by day and by night: hits as bars (hatched when soft),
// probability badges, ratchet notches, SYNTH pitches and ties, the playhead and the lane names.
// The renders are kept as PNG files for a person to look at.

#include "tests/ui/pages/SeqPanelRig.h"

#include "tests/ui/ImageProbe.h"

namespace
{
using Lf = MorvanelLookAndFeel;
constexpr int kick = 0, snare = 2, closedHat = 4, openHat = 6, synth = 7;

juce::File artifactFolder()
{
    const auto set = juce::SystemStats::getEnvironmentVariable ("VELQUORIN_E2E_ARTIFACTS", {});
    auto folder = set.isNotEmpty() ? juce::File (set)
                                   : juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-artifacts");
    folder.createDirectory();
    return folder;
}

void keep (const juce::Image& image, const juce::String& name)
{
    const auto file = artifactFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}
} // namespace

class SeqLook : public SeqPanelRig
{
protected:
    // A pattern that shows every kind of mark.
    void fillShowcase()
    {
        for (int step : { 0, 4, 8, 12 })
            p().seqLevel[0][kick][step] = 0.9f;
        p().seqLevel[0][kick][10] = 0.3f;    // soft: hatched
        p().seqLevel[0][snare][4] = 0.8f;
        p().seqLevel[0][snare][12] = 0.8f;
        p().seqProb[0][snare][12] = 75;
        for (int step = 0; step < 16; step += 2)
            p().seqLevel[0][closedHat][step] = step % 4 == 0 ? 0.7f : 0.4f;
        p().seqRatchet[0][closedHat][14] = 3;
        p().seqLevel[0][openHat][6] = 0.6f;
        const std::pair<int, float> notes[] = { { 0, 0.0f }, { 3, 7.0f }, { 6, 12.0f }, { 7, 10.0f }, { 11, 24.0f } };
        for (auto [step, note] : notes)
        {
            p().seqLevel[0][synth][step] = 0.8f;
            p().seqNote[0][step] = note;
        }
        p().seqTie[0][6] = 1;
        p().seqMuteMask = 1 << openHat;
        p().seqSlot = 0;
        p().seqPlaySlot = 0;
        p().seqPlayStep = 5;
        p().seqChainLength = 3;
        p().seqChain[1] = 1;
        p().seqChainOn = 1;
        page().syncControls();
    }

    juce::Rectangle<int> cell (int lane, int step)
    {
        return page().gridGeometry().cellBox (SeqGridGeometry::rowOfLane (lane), step).toNearestInt();
    }
};

TEST_F (SeqLook, ThePageDrawsTheStoreByDayAndByNight)
{
    fillShowcase();
    for (bool night : { false, true })
    {
        Lf::setNight (night);
        lookAndFeel.applyInks();
        root.sendLookAndFeelChange();
        const auto& ink = Lf::palette();
        const auto image = ImageProbe::render (page());
        keep (image, night ? "seq-page-night.png" : "seq-page-day.png");
        const auto name = night ? "night" : "day";

        // Paper everywhere an empty cell is; a firm hit is a solid ink bar in its cell's lower part.
        const auto empty = cell (snare, 1).reduced (2);
        EXPECT_EQ (ImageProbe::countAway (image, empty, ink.paper, 6), 0) << name;
        const auto firm = cell (kick, 0);
        const auto lower = firm.withTop (firm.getBottom() - firm.getHeight() / 2).reduced (2);
        EXPECT_GT (ImageProbe::countNear (image, lower, ink.ink, 12), lower.getWidth() * lower.getHeight() * 9 / 10) << name;

        // A soft hit is hatched: ink lines with paper between them.
        const auto soft = cell (kick, 10);
        const auto hatch = soft.withTop (soft.getBottom() - soft.getHeight() / 3).reduced (3);
        const int hatchArea = hatch.getWidth() * hatch.getHeight();
        const int inked = ImageProbe::countAway (image, hatch, ink.paper, 30);
        EXPECT_GT (inked, hatchArea / 6) << name;
        EXPECT_LT (inked, hatchArea * 5 / 6) << name;

        // The 75 % snare carries an accent badge in its top-left corner; the 100 % one does not.
        const auto badgeAt = [this] (int step) {
            return juce::Rectangle<int> (cell (snare, step).getX() + 2, cell (snare, step).getY() + 1, 14, 9);
        };
        EXPECT_GT (ImageProbe::countAway (image, badgeAt (12), ink.paper, 30), 5) << name;
        EXPECT_LT (ImageProbe::closestTo (image, badgeAt (12), ink.accent), ImageProbe::closestTo (image, badgeAt (12), ink.ink))
            << name;
        EXPECT_EQ (ImageProbe::countAway (image, badgeAt (4), ink.paper, 6), 0) << name;

        // The playhead outlines step 5 in accent on every row, over empty cells too.
        const auto head = cell (snare, 5);
        EXPECT_GT (ImageProbe::countNear (image, head.withHeight (2), ink.accent, 30), head.getWidth() / 2) << name;

        // A muted lane's name is in rule, the others in ink (the frame's rules left of them aside).
        const auto geometry = page().gridGeometry();
        const auto nameBox = [&] (int lane) {
            return juce::Rectangle<int> (10, (int) (SeqGridGeometry::top + (float) SeqGridGeometry::rowOfLane (lane) * geometry.laneHeight),
                                         40, (int) geometry.laneHeight);
        };
        EXPECT_LT (ImageProbe::closestTo (image, nameBox (kick), ink.ink), 30) << name;
        EXPECT_LT (ImageProbe::closestTo (image, nameBox (openHat), ink.rule), 30) << name;
        EXPECT_GT (ImageProbe::closestTo (image, nameBox (openHat), ink.ink), ImageProbe::closestTo (image, nameBox (kick), ink.ink) + 20)
            << name;

        // SYNTH cells are cards outlined in teal.
        const auto synthCell = cell (synth, 3);
        EXPECT_LT (ImageProbe::closestTo (image, synthCell.withHeight (3).translated (0, -1), ink.teal), 30) << name;
        EXPECT_LT (ImageProbe::closestTo (image, synthCell.reduced (6, 4).withHeight (8), ink.card), 4) << name;
    }
}

TEST_F (SeqLook, NarrowColumnsDropTheNoteNamesAndHeavyLinesMarkTheBeats)
{
    p().seqLength[0] = 32;
    p().seqLevel[0][synth][0] = 0.8f;
    p().seqNote[0][0] = 12.0f;
    page().syncControls();
    const auto geometry = page().gridGeometry();
    ASSERT_LE (geometry.stepWidth - 3.0f, 26.0f);
    const auto image = ImageProbe::render (page());
    keep (image, "seq-page-32-steps.png");

    // Only the pitch mark and the outline: no text in the middle band of the cell.
    const auto synthCell = cell (synth, 0);
    const auto& ink = Lf::palette();
    const auto middle = synthCell.withSizeKeepingCentre (synthCell.getWidth() - 6, 10);
    EXPECT_EQ (ImageProbe::countNear (image, middle, ink.ink, 40), 0);

    // Heavy lines after steps 4, 8, ..., 28 stand out darker than the fine ones between them.
    const int y = (int) (SeqGridGeometry::top + 4.5f * geometry.laneHeight);
    const auto darkness = [&] (int step) {
        const int x = (int) std::floor (SeqGridGeometry::left + (float) step * geometry.stepWidth);
        return ImageProbe::closestTo (image, { x - 1, y, 3, 1 }, ink.ink);
    };
    for (int i = 4; i < 32; i += 4)
        EXPECT_LT (darkness (i), darkness (i - 1) - 20) << "step " << i;
}
