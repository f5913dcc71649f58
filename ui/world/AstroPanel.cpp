/*
 * Builds, lays out, paints and refreshes the sky panel. A timer tick runs timerCallback, advance,
 * then refreshSky and mirrorMasks; refreshSky takes one copy of the engine's display state and
 * hands it to the wheel, plates, editors and text lines, asking the wheel and plates to repaint
 * only when their values changed. Two layouts arrange the same child components, and the paint
 * code derives its rules from the label positions they leave, so a layout has to run before
 * painting means anything. The status label is shared with other writers, and composedStatus and
 * heldStatus tell the engine's own line from a message on hold.
 */
#include "ui/world/AstroPanel.h"

#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"
#include "sky/AstroMapping.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/OnScreen.h"
#include "ui/theme/ShownNumber.h"
#include "ui/world/SkyReadouts.h"

#include <algorithm>
#include <cstring>

using Lf = MorvanelLookAndFeel;

namespace
{
constexpr int refreshIntervalMs = 500;

// A row of buttons in slots of a fixed width, each slot no wider than what is left of the row,
// each button inset by 1 px on the left and right.
void placeInSlots (const std::vector<juce::Button*>& buttons, juce::Rectangle<int> row, int slotWidth)
{
    // A negative width would make removeFromLeft move the row's left edge outwards instead of
    // consuming it.
    slotWidth = std::max (0, slotWidth);
    for (auto* button : buttons)
    {
        // removeFromLeft stops at what is left, so once the row is used up the remaining buttons
        // get zero width rather than spilling over the edge.
        const auto slot = row.removeFromLeft (slotWidth);
        button->setBounds (slot.getX() + 1, slot.getY(), std::max (0, slot.getWidth() - 2), slot.getHeight());
    }
}

// Borrowed pointers to the half-open range from..to, cut at the end of the vector: with 4 buttons,
// 3..6 yields one and 5..6 yields none. The vector keeps ownership, so the result is for immediate
// use in a layout.
std::vector<juce::Button*> buttonsOf (const std::vector<std::unique_ptr<juce::TextButton>>& owned, size_t from,
                                      size_t to)
{
    std::vector<juce::Button*> range;
    for (auto i = from; i < std::min (to, owned.size()); ++i)
        range.push_back (owned[i].get());
    return range;
}

// 64-bit FNV-1a, fed value by value in the machine's (little-endian) byte order.
struct Fnv1a
{
    std::uint64_t hash = 14695981039346656037ull;

    template <typename T>
    void add (const T& value) noexcept
    {
        // The raw object bytes are hashed, so T must have no padding, whose bytes are
        // indeterminate. That is why chartHashOf feeds structs field by field. Floats count by bit
        // pattern: 0.0 and -0.0 differ, while a NaN with unchanged bits hashes the same each time.
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));
        for (auto b : bytes)
        {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
};
} // namespace

AstroPanel::AstroPanel (MorvanelProcessor& p)
    : AstroPanel (p, DeviceLocation::platformProvider())
{
}

AstroPanel::AstroPanel (MorvanelProcessor& p, const DeviceLocation::ProviderFactory& locationProvider)
    : deviceLocation (locationProvider), processor (p)
{
    setComponentID ("astro-panel");

    addAndMakeVisible (wheel);
    connectWheel();
    buildControls();
    buildDeviceLocation();
    buildEntry();
    buildPresetControls();
    buildLocksAndFeeds();

    for (auto* label : { &readoutLabel, &chartLabel })
    {
        label->setFont (Lf::body (12.5f));
        label->setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (*label);
    }
    readoutLabel.setComponentID ("sky-readout");
    chartLabel.setComponentID ("chart-readout");
    statusLabel.setComponentID ("sky-status");
    statusLabel.setFont (Lf::displayItalic (11.5f));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (statusLabel);

    // The lambda captures this, which is why the destructor has to clear it. The found name is set
    // without notification, so the editor's listeners do not take it for typed input.
    processor.astroEngine.onGeocodeResult = [this] (bool found, const juce::String& name)
    {
        if (found)
            placeEditor.setText (name, juce::dontSendNotification);
        else
            showMessage ("location not found");
    };
    // Output level for the wheel: the louder of the two channel peaks. Relaxed loads are enough
    // because each peak is a single number and no other data is read on the strength of it.
    wheel.levelSource = [this]
    {
        return std::max (processor.outputPeak[0].load (std::memory_order_relaxed),
                         processor.outputPeak[1].load (std::memory_order_relaxed));
    };

    // The children must exist by now, since this colours them. The first refresh then fills the
    // panel at once instead of leaving it blank until the first tick, 500 ms later.
    lookAndFeelChanged();
    refreshSky();
    startTimer (refreshIntervalMs);
}

