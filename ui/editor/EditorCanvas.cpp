// The canvas: scaled into the window, laid out as the grid or the orrery view, one page shown at
// a time, and the plate painted under everything. All bounds are logical canvas pixels
// (x, y, width, height) of the 1300 x 960 canvas.

#include "ui/editor/PluginEditor.h"
#include "ui/theme/ImageCopy.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

const juce::Point<float> ringCentre { 650.0f, 466.0f };
constexpr float innerRadius = 252.0f, outerRadius = 346.0f, horizonRadius = 410.0f;

// The sum of the ring shares of a section's items.
float arcWeightOf (const SectionComponent& section)
{
    float sum = 0.0f;
    for (const auto& item : section.getItems())
        sum += item.arcWeight;
    return sum;
}

// Puts sections on one ring, clockwise from startUnits (in units of the ring's share), with
// gapUnits between them; `slack` is the share of the circle that the gaps and the opening take.
template <size_t N>
void layOutRing (const std::array<SectionComponent*, N>& sections, float radius, bool inner, float firstStartDeg,
                 float startUnits, float gapUnits, float slack)
{
    float total = slack;
    for (auto* section : sections)
        total += arcWeightOf (*section);
    const float u = 360.0f / total;

    float start = firstStartDeg + startUnits * u;
    for (auto* section : sections)
    {
        const float span = arcWeightOf (*section) * u;
        section->setBounds (0, 0, MorvanelEditor::canvasWidth, MorvanelEditor::canvasHeight);
        section->setRadial (true, ringCentre, radius, start, span, inner);
        start += span + gapUnits * u;
    }
}
} // namespace

std::array<SectionComponent*, 3> MorvanelEditor::innerRing() noexcept
{
    return { &osc1Section, &osc2Section, &unisonSection };
}

std::array<SectionComponent*, 4> MorvanelEditor::outerRing() noexcept
{
    return { &filterSection, &ampEnvSection, &filterEnvSection, &driftVoiceSection };
}

//==============================================================================================
void MorvanelEditor::resized()
{
    // Uniform scale, centred: a window of another aspect, or one larger than the limits, shows
    // the shadow around the canvas.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = std::min ({ w / (float) canvasWidth, h / (float) canvasHeight, (float) maxWidth / (float) canvasWidth });
    backdrop.setTransform (juce::AffineTransform::scale (s).translated ((w - (float) canvasWidth * s) / 2.0f,
                                                                        (h - (float) canvasHeight * s) / 2.0f));
}

void MorvanelEditor::paint (juce::Graphics& g)
{
    g.fillAll (Lf::palette().shadow);
}

