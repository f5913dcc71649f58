/*
 * Draws a strip of seven equal pads and turns pointer events into note-ons and note-offs in a
 * shared keyboard state. An event is mapped to a touch source and a point; the point gives the pad
 * by its x and the velocity by its y. The activePad array ties it together: a press records the
 * pad its source holds, a release reads it to know which note to end, and painting reads it to
 * light pads. So each change to it is followed by a repaint, and a source's old pad must be
 * released before its entry is overwritten.
 */
#include "ui/pages/DrumPads.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

// The values are pad indices, the same ones padName and padNote pass on as lane numbers, so
// reordering them would put icons on the wrong pads.
enum Pad { kick, rim, snare, lowTom, closedHat, highTom, openHat };

void ring (juce::Graphics& g, juce::Point<float> c, float radius, float thickness)
{
    g.drawEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace

DrumPads::DrumPads (juce::MidiKeyboardState& keyboardState) : keyboard (keyboardState)
{
    // The array has no initialiser of its own, and release takes any entry of 0 or more for a held
    // pad, so it must be filled before anything else runs.
    std::fill (std::begin (activePad), std::end (activePad), -1);
    setOpaque (true);   // paper over the whole strip: nothing beneath it is painted
}

DrumPads::~DrumPads()
{
    releaseAll();
}

// The pads are the sequencer's drum lanes 0 to 6, in their order, with their notes.
juce::String DrumPads::padName (int pad)
{
    return juce::String (MorvanelProcessor::seqLaneName (pad)).toLowerCase();
}

int DrumPads::padNote (int pad)
{
    return MorvanelProcessor::seqLaneNote (pad);
}

int DrumPads::padAt (juce::Point<float> position) const
{
    const float w = (float) getWidth() / (float) numPads;
    // Written as negated comparisons so that NaN is refused too. A strip without width also ends
    // here, before the division by w.
    if (! (w > 0.0f) || ! (position.y >= 0.0f) || ! (position.y < (float) getHeight()) || ! (position.x >= 0.0f))
        return -1;
    // Pad i covers i w up to (i + 1) w, as products: a quotient could put a point on a boundary
    // just below it.
    int pad = (int) std::floor (position.x / w);
    // With pads 100 wide, x = 100 belongs to pad 1, and x = 700 gives 7, which the last line turns
    // into -1.
    if ((float) (pad + 1) * w <= position.x)
        ++pad;
    else if (pad > 0 && (float) pad * w > position.x)
        --pad;
    return pad < numPads ? pad : -1;
}

float DrumPads::velocityAt (float y) const
{
    // The minimum of 1 avoids a division by zero. At y = 25 in a strip 100 high the velocity is
    // 0.35 + 0.65 x 0.75, about 0.84.
    const float height = std::max (1.0f, (float) getHeight());
    return 0.35f + 0.65f * std::clamp (1.0f - y / height, 0.0f, 1.0f);
}

int DrumPads::sourceFor (int inputSourceIndex) noexcept
{
    // Indices above 15 share the last entry, so activePad is never read past its end.
    return std::clamp (inputSourceIndex, 0, numSources - 1);
}

void DrumPads::strike (const juce::MouseEvent& event)
{
    press (sourceFor (event.source.getIndex()), event.position);
}

void DrumPads::press (int source, juce::Point<float> position)
{
    const int pad = padAt (position);
    if (pad < 0)
        return;   // off the strip: the held pad keeps sounding until the release

    source = sourceFor (source);
    // This must come before activePad is overwritten, or the old note would lose its note-off. It
    // also lets the same pad be struck again, with its key up first.
    release (source);
    keyboard.noteOn (midiChannel, padNote (pad), velocityAt (position.y));
    activePad[source] = pad;
    repaint();
}

void DrumPads::slide (int source, juce::Point<float> position)
{
    // Moving within the held pad does not strike it again. Off the strip padAt gives -1, which
    // differs from the held pad, but press then returns early and the pad stays held.
    if (padAt (position) != activePad[sourceFor (source)])
        press (source, position);
}

void DrumPads::release (int source)
{
    // Unlike press and slide, this ignores a source out of range instead of clamping it, and a
    // source that holds nothing sends no note-off.
    if (! juce::isPositiveAndBelow (source, numSources) || activePad[source] < 0)
        return;
    keyboard.noteOff (midiChannel, padNote (activePad[source]), 0.0f);
    activePad[source] = -1;
    repaint();
}

void DrumPads::releaseAll()
{
    for (int source = 0; source < numSources; ++source)
        release (source);
}

bool DrumPads::isLit (int pad) const
{
    return std::find (std::begin (activePad), std::end (activePad), pad) != std::end (activePad);
}

void DrumPads::mouseDown (const juce::MouseEvent& event)
{
    strike (event);
}

void DrumPads::mouseDrag (const juce::MouseEvent& event)
{
    slide (event.source.getIndex(), event.position);
}

void DrumPads::mouseUp (const juce::MouseEvent& event)
{
    // Clamped here because release does not do it; the drag handler can pass the raw index, since
    // slide clamps it.
    release (sourceFor (event.source.getIndex()));
}

void DrumPads::visibilityChanged()
{
    // This is called on showing as well as on hiding, and only hiding ends the notes.
    if (! isVisible())
        releaseAll();
}

void DrumPads::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const float w = (float) getWidth() / (float) numPads, h = (float) getHeight();
    g.fillAll (ink.paper);

    const auto nameFont = Lf::smallCaps (std::clamp (0.16f * h, 9.0f, 12.0f)).withExtraKerningFactor (0.08f);
    for (int pad = 0; pad < numPads; ++pad)
    {
        const float x0 = (float) pad * w;
        const bool lit = isLit (pad);

        g.setColour (lit ? ink.card : ink.paper);
        g.fillRect (x0, 0.0f, w, h);
        Lf::drawDoubleRuleFrame (g, { x0 + 1.5f, 1.5f, std::max (0.0f, w - 3.0f), std::max (0.0f, h - 3.0f) }, 0.0f);
        if (lit)
        {
            // The cast picks the overload that takes 0 to 255 rather than a fraction; 41 is about
            // 16 percent, so the card colour shows through.
            g.setColour (ink.accent.withAlpha ((juce::uint8) 41));
            g.fillRect (x0 + 3.0f, 3.0f, std::max (0.0f, w - 6.0f), std::max (0.0f, h - 6.0f));
        }

        // The icon gets what is left after margins of 6 and 15 px for the name: in a pad 90 wide
        // and 80 high the box is 78 by 53, so r is 26.5.
        const juce::Rectangle<float> iconBox (x0 + 6.0f, 6.0f, std::max (0.0f, w - 12.0f),
                                              std::max (0.0f, std::max (0.0f, h - 12.0f) - 15.0f));
        const float r = std::min (iconBox.getWidth(), iconBox.getHeight()) / 2.0f;
        if (r >= 4.0f)
            paintIcon (g, pad, iconBox.getCentre(), r);

        g.setColour (lit ? ink.ink : ink.inkSoft);
        g.setFont (nameFont);
        g.drawText (padName (pad), juce::roundToInt (x0), juce::roundToInt (h - 16.0f), juce::roundToInt (w), 16,
                    juce::Justification::centred, false);
    }
}