AstroPanel::~AstroPanel()
{
    // First, so that no answer of the engine's place search reaches a page being destroyed.
    processor.astroEngine.onGeocodeResult = nullptr;
    stopTimer();
}

bool AstroPanel::isStandalone() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================================
void AstroPanel::lookAndFeelChanged()
{
    const auto& ink = Lf::palette();
    for (auto* label : { &locksLabel, &feedsLabel, &statusLabel })
        label->setColour (juce::Label::textColourId, ink.accent);
    for (auto* label : { &readoutLabel, &chartLabel })
        label->setColour (juce::Label::textColourId, ink.ink);

    // The hint text stores its colour when set, so it has to be set again whenever the palette
    // changes.
    dateEditor.setTextToShowWhenEmpty ("YYYY-MM-DD HH:MM (UTC)", ink.rule);
    placeEditor.setTextToShowWhenEmpty ("city  or  lat, lon", ink.rule);
    for (auto* editor : { &dateEditor, &placeEditor })
    {
        editor->setColour (juce::TextEditor::textColourId, ink.ink);
        // setColour and setFont affect only text inserted later; the applyToAll calls restyle what
        // the editor already holds.
        editor->applyColourToAllText (ink.ink);
        editor->setFont (Lf::body (13.0f));
        editor->applyFontToAllText (Lf::body (13.0f));
    }

    dateFlip.repaint();
    locationPlate.repaint();
    repaint();
}

//==============================================================================================
void AstroPanel::resized()
{
    if (orreryLayout)
        layoutOrrery();
    else
        layoutOwn();
}

// Below the title, the column stacks rows of fixed height: 327 px in all, or 353 with the location
// switch. The band is the panel height less 147, so all rows fit from a height of 474, or 500 with
// the switch. In a lower panel removeFromTop hands out whatever is left, and the last rows shrink
// to nothing.
void AstroPanel::layoutOwn()
{
    const int CW = std::max (0, getWidth() - 20);
    juce::Rectangle<int> area (10, 10, CW, std::max (0, getHeight() - 20));

    area.removeFromTop (16);   // the title
    statusLabel.setBounds (area.removeFromBottom (15));
    auto readouts = area.removeFromBottom (92);
    readoutLabel.setBounds (readouts.removeFromLeft (CW * 56 / 100));
    readouts.removeFromLeft (6);
    chartLabel.setBounds (readouts);
    area.removeFromBottom (4);

    // The band between the title and the read-outs: the wheel on the left, the controls beside it.
    const int B = area.getHeight();
    // The wheel is a square limited by the band height or by the width, leaving the column at
    // least 187 px when CW is 195 or more. Example: a panel 420 wide has CW 400; with B 300, S is
    // 205, and the column starts at x 223 and is 187 wide, ending at 410.
    const int S = std::max (0, std::min (CW - 195, B));
    wheel.setBounds (10, area.getY() + (B - S) / 2, S, S);

    juce::Rectangle<int> column (S + 18, area.getY(), std::max (0, CW - S - 8), B);
    const int CC = column.getWidth();
    // The editor and its button leave a 3 px gap and end flush with the column. With CW 400 and S
    // 205, narrow is 140: the editor spans 223 to 363 and the button 366 to 410.
    const int narrow = std::max (0, CW - S - 55);   // editors and the preset box beside a 44-px button
    const int buttonX = CW - 34;

    sampleButton.setBounds (column.removeFromTop (26));
    column.removeFromTop (5);
    const auto liveRow = column.removeFromTop (22);
    liveToggle.setBounds (liveRow.getX(), liveRow.getY(), 52, liveRow.getHeight());
    influenceLabel.setBounds (S + 72, liveRow.getY(), 44, liveRow.getHeight());
    influenceSlider.setBounds (S + 116, liveRow.getY(), std::max (0, CW - S - 106), liveRow.getHeight());

    column.removeFromTop (7);
    dateFlip.setBounds (column.removeFromTop (40));
    // Editor and button are centred on the plate's height, in the same place as the plate, because
    // they take turns with it when the user types.
    const int dateY = dateFlip.getY() + (40 - 23) / 2;
    dateEditor.setBounds (column.getX(), dateY, narrow, 23);
    dateGoButton.setBounds (buttonX, dateY, 44, 23);

    column.removeFromTop (5);
    locationPlate.setBounds (column.removeFromTop (44));
    const int placeY = locationPlate.getY() + (44 - 23) / 2;
    placeEditor.setBounds (column.getX(), placeY, narrow, 23);
    placeSetButton.setBounds (buttonX, placeY, 44, 23);

    // The switch takes its 26 px only while visible, so after its visibility changes resized() has
    // to run again for the rows below to move.
    if (useDeviceLocationToggle.isVisible())
    {
        column.removeFromTop (4);
        useDeviceLocationToggle.setBounds (column.removeFromTop (22));
    }

    column.removeFromTop (7);
    const auto presetRow = column.removeFromTop (23);
    presetBox.setBounds (presetRow.getX(), presetRow.getY(), narrow, presetRow.getHeight());
    deletePresetButton.setBounds (buttonX, presetRow.getY(), 44, presetRow.getHeight());
    column.removeFromTop (4);
    savePresetButton.setBounds (column.removeFromTop (22));

    column.removeFromTop (8);
    feedsLabel.setBounds (column.removeFromTop (13));
    placeInSlots (buttonsOf (feedButtons, 0, 3), column.removeFromTop (19), CC / 3);
    column.removeFromTop (3);
    // Half-width slots give this row room for two buttons; a third would get at most the one pixel
    // left by the integer division, and so no visible width.
    placeInSlots (buttonsOf (feedButtons, 3, feedButtons.size()), column.removeFromTop (19), CC / 2);

    column.removeFromTop (6);
    layoutLocks (column, 5);
}

