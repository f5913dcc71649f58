// The sky panel's date and place entry: the plates, the pick lists of the date cards, the typed
// moment and the typed place (coordinates, the atlas, then the engine's place search).

#include "ui/world/AstroPanel.h"

#include "processor/PluginProcessor.h"
#include "sky/PlaceLookup.h"
#include "ui/world/TypedEntry.h"

#include <algorithm>

namespace
{
// Item id of a year is the year plus this: 2000 becomes 12000. The menu, the preselected item and
// applyDatePick() must agree on it.
constexpr int yearIdOffset = 10000;
constexpr int yearsAround = 150;
} // namespace

void AstroPanel::buildEntry()
{
    dateFlip.setComponentID ("date-flip");
    dateFlip.onClick = [this] { setDateEditing (! dateEditing); };
    dateFlip.onPick = [this] (int part) { showDatePicker (part); };
    // A click on the wheel's caption acts as a click on the date plate. The handler is looked up
    // at click time, so a replaced onClick is followed.
    wheel.onCaptionClick = [this]
    {
        if (dateFlip.onClick)
            dateFlip.onClick();
    };
    addAndMakeVisible (dateFlip);

    locationPlate.setComponentID ("location-plate");
    locationPlate.onClick = [this] { setPlaceEditing (! placeEditing); };
    addAndMakeVisible (locationPlate);

    dateEditor.setComponentID ("date-editor");
    dateGoButton.setComponentID ("date-go");
    // Shared by the return key and the button. The field is read before the editor closes, and the
    // editor closes even when the text was rejected; the next opening then shows the engine's
    // moment again.
    const auto applyDate = [this]
    {
        applyDateTimeField();
        setDateEditing (false);
    };
    dateEditor.onReturnKey = applyDate;
    dateGoButton.onClick = applyDate;
    // Escape closes without applying, so the engine never sees the typed text.
    dateEditor.onEscapeKey = [this] { setDateEditing (false); };

    placeEditor.setComponentID ("place-editor");
    placeSetButton.setComponentID ("place-set");
    const auto applyPlace = [this]
    {
        applyLocationField();
        setPlaceEditing (false);
    };
    placeEditor.onReturnKey = applyPlace;
    placeSetButton.onClick = applyPlace;
    placeEditor.onEscapeKey = [this] { setPlaceEditing (false); };

    {
        auto& engine = processor.astroEngine;
        // The sky time and the place name are shared with the engine's thread and are read under
        // displayLock throughout this panel entry code.
        const juce::ScopedLock sl (engine.displayLock);
        dateEditor.setText (formatUtc (engine.displayState.skyTimeUtcMs), juce::dontSendNotification);
        placeEditor.setText (engine.placeName, juce::dontSendNotification);
    }

    // Added hidden: the plates show first, and showEditor() swaps these in.
    for (auto* c : std::initializer_list<juce::Component*> { &dateEditor, &dateGoButton, &placeEditor, &placeSetButton })
        addChildComponent (c);
}

//==============================================================================================
void AstroPanel::setDateEditing (bool on)
{
    dateEditing = on;
    juce::String shown;
    {
        auto& engine = processor.astroEngine;
        // Only the copy is made under the lock; it is released before showEditor() touches
        // components and keyboard focus.
        const juce::ScopedLock sl (engine.displayLock);
        shown = formatUtc (engine.displayState.skyTimeUtcMs);
    }
    showEditor (on, dateFlip, dateEditor, dateGoButton, shown);
}

void AstroPanel::setPlaceEditing (bool on)
{
    placeEditing = on;
    juce::String shown;
    {
        auto& engine = processor.astroEngine;
        const juce::ScopedLock sl (engine.displayLock);
        shown = engine.placeName;
    }
    showEditor (on, locationPlate, placeEditor, placeSetButton, shown);
}

// Plate and editor trade places. The text is used only when opening, so closing leaves the field's
// content alone.
void AstroPanel::showEditor (bool on, juce::Component& plate, juce::TextEditor& editor, juce::Button& button,
                             const juce::String& text)
{
    plate.setVisible (! on);
    editor.setVisible (on);
    button.setVisible (on);

    if (on)
    {
        editor.setText (text, juce::dontSendNotification);
        // Focus can be taken only by a component that is showing, hence after setVisible.
        // Selecting everything lets the first key typed replace the old text.
        editor.grabKeyboardFocus();
        editor.selectAll();
    }
}

void AstroPanel::applyDateTimeField()
{
    const auto moment = TypedEntry::parseMoment (dateEditor.getText());
    if (! moment.ok)
    {
        showMessage (moment.problem);
        return;
    }

    // Live is left only once the text has parsed, so a mistyped moment changes neither Live nor
    // the sky.
    switchLiveOff();
    processor.astroEngine.setSkyTime (moment.utcMs);
    releaseStatusLine();
    refreshSky();
}