// Positions and sizes are multiples of r around c, so icons scale with the pad, while line widths
// stay fixed.
void DrumPads::paintIcon (juce::Graphics& g, int pad, juce::Point<float> c, float r) const
{
    const auto& ink = Lf::palette();
    g.setColour (ink.ink);

    switch (pad)
    {
        case kick:
            ring (g, c, 0.92f * r, 1.2f);
            ring (g, c, 0.62f * r, 0.6f);
            g.fillEllipse (c.x - 0.16f * r, c.y - 0.16f * r, 0.32f * r, 0.32f * r);
            break;

        case rim:
            ring (g, c, 0.86f * r, 1.2f);
            g.drawLine (c.x + 0.3f * r, c.y - 0.62f * r, c.x + 0.95f * r, c.y - 0.95f * r, 1.2f);
            break;

        case snare:
            ring (g, c, 0.88f * r, 1.2f);
            for (const float dy : { -0.26f, 0.0f, 0.26f })
                g.drawLine (c.x - 0.62f * r, c.y + dy * r, c.x + 0.62f * r, c.y + dy * r, 0.6f);
            break;

        case lowTom:
            ring (g, c, 0.92f * r, 1.2f);
            ring (g, c, 0.3f * r, 0.6f);
            break;

        case highTom:
            ring (g, c, 0.68f * r, 1.2f);
            ring (g, c, 0.22f * r, 0.6f);
            break;

        case closedHat:
        case openHat:
        {
            // Two cymbals facing each other, apart by the gap; open, they stand further apart.
            const float gap = (pad == closedHat ? 0.1f : 0.42f) * r;
            juce::Path cymbals;
            cymbals.startNewSubPath (c.x - 0.9f * r, c.y - gap);
            cymbals.quadraticTo (c.x, c.y - 0.28f * r - gap, c.x + 0.9f * r, c.y - gap);
            cymbals.startNewSubPath (c.x - 0.9f * r, c.y + gap);
            cymbals.quadraticTo (c.x, c.y + 0.28f * r + gap, c.x + 0.9f * r, c.y + gap);
            g.strokePath (cymbals, juce::PathStrokeType (1.2f));
            g.setColour (ink.rule);
            g.drawLine (c.x, c.y - 0.95f * r, c.x, c.y + 0.95f * r, 0.5f);
            break;
        }

        default:
            break;
    }
}