// The column is taken by reference and comes back shortened by the 54 px used here, so a caller
// such as layoutOrrery can go on below the rows. firstRow is a divisor and must be above zero.
void AstroPanel::layoutLocks (juce::Rectangle<int>& column, int firstRow)
{
    const int width = column.getWidth();
    const auto count = lockButtons.size();

    locksLabel.setBounds (column.removeFromTop (13));
    // Integer division can leave a few pixels free at the right: a width of 187 in 5 slots gives
    // 37 each and 2 px over.
    placeInSlots (buttonsOf (lockButtons, 0, (size_t) firstRow), column.removeFromTop (19), width / firstRow);
    column.removeFromTop (3);
    auto secondRow = buttonsOf (lockButtons, (size_t) firstRow, count);
    // "all" shares the second row as its last slot; if no lock buttons remain for that row, it
    // fills the whole width.
    secondRow.push_back (&lockAllButton);
    placeInSlots (secondRow, column.removeFromTop (19), width / std::max (1, (int) secondRow.size()));
}

// Needs both orrery areas set beforehand. The rows follow the order of layoutOwn, but the feeds
// share a single row, the first lock row takes six, and the three texts go below the controls in
// the same column.
void AstroPanel::layoutOrrery()
{
    wheel.setBounds (orreryWheelArea);

    auto column = orreryControlsArea;
    const int X = column.getX(), CW = column.getWidth();

    sampleButton.setBounds (column.removeFromTop (26));
    column.removeFromTop (5);
    auto liveRow = column.removeFromTop (22);
    liveToggle.setBounds (liveRow.removeFromLeft (52));
    liveRow.removeFromLeft (2);
    influenceLabel.setBounds (liveRow.removeFromLeft (52));
    influenceSlider.setBounds (liveRow);

    column.removeFromTop (6);
    dateFlip.setBounds (column.removeFromTop (44));
    const int dateY = dateFlip.getY() + (44 - 23) / 2;
    dateGoButton.setBounds (X + CW - 44, dateY, 44, 23);
    dateEditor.setBounds (X, dateY, std::max (0, CW - 44 - 4), 23);

    column.removeFromTop (5);
    locationPlate.setBounds (column.removeFromTop (48));
    const int placeY = locationPlate.getY() + (48 - 23) / 2;
    placeSetButton.setBounds (X + CW - 44, placeY, 44, 23);
    placeEditor.setBounds (X, placeY, std::max (0, CW - 48), 23);

    if (useDeviceLocationToggle.isVisible())
    {
        column.removeFromTop (4);
        useDeviceLocationToggle.setBounds (column.removeFromTop (22));
    }

    column.removeFromTop (6);
    const auto presetRow = column.removeFromTop (23);
    deletePresetButton.setBounds (X + CW - 44, presetRow.getY(), 44, presetRow.getHeight());
    presetBox.setBounds (X, presetRow.getY(), std::max (0, CW - 48), presetRow.getHeight());
    column.removeFromTop (4);
    savePresetButton.setBounds (column.removeFromTop (22));

    column.removeFromTop (8);
    feedsLabel.setBounds (column.removeFromTop (13));
    placeInSlots (buttonsOf (feedButtons, 0, feedButtons.size()), column.removeFromTop (19),
                  CW / std::max (1, (int) feedButtons.size()));

    column.removeFromTop (6);
    layoutLocks (column, 6);

    // This gap also holds the rule that paint draws 6 px above the read-out.
    column.removeFromTop (12);
    statusLabel.setBounds (column.removeFromBottom (15));
    const int E = column.getHeight();
    // The read-out gets 55 percent of the remaining height but at most 110 px, a limit reached at
    // E = 200, and the chart text takes the rest. With E = 100 they get 55 and 41; with E = 240,
    // 110 and 126.
    readoutLabel.setBounds (column.removeFromTop (std::min (E * 55 / 100, 110)));
    column.removeFromTop (4);
    chartLabel.setBounds (column);
}