//==============================================================================================
juce::PopupMenu AstroPanel::datePickerMenu (int part, const SkyTime::CivilTime& shown)
{
    juce::PopupMenu menu;
    const auto& date = shown.date;

    if (part == 0)
    {
        // The id is the day itself, 1 or more, because a menu reports 0 when it is dismissed.
        // Months follow the same rule.
        for (int day = 1; day <= SkyTime::daysInMonthUtc (date.year, date.month); ++day)
            menu.addItem (day, juce::String (day), true, day == date.day);
    }
    else if (part == 1)
    {
        for (int month = 1; month <= 12; ++month)
            menu.addItem (month, SkyTime::monthName (month), true, month == date.month);
    }
    else
    {
        // 150 years either side, shifted at the ends so the list stays within 1..4000.
        const auto year = std::clamp<std::int64_t> (date.year, 1, 4000);
        // Shown year 2000 lists 1850 to 2150; year 20 lists max(20, 151) - 150 = 1 to 20 + 150 =
        // 170. A year outside 1..4000 is clamped for the range but not for the tick, so no item is
        // ticked.
        for (auto y = std::max<std::int64_t> (year, 1 + yearsAround) - yearsAround;
             y <= std::min<std::int64_t> (year, 4000 - yearsAround) + yearsAround; ++y)
            menu.addItem (static_cast<int> (y) + yearIdOffset, juce::String (y), true, y == date.year);
    }
    return menu;
}

void AstroPanel::showDatePicker (int part)
{
    std::int64_t shownMs = 0;
    {
        auto& engine = processor.astroEngine;
        const juce::ScopedLock sl (engine.displayLock);
        shownMs = engine.displayState.skyTimeUtcMs;
    }
    const auto shown = SkyTime::civilTimeOf (shownMs);

    // Part 3 has no list: it opens the typed entry instead.
    if (part == 3)
    {
        setDateEditing (true);
        return;
    }

    // Must be built like the ids in datePickerMenu(), or the menu would open without the current
    // item selected and in view.
    const int current = part == 0 ? shown.date.day : part == 1 ? shown.date.month
                                                               : static_cast<int> (shown.date.year) + yearIdOffset;
    const auto card = dateFlip.cardBounds (part);
    // Still in dateFlip's own coordinates; the options below turn it into screen coordinates.
    const juce::Rectangle<int> cardArea (juce::roundToInt (card.getX()), 1, juce::roundToInt (card.getWidth()),
                                         juce::roundToInt (card.getHeight()));

    // The target component sets the whole plate as target area, so the card's area must be given
    // after it. One column can hold 301 years, so the current one is forced into view. A card 40
    // wide still gets a menu 72 wide.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&dateFlip)
                             .withTargetScreenArea (dateFlip.localAreaToGlobal (cardArea))
                             .withInitiallySelectedItem (current)
                             .withItemThatMustBeVisible (current)
                             .withMinimumWidth (std::max (juce::roundToInt (card.getWidth()), 72))
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22);

    // The theme's popup look, like the window's combo-box lists: a menu on the desktop otherwise
    // takes the framework's default look.
    auto menu = datePickerMenu (part, shown);
    menu.setLookAndFeel (&getLookAndFeel());
    // Returns at once. The pick is applied to the moment shown when the menu opened, even if the
    // sky has moved since, and is dropped if the panel is gone.
    menu.showMenuAsync (options, [panel = juce::Component::SafePointer<AstroPanel> (this), part, shown] (int result)
    {
        if (panel != nullptr)
            panel->applyDatePick (part, result, shown);
    });
}

void AstroPanel::applyDatePick (int part, int result, const SkyTime::CivilTime& shown)
{
    // Dismissed without a choice: Live and the sky stay untouched.
    if (result == 0)
        return;

    // Starts from the shown date and replaces one part; hour and minute carry over.
    auto year = shown.date.year;
    int month = shown.date.month, day = shown.date.day;
    if (part == 0)
        day = result;
    else if (part == 1)
        month = std::clamp (result, 1, 12);
    else
        year = std::clamp<std::int64_t> (result - yearIdOffset, 1, 4000);

    // 31 March picked to February lands on its last day, not in March.
    day = std::clamp (day, 1, SkyTime::daysInMonthUtc (year, month));

    switchLiveOff();
    processor.astroEngine.setSkyTime (SkyTime::utcMsFromCivil (year, month, day, shown.hour, shown.minute));
    releaseStatusLine();
    refreshSky();
}

//==============================================================================================
void AstroPanel::applyLocationField()
{
    // A device position still on its way would replace the place entered here, so it is withdrawn
    // first, even if the field turns out empty.
    deviceLocation.cancel();
    restoreSampleButton();

    const auto text = placeEditor.getText().trim();
    if (text.isEmpty())
        return;

    auto& engine = processor.astroEngine;

    // Coordinates are tried before names, and the typed text itself becomes the place's name.
    if (const auto typed = TypedEntry::parseCoordinates (text); typed.ok)
    {
        engine.setLocation (typed.latitude, typed.longitude, text, true);
        showMessage ("location set");
        refreshSky();
        return;
    }

    // Here the atlas's own name is kept, not the spelling typed.
    if (const auto found = PlaceLookup::search (text); found.found)
    {
        engine.setLocation (found.latitude, found.longitude, found.name, true);
        showMessage ("found: " + found.name);
        refreshSky();
        return;
    }

    // Not in the atlas: the engine's place search answers later through onGeocodeResult.
    {
        // The query is written under the lock before the request flag is raised, so the engine
        // can't act on the flag and find an older text.
        const juce::ScopedLock sl (engine.displayLock);
        engine.geocodeQuery = text;
    }
    engine.geocodeRequested = true;
    engine.wake();
}

// Follows a place set from the map: the engine already holds it, so this only copies its name into
// the field and refreshes the page.
void AstroPanel::locationEdited()
{
    deviceLocation.cancel();
    restoreSampleButton();

    auto& engine = processor.astroEngine;
    {
        const juce::ScopedLock sl (engine.displayLock);
        placeEditor.setText (engine.placeName, juce::dontSendNotification);
    }
    showMessage ("location set from map");
    refreshSky();
}
