// The orbit page's data and controls: the parameter snapshot, the sky it follows, the rebuild of
// gains and curves, the level gestures, the poll and SOUND THE ORBIT. The drawing is in
// OrbitPanelPaint.cpp.

#include "ui/pages/OrbitPanel.h"

#include "params/ParamIDs.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"
#include "ui/pages/PageParts.h"
#include "ui/theme/OnScreen.h"
#include "ui/theme/ShownNumber.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Compared with the wave parameter's raw value cut to an int, and written back through
// convertTo0to1().
constexpr int orbitWave = 5;          // the "Orbit" choice of an oscillator's wave
constexpr int brightestTonic = 9;     // orbit_tonic: the brightest body carries the note
// A mask value to be ANDed with skyFeedMask, not a bit number to shift by.
constexpr int skyFeedBit = 2;         // the SKY group of the feed mask
constexpr int curvePoints = 720;      // segments of a body's curve

// Compares bit patterns, so a NaN equals itself and cannot make every poll look like a change,
// while 0.0 and -0.0 count as different.
bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// The 17 values compared one by one (comparing the record's bytes would read fold's padding).
bool sameParams (const Orbit::Params& a, const Orbit::Params& b)
{
    if (a.tonic != b.tonic || a.fold != b.fold)
        return false;
    const float x[] { a.frame, a.law, a.soften, a.ecc, a.sky, a.width };
    const float y[] { b.frame, b.law, b.soften, b.ecc, b.sky, b.width };
    for (size_t i = 0; i < std::size (x); ++i)
        if (! sameBits (x[i], y[i]))
            return false;
    for (int j = 0; j < Orbit::numBodies; ++j)
        if (! sameBits (a.level[j], b.level[j]))
            return false;
    return true;
}

double cyclesPerYear (int body)
{
    return (double) Orbit::body[body].cyclesPerYear;
}
} // namespace

OrbitPanel::OrbitPanel (MorvanelProcessor& processorToUse) : processor (processorToUse)
{
    setComponentID ("orbit-panel");
    engageButton.setComponentID ("orbit-engage");
    engageButton.onClick = [this] { soundTheOrbit(); };
    addAndMakeVisible (engageButton);
    startTimer (pollIntervalMs);
}

OrbitPanel::~OrbitPanel()
{
    // Ends the poll before the members it works on are destroyed.
    stopTimer();
}