//==============================================================================================
void AstroPanel::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();

    if (orreryLayout)
    {
        // Over the editor's own backdrop: only a rule above the read-outs.
        const auto y = static_cast<float> (readoutLabel.getY() - 6);
        g.setColour (ink.ink);
        g.drawLine (static_cast<float> (orreryControlsArea.getX()), y, static_cast<float> (orreryControlsArea.getRight()), y,
                    0.7f);
        return;
    }

    const auto W = static_cast<float> (getWidth()), H = static_cast<float> (getHeight());
    g.fillAll (ink.paper);

    // The frame and the title lie within 18 px of the edges: the wheel's repaints inside leave
    // them alone.
    if (getLocalBounds().reduced (18).contains (g.getClipBounds()))
    {
        // fillAll has just covered the clipped area, and the rule crosses the inner part of the
        // panel, so it has to be drawn again on this short path too.
        paintRule (g);
        return;
    }
    Lf::drawDoubleRuleFrame (g, { 2.0f, 8.0f, W - 4.0f, H - 10.0f }, 0.0f);

    // The title sits in a gap of paper cut into the top of the frame.
    const auto titleFont = Lf::smallCaps (13.0f).withExtraKerningFactor (0.14f);
    const juce::String title ("the sky");
    // The box is 7 px wider than the text on each side and spans y 0 to 17, across the frame's top
    // edge at y 8. It stays inside the 18 px margin tested above; a taller title would need that
    // margin raised.
    const juce::Rectangle<float> titleBox (14.0f, 0.0f,
                                           static_cast<float> (juce::roundToInt (titleFont.getStringWidthFloat (title)) + 14),
                                           17.0f);
    g.setColour (ink.paper);
    g.fillRect (titleBox);
    g.setColour (ink.ink);
    g.setFont (titleFont);
    g.drawText (title, titleBox, juce::Justification::centred, false);
    paintRule (g);
}

// In layoutOwn the read-outs begin 92 px above the status line, so 98 puts the rule 6 px above
// them, as in the orrery view. In a panel so low that the rule would rise above y 39, it is left
// out.
void AstroPanel::paintRule (juce::Graphics& g) const
{
    if (statusLabel.getY() >= 137)
    {
        const auto y = static_cast<float> (statusLabel.getY() - 98);
        g.setColour (Lf::palette().ink);
        g.drawLine (12.0f, y, static_cast<float> (getWidth()) - 12.0f, y, 0.7f);
    }
}