//==============================================================================================
void MorvanelEditor::layoutContent()
{
    // The top bar, in both views.
    updateButton.setBounds (236, 13, 84, 22);
    synthButton.setBounds (328, 13, 64, 22);
    drumsButton.setBounds (394, 13, 64, 22);
    levelMeter.setBounds (468, 14, 74, 20);
    playButton.setBounds (550, 13, 50, 22);
    initButton.setBounds (606, 13, 40, 22);
    themeButton.setBounds (652, 13, 50, 22);
    netButton.setBounds (784, 13, 46, 22);
    prevPresetButton.setBounds (840, 13, 24, 22);
    presetBox.setBounds (867, 12, 196, 24);
    nextPresetButton.setBounds (1066, 13, 24, 22);
    savePatchButton.setBounds (1102, 13, 92, 22);
    loadPatchButton.setBounds (1200, 13, 92, 22);

    // The orrery is in force only on page 0; elsewhere the button reads off though the choice stays.
    const bool orrery = orreryMode && currentPage == 0;
    orreryButton.setToggleState (orrery, juce::dontSendNotification);
    backdrop.orreryRings = orrery;
    backdrop.orreryCentre = ringCentre;
    backdrop.repaint();

    const auto setKeyboardBounds = [this] (juce::Rectangle<int> bounds)
    {
        keyboard.setBounds (bounds);
        const float keyWidth = (float) keyboard.getWidth() / 49.0f;
        if (keyboard.getKeyWidth() != keyWidth)
            keyboard.setKeyWidth (keyWidth);
    };

    if (! orrery)
    {
        for (auto* section : innerRing())
            if (section->isRadial())
                section->setRadial (false, {}, 0.0f, 0.0f, 0.0f, false);
        for (auto* section : outerRing())
            if (section->isRadial())
                section->setRadial (false, {}, 0.0f, 0.0f, 0.0f, false);

        astroPanel.orreryLayout = false;
        astroPanel.orreryWheelArea = {};
        astroPanel.orreryControlsArea = {};
        astroPanel.setInterceptsMouseClicks (true, true);
        astroPanel.setOpaque (true);   // paper over its whole area: the plate beneath the wheel's repaints is not painted
        astroPanel.setBounds (732, 40, 560, 547);
        astroPanel.resized();
        astroPanel.repaint();

        mapStrip.setBounds (732, 593, 560, 359);

        if (tour != nullptr)
        {
            tour->setBounds (0, 0, canvasWidth, canvasHeight);
            tour->toFront (false);
        }

        setKeyboardBounds ({ 8, 892, 718, 60 });
        drumPads.setBounds (8, 892, 718, 60);
        showPlayingSurface();

        tourButton.setBounds (578, 43, 64, 22);
        orreryButton.setBounds (648, 43, 78, 22);
        pageTabs[0].setBounds (8, 40, 66, 28);
        orbitButton.setBounds (78, 40, 66, 28);
        for (int i = 1; i < (int) pageTabs.size(); ++i)
            pageTabs[(size_t) i].setBounds (148 + 70 * (i - 1), 40, 66, 28);

        soundBox.setBounds (8, 74, 280, 26);
        osc1Section.setBounds (8, 104, 359, 260);
        osc2Section.setBounds (367, 104, 359, 260);
        filterSection.setBounds (8, 364, 272, 260);
        ampEnvSection.setBounds (280, 364, 245, 260);
        unisonSection.setBounds (525, 364, 201, 260);
        filterEnvSection.setBounds (8, 624, 229, 262);
        constellationSection.setBounds (606, 624, 120, 262);
        driftVoiceSection.setBounds (243, 624, 357, 262);

        kitBox.setBounds (8, 74, 280, 26);
        drumsSection.setBounds (8, 104, 718, 190);
        drumPanel.setBounds (8, 300, 718, 586);

        seqPanel.setBounds (8, 74, 718, 812);
        loopPanel.setBounds (8, 74, 718, 812);
        matrixPanel.setBounds (8, 74, 718, 812);

        orbitSection.setBounds (8, 758, 718, 128);
        orbitPanel.setBounds (8, 78, 718, 670);
        netPanel.setBounds (370, 300, 560, 360);

        pulseSection.setBounds (8, 74, 236, 454);
        worldMixSection.setBounds (250, 74, 476, 454);
        rainPanel.setBounds (8, 534, 718, 352);

        delaySection.setBounds (8, 74, 718, 403);
        reverbMasterSection.setBounds (8, 483, 718, 403);
    }
    else
    {
        setKeyboardBounds ({ 8, 886, 1284, 66 });

        // The oscillators and unison inside, the filter, envelopes and drift outside; the inner
        // ring opens 38 degrees clockwise of 12 o'clock.
        layOutRing (innerRing(), innerRadius, true, -90.0f + 38.0f, 0.55f, 0.9f, 2.7f);
        layOutRing (outerRing(), outerRadius, false, -90.0f, 0.55f, 0.9f, 3.6f);

        for (int i = 0; i < (int) pageTabs.size(); ++i)
            pageTabs[(size_t) i].setBounds (14, 66 + 26 * i, 110, 24);

        soundBox.setBounds (14, 260, 240, 26);
        orreryButton.setBounds (14, 296, 90, 24);
        tourButton.setBounds (112, 296, 70, 24);
        constellationSection.setBounds (62, 336, 150, 352);
        mapStrip.setBounds (14, 700, 246, 150);

        // The sky page covers the plate but lets clicks through to the rings under it.
        astroPanel.setBounds (0, 40, 1300, 846);
        astroPanel.orreryLayout = true;
        astroPanel.orreryWheelArea = { 480, 256, 340, 340 };
        astroPanel.orreryControlsArea = { 1046, 30, 240, 806 };
        astroPanel.setInterceptsMouseClicks (false, true);
        astroPanel.setOpaque (false);
        astroPanel.resized();
        astroPanel.repaint();
        astroPanel.toFront (false);
        mapStrip.toFront (false);

        netPanel.setBounds (370, 300, 560, 360);
    }

    updateOctaveIndicator();
}

void MorvanelEditor::setPage (int page)
{
    currentPage = page;
    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setToggleState (page == i, juce::dontSendNotification);
    orbitButton.setToggleState (page == 9, juce::dontSendNotification);

    const auto show = [page] (int onPage, std::initializer_list<juce::Component*> members)
    {
        for (auto* member : members)
            member->setVisible (page == onPage);
    };
    show (0, { &osc1Section, &osc2Section, &filterSection, &ampEnvSection, &unisonSection, &filterEnvSection,
               &driftVoiceSection, &constellationSection, &soundBox });
    show (1, { &drumsSection, &drumPanel, &kitBox });
    show (2, { &seqPanel });
    show (3, { &matrixPanel });
    show (4, { &pulseSection, &worldMixSection, &rainPanel });
    show (5, { &delaySection, &reverbMasterSection });
    show (6, { &loopPanel });
    show (9, { &orbitSection, &orbitPanel });

    // Leaving page 0 leaves the orrery; coming back brings it back.
    if (orreryMode)
        layoutContent();
}

void MorvanelEditor::setOrreryView (bool on)
{
    orreryMode = on;
    orreryButton.setToggleState (on, juce::dontSendNotification);
    processorRef.apvts.state.setProperty ("orreryView", on, nullptr);

    if (on && currentPage != 0)
    {
        setPage (0);
    }
    else
    {
        layoutContent();
        backdrop.repaint();
    }
}

