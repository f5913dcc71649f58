// Setting the sky's moment and place on the sky panel: typed moments and places, the date pick
// lists, the date editor's ways in and out, and places set from outside the page.

#include "tests/ui/world/SkyPanelRig.h"

#include "sky/PlaceLookup.h"
#include "sky/SkyTime.h"

namespace
{
std::int64_t utc (std::int64_t year, int month, int day, int hour, int minute)
{
    return SkyTime::utcMsFromCivil (year, month, day, hour, minute);
}

std::vector<juce::String> itemTexts (const juce::PopupMenu& menu, juce::String* ticked = nullptr)
{
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.push_back (it.getItem().text);
        if (ticked != nullptr && it.getItem().isTicked)
            *ticked = it.getItem().text;
    }
    return texts;
}
} // namespace

TEST_F (SkyPanelTest, TypedMomentsSetTheSkyOrSayWhatIsWrong)
{
    auto& editor = part<juce::TextEditor> ("date-editor");

    struct Case
    {
        const char* text;
        std::int64_t expected;   // -1: refused with the message
        const char* message;
    };
    const Case cases[] {
        { "2024-03-10", utc (2024, 3, 10, 12, 0), "sky of 10 Mar 2024 12:00 UTC" },
        { "2024-13-40 10:00", utc (2024, 12, 31, 10, 0), "sky of 31 Dec 2024 10:00 UTC" },
        { "+5-01-01 00:00", utc (5, 1, 1, 0, 0), "sky of 1 Jan 5 0:00 UTC" },
        { "0-01-01", -1, "year out of range" },
        { "4294967297-01-01", -1, "year out of range" },
        { "2024-03", -1, "use YYYY-MM-DD HH:MM" },
    };

    for (const auto& c : cases)
    {
        setLive (true);
        panel->setDateEditing (true);
        const auto before = skyTime();
        typeAndReturn (editor, c.text);

        // Return closes the editor whatever the outcome.
        EXPECT_FALSE (panel->dateEditing) << c.text;
        EXPECT_TRUE (panel->dateFlip.isVisible()) << c.text;
        EXPECT_FALSE (editor.isVisible()) << c.text;

        if (c.expected == -1)
        {
            EXPECT_EQ (skyTime(), before) << c.text;
            EXPECT_EQ (status(), c.message) << c.text;
            EXPECT_TRUE (live()) << c.text;
            continue;
        }
        EXPECT_EQ (skyTime(), c.expected) << c.text;
        EXPECT_FALSE (live()) << c.text;   // a moment set by hand leaves the live mode
        EXPECT_EQ (panel->dateFlip.shownTimeMs, c.expected) << c.text;
        EXPECT_EQ (editor.getText(), formatUtc (c.expected)) << c.text;
        EXPECT_EQ (status(), c.message) << c.text;
    }
}

TEST_F (SkyPanelTest, DateEditorOpensFromTheTimeCardAndTheCaptionAndEscapeLeavesTheSky)
{
    auto& editor = part<juce::TextEditor> ("date-editor");
    auto& go = part<juce::TextButton> ("date-go");
    EXPECT_FALSE (editor.isVisible());

    panel->showDatePicker (3);   // the time card
    EXPECT_TRUE (panel->dateEditing);
    EXPECT_TRUE (editor.isVisible() && go.isVisible());
    EXPECT_FALSE (panel->dateFlip.isVisible());
    EXPECT_EQ (editor.getText(), formatUtc (skyTime()));

    // Escape closes without applying what was typed.
    const auto before = skyTime();
    editor.setText ("1999-01-01 00:00", juce::dontSendNotification);
    editor.onEscapeKey();
    EXPECT_FALSE (panel->dateEditing);
    EXPECT_EQ (skyTime(), before);

    // The wheel's caption toggles the editor like a click between the cards.
    panel->wheel.onCaptionClick();
    EXPECT_TRUE (panel->dateEditing);
    panel->wheel.onCaptionClick();
    EXPECT_FALSE (panel->dateEditing);

    // "Go" applies like Return.
    panel->dateFlip.onClick();
    editor.setText ("1999-01-01 00:00", juce::dontSendNotification);
    go.onClick();
    EXPECT_EQ (skyTime(), utc (1999, 1, 1, 0, 0));
    EXPECT_FALSE (panel->dateEditing);
}