//==============================================================================================
std::uint64_t AstroPanel::chartHashOf (const AstroState& s, const std::array<SkySpectrum::Partial, 9>& partials,
                                       const float (&ring)[512]) noexcept
{
    // Whatever the wheel's cached chart draws must be fed in here; a value left out could change
    // without the chart being redrawn. Only equality with the previous hash matters, so the order
    // of the fields is free as long as it is fixed.
    Fnv1a h;
    h.add (s.skyTimeUtcMs);
    for (auto* table : { s.eclLongDeg, s.naturalLongDeg, s.bodyOffsetDeg, s.altitudeDeg })
        for (int i = 0; i < AstroState::numBodies; ++i)
            h.add (table[i]);
    for (bool retrograde : s.retrograde)
        h.add (static_cast<std::uint8_t> (retrograde ? 1 : 0));
    h.add (s.ascendantDeg);
    for (auto house : s.house)
        h.add (house);
    h.add (s.solarWindSpeed);
    h.add (s.cloudCover);
    h.add (s.moonPhase);
    for (const auto& aspect : s.aspects)
    {
        h.add (aspect.a);
        h.add (aspect.b);
        h.add (aspect.type);
        h.add (aspect.strength);
    }
    for (const auto& partial : partials)
    {
        h.add (partial.harmonic);
        h.add (partial.amplitude);
        h.add (partial.phase);
        h.add (partial.pan);
    }
    for (auto sample : ring)
        h.add (sample);
    return h.hash;
}

void AstroPanel::refreshSky (bool seen)
{
    auto& engine = processor.astroEngine;
    const auto state = engine.getDisplayState();

    // One cycle of the wave the sky plays: the full-band tables of the bank sounding now.
    const auto bank = processor.skyWavetable.view().activeBank;
    const float* left = processor.skyWavetable.table (bank, 0, 0);
    const float* right = processor.skyWavetable.table (bank, 1, 0);
    // The ring is the mean of left and right: 0.8 and 0.4 give 0.6. chartHashOf takes it as an
    // array of 512, so tableSize must not exceed that.
    for (int i = 0; i < SkyWavetable::tableSize; ++i)
        wheel.ring[i] = 0.5f * (left[i] + right[i]);

    const auto partials = SkyToSound::wavetablePartials (state);
    wheel.state = state;
    wheel.partials = partials;

    // The wheel redraws its cached chart only when something drawn in it moved.
    const auto hash = chartHashOf (state, partials, wheel.ring);
    if (hash != wheel.chartHash)
    {
        // The hash is stored even when the window is unseen. chartDirty then carries the change to
        // the next paint, as a later refresh with the same sky finds equal hashes and asks for
        // nothing.
        wheel.chartHash = hash;
        wheel.chartDirty = true;
        if (seen)
            wheel.repaint();
    }

    {
        // The lock guards the engine's image handle while it is compared and assigned; it is held
        // for this block only, and composeStatus takes it again later.
        const juce::ScopedLock sl (engine.displayLock);
        if (! engine.sunImage.isValid())
            wheel.sunPhoto = {};
        else if (wheel.sunPhoto != engine.sunImage)
            wheel.sunPhoto = engine.sunImage;   // shared, not copied
    }

    // An editor counts as focused also when a child component inside it has the focus. While it
    // does, the refresh leaves its text alone, or each tick would overwrite what the user is
    // typing.
    const auto hasFocus = [] (juce::Component& editor)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &editor || editor.isParentOf (focused));
    };
    // While the window cannot be seen the wheel, the date and the place take the new sky without
    // a repaint (the paint that shows them again draws it), and the text lines wait for the
    // first refresh after it: a minimised window asks for no drawing at all.
    if (! seen)
    {
        dateFlip.shownTimeMs = state.skyTimeUtcMs;
        locationPlate.placeName = state.locationName;
        locationPlate.latitude = state.latitude;
        locationPlate.longitude = state.longitude;
        return;
    }

    if (! hasFocus (dateEditor))
        dateEditor.setText (formatUtc (state.skyTimeUtcMs), juce::dontSendNotification);
    if (! hasFocus (placeEditor))
        placeEditor.setText (state.locationName, juce::dontSendNotification);

    if (dateFlip.shownTimeMs != state.skyTimeUtcMs)
    {
        dateFlip.shownTimeMs = state.skyTimeUtcMs;
        dateFlip.repaint();
    }
    // Written as "not equal" so that a NaN always counts as a change.
    if (locationPlate.placeName != state.locationName || ! (locationPlate.latitude == state.latitude)
        || ! (locationPlate.longitude == state.longitude))
    {
        locationPlate.placeName = state.locationName;
        locationPlate.latitude = state.latitude;
        locationPlate.longitude = state.longitude;
        locationPlate.repaint();
    }

    // The sky values as the sound hears them: with the feed mask the audio thread applies.
    float values[AstroMapping::numFeeds];
    AstroMapping::normalize (state, values);
    AstroMapping::applyFeedMask (values, processor.skyFeedMask.load());
    // getRawParameterValue returns null for an unknown ID, so the name here must match a parameter
    // of the processor exactly.
    const auto influence = ShownNumber::clamp (processor.apvts.getRawParameterValue ("astro_influence")->load(), 0.0f, 2.0f);

    readoutLabel.setText (SkyReadouts::composeReadout (state, values, influence), juce::dontSendNotification);
    chartLabel.setText (SkyReadouts::composeChart (state), juce::dontSendNotification);
    updateStatusLine();
}