//==============================================================================================
float OrbitPanel::rawValue (const juce::String& id) const
{
    // The raw value is in the parameter's own units, not 0 to 1. An ID the tree does not know
    // reads as 0.
    const auto* value = processor.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

Orbit::Params OrbitPanel::readParams() const
{
    Orbit::Params p;
    p.tonic = (std::int32_t) rawValue ("orbit_tonic");
    p.frame = rawValue ("orbit_frame");
    p.law = rawValue ("orbit_law");
    p.soften = rawValue ("orbit_soften");
    p.ecc = rawValue ("orbit_ecc");
    p.fold = rawValue ("orbit_fold") > 0.5f;
    // With the sky feed switched off the amount is 0, which makes every skyGain in rebuild()
    // exactly 1, so the levels stand as set.
    p.sky = (processor.skyFeedMask.load() & skyFeedBit) != 0 ? rawValue ("orbit_sky") : 0.0f;
    p.width = rawValue ("orbit_width");
    for (int j = 0; j < numBodies; ++j)
        p.level[j] = rawValue (ParamIDs::orbitLevelID (j));
    return p;
}

// One oscillator on the orbit wave is enough; a missing wave parameter is passed over.
bool OrbitPanel::isSounding() const
{
    for (int osc = 0; osc < 2; ++osc)
        if (const auto* wave = processor.apvts.getRawParameterValue (ParamIDs::oscID (osc, "wave")))
            if ((int) wave->load() == orbitWave)
                return true;
    return false;
}

void OrbitPanel::soundTheOrbit()
{
    auto& tree = processor.apvts;
    // Parameters are set in normalised form, so the choice index has to go through
    // convertTo0to1().
    if (auto* wave1 = tree.getParameter (ParamIDs::oscID (0, "wave")))
        PageParts::setInGesture (wave1, wave1->convertTo0to1 ((float) orbitWave));

    // Oscillator 2 would play over the orbit; it keeps its level when it plays the orbit too.
    auto* wave2 = tree.getRawParameterValue (ParamIDs::oscID (1, "wave"));
    auto* level2 = tree.getParameter (ParamIDs::oscID (1, "level"));
    // Level 2 is written only when it is above 0 and oscillator 2 plays something else, so
    // pressing the button again does not touch it.
    if (level2 != nullptr && (wave2 == nullptr || (int) wave2->load() != orbitWave)
        && level2->convertFrom0to1 (level2->getValue()) > 0.0f)
        PageParts::setInGesture (level2, level2->convertTo0to1 (0.0f));

    if (auto* voices = tree.getParameter ("uni_voices"))
        PageParts::setInGesture (voices, voices->convertTo0to1 (1.0f));
}

//==============================================================================================
bool OrbitPanel::readSky()
{
    OrbitSky::Detail newDetail;
    const Orbit::Sky newSky = SkyToSound::orbitData (processor.astroEngine.getDisplayState(), &newDetail);
    // Reports whether anything differs from the last read, and stores the new values either way.
    // advance() needs the answer only for its second look.
    const bool differs = std::memcmp (&newSky, &sky, sizeof (sky)) != 0
                         || std::memcmp (&newDetail, &detail, sizeof (detail)) != 0;
    sky = newSky;
    detail = newDetail;
    return differs;
}

void OrbitPanel::advance()
{
    const Orbit::Params p = readParams();
    // The snapshot is compared with params, which is replaced only when something changed, so a
    // slow drift still adds up to a difference.
    bool changed = ! sameParams (p, params);

    // A new set of sky values: the display state is stored right after the values are
    // published, so a poll that falls in between reads the old state and looks again next time.
    const int version = processor.astroEngine.feedVersion.load();
    // A new version always counts as a change and sets confirmSky. The next poll then reads the
    // sky once more, and rebuilds only if that read brings something different.
    if (version != seenFeedVersion || ! skyReady)
    {
        seenFeedVersion = version;
        skyReady = true;
        readSky();
        confirmSky = true;
        orbitTime = 0.0;
        changed = true;
    }
    else if (confirmSky)
    {
        confirmSky = false;
        if (readSky())
        {
            orbitTime = 0.0;
            changed = true;
        }
    }

    const bool sounding = isSounding();
    engageButton.setVisible (! sounding);
    if (sounding != lastSounding)
    {
        lastSounding = sounding;
        changed = true;
    }
    // Only marks the work as due: however many changes arrive before rebuild() runs, it runs once
    // for them.
    if (changed)
    {
        params = p;
        needsRebuild = true;
    }

    // The output level: -54 dBFS and below shows 0, -6 dBFS and above 1; it rises fast and
    // falls slowly.
    float level = 0.0f;
    if (sounding)
    {
        // The small offset keeps the logarithm finite: silence gives -120 dB, which is limited to
        // -100 and ends up as 0. A peak of 0.1 is -20 dB, so the level is (-20 + 54) / 48 = 0.71.
        const float x = std::max (processor.outputPeak[0].load(), processor.outputPeak[1].load()) + 1.0e-6f;
        const float d = x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) + 54.0f : -46.0f;
        level = ShownNumber::clamp (d / 48.0f, 0.0f, 1.0f);
    }
    // Each poll closes half the gap on the way up (0, 0.5, 0.75 towards 1) and 8 % of it on the
    // way down (1, 0.92, 0.85 towards 0).
    meter += (level - meter) * (level > meter ? 0.5f : 0.08f);

    // At full level the dots advance a quarter of a year per second.
    if (meter > 0.01f)
    {
        // The step is per poll, not per elapsed time: a quarter of a year per second takes 20
        // polls a second (20 x 0.0125). A change of pollIntervalMs changes the dots' speed.
        orbitTime += (double) meter * 0.0125;
        if (OnScreen::canBeSeen (*this))
            repaint();
    }
    else if (changed && OnScreen::canBeSeen (*this))
    {
        repaint();
    }
}

//==============================================================================================
double OrbitPanel::apparentRate (int body) const
{
    // The body's yearly rate as seen from the rotating frame, turned into an audible one by its
    // clock. A body that turns with the frame gives 0, and the sign of the direction is dropped.
    return std::abs (cyclesPerYear (body) - (double) params.frame) * (double) clocks.rate[body];
}

double OrbitPanel::referenceRate() const
{
    // A tonic that stands still has no line to measure against (its rate would be 0): then the
    // note is the pitch the clocks were set for.
    const int t = std::clamp (tonicBody, 0, numBodies - 1);
    if (std::abs (cyclesPerYear (t) - (double) params.frame) < 0.05)
        return (double) noteHz;
    // The floor keeps the result above 0 whatever the clock's rate is.
    return std::max (apparentRate (t), 1.0e-9);
}