//==============================================================================================
const juce::Image& MorvanelEditor::Backdrop::groundImage()
{
    const auto paper = Lf::palette().paper;
    const int w = getWidth(), h = getHeight();
    if (ground.isValid() && paper == groundPaper && ground.getBounds() == getLocalBounds())
        return ground;

    ground = juce::Image (juce::Image::RGB, std::max (w, 1), std::max (h, 1), false);
    groundPaper = paper;
    juce::Graphics g (ground);
    g.fillAll (paper);
    Lf::drawPaperGrain (g, { 0, 0, w, h }, 3);

    // A warm vignette by day, from nothing at the centre to the edge colour at the corners; at
    // night its edge colour is transparent, so it shows nothing.
    if (! Lf::isNight())
    {
        const juce::Colour edge (juce::uint8 (59), juce::uint8 (42), juce::uint8 (20), juce::uint8 (36));
        g.setGradientFill (juce::ColourGradient (edge.withAlpha ((juce::uint8) 0), 0.5f * (float) w, 0.48f * (float) h,
                                                 edge, 0.0f, 0.0f, true));
        g.fillAll();
    }
    return ground;
}

const juce::Path& MorvanelEditor::Backdrop::dashedRings()
{
    if (rings.isEmpty() || ringsCentre != orreryCentre)
    {
        const float dashes[] { 3.0f, 3.0f };
        rings.clear();
        for (const float r : { innerRadius, outerRadius })
        {
            juce::Path circle;
            circle.addEllipse (orreryCentre.x - r, orreryCentre.y - r, 2.0f * r, 2.0f * r);
            juce::Path dashed;
            juce::PathStrokeType (0.6f).createDashedStroke (dashed, circle, dashes, 2);
            rings.addPath (dashed);
        }
        ringsCentre = orreryCentre;
    }
    return rings;
}

void MorvanelEditor::Backdrop::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const int w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h;
    const auto clip = g.getClipBounds().toFloat();

    ImageCopy::draw (g, groundImage(), {});

    Lf::drawDoubleRuleFrame (g, { 6.0f, 6.0f, std::max (fw - 12.0f, 0.0f), std::max (fh - 12.0f, 0.0f) }, 0.0f);

    // A circle (with its stroke) is drawn only where the clip crosses it.
    const auto crosses = [&g, this] (float r) { return Lf::clipReachesRing (g, orreryCentre, r, 2.0f); };

    if (orreryRings)
    {
        if (crosses (innerRadius) || crosses (outerRadius))
        {
            g.setColour (ink.ink);
            g.fillPath (dashedRings());
        }
        if (crosses (horizonRadius))
        {
            g.setColour (ink.rule);
            g.drawEllipse (orreryCentre.x - horizonRadius, orreryCentre.y - horizonRadius, 2.0f * horizonRadius,
                           2.0f * horizonRadius, 0.5f);
        }
    }

    // The title bar, above y = 47, is set only when the clip reaches it.
    if (clip.getY() >= 47.0f)
        return;

    // The title bar: the emblem, the name and, unless the update notice took its place, the motto.
    const int barH = std::max (0, std::min (h, 40) - 8);
    const float yMid = (float) (barH / 2 + 8);

    g.setColour (ink.ink);
    g.drawEllipse (16.0f, yMid - 13.0f, 26.0f, 26.0f, 0.6f);

    juce::Path sun;
    for (int k = 0; k <= 96; ++k)
    {
        const float t = juce::MathConstants<float>::twoPi * (float) k / 96.0f;
        const float r = 10.5f * (1.0f + 0.14f * std::sin (10.0f * t));
        const juce::Point<float> point (29.0f + r * std::cos (t), yMid + r * std::sin (t));
        if (k == 0)
            sun.startNewSubPath (point);
        else
            sun.lineTo (point);
    }
    sun.closeSubPath();
    g.setColour (ink.accent);
    g.strokePath (sun, juce::PathStrokeType (1.0f));

    const juce::Rectangle<float> disc (23.5f, yMid - 5.5f, 11.0f, 11.0f);
    g.setColour (ink.gold);
    g.fillEllipse (disc);
    g.setColour (ink.ink);
    g.drawEllipse (disc, 0.8f);

    g.setColour (ink.ink);
    g.setFont (Lf::display (25.0f).withExtraKerningFactor (0.2f));
    g.drawText ("VELQUORIN", 52, 8, std::max (w - 52, 0), barH, juce::Justification::centredLeft, true);

    if (! subtitleHidden)
    {
        g.setColour (ink.inkSoft);
        g.setFont (Lf::displayItalic (13.0f));
        g.drawText ("attuned to the sky", 246, 8, std::max (w - 246, 0), barH, juce::Justification::centredLeft, true);
    }

    g.setColour (ink.ink);
    g.drawLine (14.0f, 42.5f, fw - 14.0f, 42.5f, 0.9f);
    g.setColour (ink.rule);
    g.drawLine (14.0f, 45.5f, fw - 14.0f, 45.5f, 0.5f);
}