void AstroPanel::timerCallback()
{
    advance (OnScreen::canBeSeen (*this));
}

void AstroPanel::advance (bool seen)
{
    refreshSky (seen);
    // Runs for an unseen window as well, so the lock and feed buttons are kept in step without
    // waiting for it to show.
    mirrorMasks();
}

//==============================================================================================
juce::String AstroPanel::composeStatus() const
{
    auto& engine = processor.astroEngine;
    juce::String text;
    {
        // The string is copied under the lock because the engine may replace it; the two values
        // below are loaded separately, after the lock is released.
        const juce::ScopedLock sl (engine.displayLock);
        text = engine.statusText;
    }
    return SkyReadouts::composeStatus (engine.skyStatus.load(), engine.liveFollow.load(), text);
}

void AstroPanel::showMessage (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    heldStatus = text;
    // The millisecond counter wraps at 2^32, and the sum may wrap with it. A negative statusHoldMs
    // counts as zero, so the message goes at the next update. The end is checked only on a
    // refresh, so a message can stay up to about one tick longer.
    holdUntil = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, statusHoldMs));
}

// Puts back the last composed line rather than a new one; the next refresh composes it afresh. The
// label then equals composedStatus, so updateStatusLine does not mistake it for a foreign message.
void AstroPanel::releaseStatusLine()
{
    heldStatus = {};
    statusLabel.setText (composedStatus, juce::dontSendNotification);
}

void AstroPanel::updateStatusLine()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto shown = statusLabel.getText();

    // Text that another part of the window wrote straight into the label is held like our own.
    if (shown != composedStatus && shown != heldStatus)
        showMessage (shown);

    // The signed difference stays right across the counter's wrap: at 4294967000 a hold of 4000 ms
    // ends at 3704, and the subtraction still gives 4000.
    if (heldStatus.isNotEmpty() && static_cast<juce::int32> (holdUntil - now) > 0)
        return;

    // Both fields are updated together with the label, so that the next call recognises the text
    // as this panel's own.
    heldStatus = {};
    composedStatus = composeStatus();
    statusLabel.setText (composedStatus, juce::dontSendNotification);
}

//==============================================================================================
juce::Rectangle<int> AstroPanel::tourTargetBounds (const juce::String& name) const
{
    const auto unionOf = [] (std::initializer_list<const juce::Component*> parts,
                             const std::vector<std::unique_ptr<juce::TextButton>>& more)
    {
        juce::Rectangle<int> area;
        // The first part replaces the empty start rectangle and later ones extend it. getBounds is
        // relative to the parent, so the union is in panel coordinates only for direct children of
        // the panel.
        const auto add = [&area] (const juce::Component* c) { area = area.isEmpty() ? c->getBounds() : area.getUnion (c->getBounds()); };
        for (auto* part : parts)
            add (part);
        for (const auto& button : more)
            add (button.get());
        return area;
    };

    if (name == "wheel")
        return wheel.getBounds();
    if (name == "feeds")
        return unionOf ({ &feedsLabel }, feedButtons);
    if (name == "locks")
        return unionOf ({ &locksLabel, &lockAllButton }, lockButtons);
    if (name == "influence")
        return unionOf ({ &influenceLabel, &influenceSlider }, {});
    if (name == "readout")
        return readoutLabel.getBounds();
    return {};
}