void OrbitPanel::rebuild()
{
    needsRebuild = false;
    // Covers a rebuild that comes before the first poll, when neither the sky nor the parameters
    // have been read.
    if (! skyReady)
    {
        readSky();
        params = readParams();
        skyReady = true;
    }

    spectrum.analyse (params.law, params.soften, params.frame);
    // The clocks must be set before the gains, which use clocks.rate to decide what can be heard;
    // the tonic they settle on is kept for referenceRate().
    clocks.set (noteHz, params, Orbit::brightestBody (params, sky));
    tonicBody = clocks.tonic;

    // Loudness: each body's lines within hearing carry one unit of energy.
    for (int i = 0; i < numBodies; ++i)
    {
        double all = 0.0, audible = 0.0;
        for (int k = 0; k < Orbit::Spectrum::bins; ++k)
        {
            const double e = (double) spectrum.magnitude[i][k] * spectrum.magnitude[i][k];
            const double hz = std::abs ((double) spectrum.cyclesPerYear[i][k]) * clocks.rate[i];
            all += e;
            // Only lines between 40 Hz and 21.6 kHz count as heard.
            if (hz > 40.0 && hz < 21600.0)
                audible += e;
        }
        // Scaling by 1 / sqrt(audible) brings the heard energy to 1: an energy of 4 gives a gain
        // of 0.5. A body with no more than a ten-thousandth of its energy in hearing range gets 0,
        // which below also means no level and no curve.
        bodyGain[i] = audible > std::max (all, 1.0e-12) * 1.0e-4 && audible > 1.0e-12
                          ? (float) (1.0 / std::sqrt (audible)) : 0.0f;
        // A body out of sight keeps a quarter of its brightness, and params.sky blends between no
        // effect and the full one. With visibility 0 and brightness 1, the gain is 0.25 at sky 1
        // and 0.625 at sky 0.5.
        skyGain[i] = ((sky.visibility[i] * 0.75f + 0.25f) * sky.brightness[i] - 1.0f) * params.sky + 1.0f;
    }

    // The sky reweights the levels but keeps their summed power.
    double P = 0.0, Q = 0.0;
    for (int i = 0; i < numBodies; ++i)
        if (bodyGain[i] > 0.0f)
        {
            P += (double) params.level[i] * params.level[i] * skyGain[i] * skyGain[i];
            Q += (double) params.level[i] * params.level[i];
        }
    // Two bodies at level 1 with sky gains 1 and 0.25 give Q = 2, P = 1.0625 and J = 1.372. They
    // become 1.372 and 0.343, whose squares again add up to 2, before the limit of 1.6 is applied.
    // With all levels at 0 both floors apply and J is 1.
    const double J = std::sqrt (std::max (Q, 1.0e-9) / std::max (P, 1.0e-9));
    for (int i = 0; i < numBodies; ++i)
        shownLevel[i] = bodyGain[i] > 0.0f
                            ? ShownNumber::clamp ((float) (params.level[i] * skyGain[i] * J), 0.0f, 1.6f) : 0.0f;

    // The curves: five years of the Sun; about five synodic cycles of the others, at most 12 years.
    for (int i = 0; i < numBodies; ++i)
    {
        figurePaths[i].clear();
        figureSpan[i] = 0.0;
        if (! (bodyGain[i] > 0.0f))
            continue;

        // The distance from 1 cycle per year sets the span: a body at 4 cycles gets 5 / 3 = 1.67
        // years. The floor of 0.02 prevents a division by zero, and the 12-year cap takes over
        // once the distance is below about 0.42.
        const double span = i == 0 ? 5.0 : std::min (5.0 / std::max (std::abs (cyclesPerYear (i) - 1.0), 0.02), 12.0);
        double xs[curvePoints + 1], ys[curvePoints + 1];
        // Starts above 0 so that a curve that never leaves the centre can still be divided by it.
        double rmax = 1.0e-9;
        for (int k = 0; k <= curvePoints; ++k)
        {
            Orbit::fieldAt (i, k * span / curvePoints, params, sky, xs[k], ys[k]);
            rmax = std::max (rmax, std::sqrt (xs[k] * xs[k] + ys[k] * ys[k]));
        }

        figureSpan[i] = span;
        // The path is stored at unit radius; this is the same factor, for bringing points in the
        // field's own units onto it.
        figureScale[i] = 1.0 / rmax;
        // A path keeps three floats per point, a marker and two coordinates.
        figurePaths[i].preallocateSpace (3 * (curvePoints + 1));
        // y is negated because it grows downwards on screen.
        figurePaths[i].startNewSubPath ((float) (xs[0] / rmax), (float) (-ys[0] / rmax));
        for (int k = 1; k <= curvePoints; ++k)
            figurePaths[i].lineTo ((float) (xs[k] / rmax), (float) (-ys[k] / rmax));
    }
}