TEST_F (SkyPanelTest, DatePickListsAndPicks)
{
    SkyTime::CivilTime shown;
    shown.date = { 2024, 1, 30 };
    shown.hour = 6;
    shown.minute = 45;

    juce::String ticked;
    const auto days = itemTexts (AstroPanel::datePickerMenu (0, shown), &ticked);
    EXPECT_EQ (days.size(), 31u);
    EXPECT_EQ (ticked, "30");
    const auto months = itemTexts (AstroPanel::datePickerMenu (1, shown), &ticked);
    ASSERT_EQ (months.size(), 12u);
    EXPECT_EQ (months[1], "February");
    EXPECT_EQ (ticked, "January");

    // Up to 150 years either side, kept within 1..4000.
    for (const auto& [year, first, last] : { std::tuple { 100, 1, 250 }, std::tuple { 3990, 3840, 4000 },
                                             std::tuple { 2024, 1874, 2174 } })
    {
        shown.date.year = year;
        const auto years = itemTexts (AstroPanel::datePickerMenu (2, shown), &ticked);
        EXPECT_EQ (years.front(), juce::String (first)) << year;
        EXPECT_EQ (years.back(), juce::String (last)) << year;
        EXPECT_EQ (ticked, juce::String (year));
    }

    // February picked on the 30th lands on the month's last day; the time of day stays.
    shown.date.year = 2024;
    panel->applyDatePick (1, 2, shown);
    EXPECT_EQ (skyTime(), utc (2024, 2, 29, 6, 45));
    EXPECT_FALSE (live());
    shown.date.year = 2023;
    panel->applyDatePick (1, 2, shown);
    EXPECT_EQ (skyTime(), utc (2023, 2, 28, 6, 45));

    panel->applyDatePick (0, 7, shown);
    EXPECT_EQ (skyTime(), utc (2023, 1, 7, 6, 45));
    panel->applyDatePick (2, 1987 + 10000, shown);
    EXPECT_EQ (skyTime(), utc (1987, 1, 30, 6, 45));

    // A dismissed list changes nothing.
    setLive (true);
    panel->applyDatePick (0, 0, shown);
    EXPECT_EQ (skyTime(), utc (1987, 1, 30, 6, 45));
    EXPECT_TRUE (live());
}

TEST_F (SkyPanelTest, TypedPlaces)
{
    auto& editor = part<juce::TextEditor> ("place-editor");
    auto& plate = panel->locationPlate;

    // A chosen moment: no sample of the present runs behind the places typed here.
    engine().setSkyTime (utc (2024, 3, 10, 12, 0));

    panel->setPlaceEditing (true);
    EXPECT_FALSE (plate.isVisible());
    EXPECT_TRUE (part ("place-set").isVisible());
    typeAndReturn (editor, "51.5, -0.12");
    EXPECT_FALSE (panel->placeEditing);
    EXPECT_TRUE (plate.isVisible());
    auto s = engine().getDisplayState();
    EXPECT_DOUBLE_EQ (s.latitude, 51.5);
    EXPECT_DOUBLE_EQ (s.longitude, -0.12);
    EXPECT_EQ (s.locationName, "51.5, -0.12");
    EXPECT_EQ (status(), "location set");
    EXPECT_EQ (plate.placeName, "51.5, -0.12");

    typeAndReturn (editor, "-33.9, 151.2");
    EXPECT_DOUBLE_EQ (plate.latitude, -33.9);
    EXPECT_EQ (LocationPlate::formatDegrees (plate.latitude, "N", "S"), juce::String::fromUTF8 ("33\xc2\xb0 54.0\xe2\x80\xb2 S"));

    // A name from the atlas, with its region.
    typeAndReturn (editor, "Paris, TX");
    s = engine().getDisplayState();
    EXPECT_NEAR (s.latitude, 33.66, 0.01);
    EXPECT_NEAR (s.longitude, -95.55, 0.02);
    EXPECT_EQ (status(), "found: Paris, Texas, United States");

    // Out of range is no pair of coordinates: it is looked up as a name, and the engine's place
    // search answers that it knows no such place. The sky stays where it was.
    typeAndReturn (editor, "95, 10");
    EXPECT_TRUE (pumpMessagesUntil ([this] { return status() == "location not found"; }, 10000)) << status();
    EXPECT_NEAR (engine().getDisplayState().latitude, 33.66, 0.01);

    // An empty text does nothing at all.
    const auto before = status();
    typeAndReturn (editor, "   ");
    EXPECT_EQ (status(), before);
}

TEST_F (SkyPanelTest, GeocodeAnswersAndPlacesSetFromOutside)
{
    auto& editor = part<juce::TextEditor> ("place-editor");

    ASSERT_TRUE (engine().onGeocodeResult != nullptr);
    engine().onGeocodeResult (true, "Lyon, France");
    EXPECT_EQ (editor.getText(), "Lyon, France");
    engine().onGeocodeResult (false, {});
    EXPECT_EQ (status(), "location not found");

    // The map moves the sky, then tells the page.
    engine().setLocation (-33.87, 151.21, "Sydney", false);
    panel->locationEdited();
    EXPECT_EQ (editor.getText(), "Sydney");
    EXPECT_EQ (status(), "location set from map");
    EXPECT_EQ (panel->locationPlate.placeName, "Sydney");

    // A destroyed page takes its answer callback with it.
    panel.reset();
    EXPECT_TRUE (engine().onGeocodeResult == nullptr);
}