//==============================================================================================
void OrbitPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The figure is a square of side S, the rows stand beside it and the lines get the strip
    // below. At 1000 x 600, S is 408 (68 % of the height), the rows start at x = 414 and the lines
    // at y = 414.
    const int S = std::min ({ W * 62 / 100, H * 68 / 100, H });
    const int figureW = std::min (W, S);
    figureArea = { 0, 0, figureW, S };
    const int rowsX = figureW + std::min (6, W - figureW);
    rowsArea = { rowsX, 0, W - rowsX, S };
    const int g = std::min (6, H - S);
    linesArea = { 0, S + g, W, H - S - g };

    engageButton.setBounds (W - 136, S - 30, 128, 22);
    needsRebuild = true;
}

// With an area 408 px high a row is (408 - 62) / 9 = 38 px, so rows start at 30, 68, 106 and so on
// below the area's top.
int OrbitPanel::rowHeight() const { return std::max (30, (rowsArea.getHeight() - 62) / 9); }
int OrbitPanel::rowTop (int row) const { return rowsArea.getY() + 30 + row * rowHeight(); }
int OrbitPanel::barX() const { return rowsArea.getX() + 76; }
// The width is taken as at least 238, so the bar never gets shorter than 40 px. levelAt() and
// inLevelZone() repeat these numbers and must change along with them.
int OrbitPanel::barWidth() const { return std::max (238, rowsArea.getWidth()) - 198; }
int OrbitPanel::barY (int row) const { return rowTop (row) + rowHeight() / 2 - 4; }

int OrbitPanel::rowAt (juce::Point<int> position) const
{
    if (position.x < rowsArea.getX() + 10 || position.x >= rowsArea.getRight() - 10)
        return -1;
    const int offset = position.y - rowTop (0);
    // Tested before the division, which rounds towards zero and would put a point just above the
    // first row into row 0.
    if (offset < 0)
        return -1;
    const int row = offset / rowHeight();
    return row < numBodies ? row : -1;
}

bool OrbitPanel::inLevelZone (int row, juce::Point<int> position) const
{
    const int wide = std::max (238, rowsArea.getWidth());
    const int mid = rowTop (row) + rowHeight() / 2;
    // The zone reaches 6 px past both ends of the bar; levelAt() clamps there, which makes exactly
    // 0 and 1 easy to hit.
    return position.x >= rowsArea.getX() + 70 && position.x < rowsArea.getX() + wide - 116
           && position.y >= mid - 12 && position.y < mid + 12;
}

float OrbitPanel::levelAt (int x) const
{
    const int wide = std::max (238, rowsArea.getWidth());
    return std::clamp ((float) (x - rowsArea.getX() - 76) / (float) (wide - 198), 0.0f, 1.0f);
}

juce::RangedAudioParameter* OrbitPanel::levelParam (int row) const
{
    return processor.apvts.getParameter (ParamIDs::orbitLevelID (row));
}

//==============================================================================================
void OrbitPanel::mouseDown (const juce::MouseEvent& event)
{
    dragRow = -1;
    const auto position = event.getPosition();
    const int row = rowAt (position);
    if (row < 0)
        return;

    if (inLevelZone (row, position))
    {
        // A press on the bar opens a gesture and leaves the selection alone; a press elsewhere in
        // the row only selects it. The remembered row ties the drag and the release to this press.
        dragRow = row;
        if (auto* level = levelParam (row))
        {
            level->beginChangeGesture();
            level->setValueNotifyingHost (levelAt (position.x));
        }
    }
    else if (row != selectedRow)
    {
        selectedRow = row;
        repaint();
    }
}

void OrbitPanel::mouseDrag (const juce::MouseEvent& event)
{
    // Follows the row that was pressed, not the one under the pointer, so a drag may wander off
    // its bar.
    if (dragRow >= 0)
        if (auto* level = levelParam (dragRow))
            level->setValueNotifyingHost (levelAt (event.getPosition().x));
}

void OrbitPanel::mouseUp (const juce::MouseEvent&)
{
    // Closes the gesture opened in mouseDown() on the same row's parameter; the two calls have to
    // stay paired.
    if (dragRow >= 0)
        if (auto* level = levelParam (dragRow))
            level->endChangeGesture();
    dragRow = -1;
}

void OrbitPanel::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int row = rowAt (event.getPosition());
    if (row < 0)
        return;
    // Switches a body off or fully on anywhere in its row, judged by the stored snapshot: a level
    // of 0.4 goes to 0, and 0 goes to 1.
    if (auto* level = levelParam (row))
        PageParts::setInGesture (level, level->convertTo0to1 (params.level[row] > 0.001f ? 0.0f : 1.0f));
}
