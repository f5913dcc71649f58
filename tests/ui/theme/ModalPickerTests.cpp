// The two modal pickers over a window's root: the choice sheet (geometry, paging, search,
// dismissal and the order of its callbacks) and the note picker (octaves, states, reports).

#include "tests/common/TestEnvironment.h"
#include "tests/ui/ImageProbe.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/PhoneChoiceSheet.h"
#include "ui/theme/PhoneNotePicker.h"
#include "ui/theme/SaveTarget.h"

#include <gtest/gtest.h>

namespace
{
using Lf = MorvanelLookAndFeel;
using Box = juce::Rectangle<int>;

std::vector<PhoneChoiceSheet::Choice> numbered (int count)
{
    std::vector<PhoneChoiceSheet::Choice> list;
    for (int i = 1; i <= count; ++i)
        list.push_back ({ i, "Layer " + juce::String (i), true });
    return list;
}

juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, p, now, 1, false };
}

// A window's root (a plain component here) with a page inside it, as the editor sits in the
// standalone window; a temporary home for the files a test saves.
class Picker : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Lf::setNight (false);
        root.setSize (1300, 960);
        root.addAndMakeVisible (page);
        page.setBounds (100, 100, 400, 300);
    }

    void TearDown() override
    {
        // Whatever a test left open goes away before the root does.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessagesUntil ([this] { return root.getNumChildComponents() == 1; }, 5000);
        Lf::setNight (false);
        TempHomeTest::TearDown();
    }

    PhoneChoiceSheet* sheet() const
    {
        return dynamic_cast<PhoneChoiceSheet*> (root.findChildWithID ("phone-choice-sheet"));
    }

    PhoneNotePicker* picker() const
    {
        return dynamic_cast<PhoneNotePicker*> (root.findChildWithID ("phone-note-picker"));
    }

    template <typename Part = juce::Component>
    Part* part (juce::Component* owner, const juce::String& id) const
    {
        return owner == nullptr ? nullptr : dynamic_cast<Part*> (owner->findChildWithID (id));
    }

    // The choice buttons shown now, in order.
    std::vector<juce::TextButton*> choiceButtons() const
    {
        std::vector<juce::TextButton*> shown;
        for (auto* child : sheet()->getChildren())
            if (child->getComponentID().startsWith ("choice-") && child->getComponentID().substring (7).containsOnly ("0123456789"))
                shown.push_back (dynamic_cast<juce::TextButton*> (child));
        return shown;
    }

    void showSheet (int count, int selectedId = 0)
    {
        PhoneChoiceSheet::show (page, "Pick a layer", numbered (count), selectedId,
                                [this] (int id) { events.add ("chose " + juce::String (id)); },
                                [this] { events.add ("dismissed"); });
    }

    bool sheetGone() { return pumpMessagesUntil ([this] { return sheet() == nullptr; }, 5000); }
    bool pickerGone() { return pumpMessagesUntil ([this] { return picker() == nullptr; }, 5000); }

    // A button click as the framework delivers it (asynchronously), then the loop until it ran.
    void click (juce::Button* button)
    {
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        pumpMessages (30);
    }

    juce::Component root, page;
    juce::StringArray events;
};
} // namespace

//==============================================================================================
TEST_F (Picker, ASixChoiceSheetIsJustTallEnoughForItsRowsInTwoColumns)
{
    showSheet (6, 3);
    auto* s = sheet();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getBounds(), Box (0, 0, 1300, 960));
    EXPECT_TRUE (s->isCurrentlyModal());

    // Card 560 x (3 x 44 + 66), centred in the window less 8 all round.
    EXPECT_EQ (s->cardBounds(), Box (370, 381, 560, 198));
    EXPECT_EQ (part (s, "choice-done")->getBounds(), Box (370 + 8 + 544 - 60, 389, 60, 44));
    EXPECT_EQ (part (s, "choice-title")->getBounds(), Box (378, 389, 484, 44));
    EXPECT_FALSE (part (s, "choice-search")->isVisible());
    EXPECT_FALSE (part (s, "choice-back")->isVisible());
    EXPECT_FALSE (part (s, "choice-page")->isVisible());

    const auto buttons = choiceButtons();
    ASSERT_EQ (buttons.size(), 6u);
    const int top = 389 + 44 + 6;
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_EQ (buttons[(size_t) j]->getBounds(), Box (378 + (j % 2) * 272, top + (j / 2) * 44, 268, 42)) << j;
        EXPECT_EQ (buttons[(size_t) j]->getToggleState(), j == 2) << "the selected id, 3";
    }
    EXPECT_EQ (buttons[0]->getButtonText(), "Layer 1");
}

TEST_F (Picker, APortraitWindowGetsOneColumnAndTenChoicesFillTheHeightWithSearch)
{
    root.setSize (700, 960);
    showSheet (6);
    EXPECT_EQ (sheet()->cardBounds().getHeight(), 6 * 44 + 66);
    EXPECT_EQ (choiceButtons()[1]->getX(), choiceButtons()[0]->getX()); // one column
    sheet()->exitModalState (0);
    ASSERT_TRUE (sheetGone());

    root.setSize (1300, 960);
    showSheet (9);
    EXPECT_EQ (sheet()->cardBounds().getHeight(), 5 * 44 + 66);
    EXPECT_FALSE (part (sheet(), "choice-search")->isVisible());
    sheet()->exitModalState (0);
    ASSERT_TRUE (sheetGone());

    showSheet (10);
    EXPECT_EQ (sheet()->cardBounds(), Box (370, 8, 560, 944));
    EXPECT_TRUE (part (sheet(), "choice-search")->isVisible());
    EXPECT_EQ (part (sheet(), "choice-search")->getBounds(), Box (378, 16 + 44 + 4, 544, 44));
    EXPECT_EQ (choiceButtons()[0]->getHeight(), 46); // rows 48 high
}

TEST_F (Picker, FortyChoicesPageThirtyTwoAtATimeAndSearchReturnsToTheFirstPage)
{
    showSheet (40);
    auto* s = sheet();
    EXPECT_EQ (s->cardBounds(), Box (370, 8, 560, 944));
    // Inner height 928: header 44, gap 4, search 44, gap 6 leave 830 = 17 rows x 2 < 40, so the
    // paging row (44 + 4) comes off: 782 = 16 rows of 48, 32 per page.
    EXPECT_EQ (s->choicesPerPage(), 32);
    EXPECT_EQ (s->pageCount(), 2);
    auto* back = part<juce::Button> (s, "choice-back");
    auto* next = part<juce::Button> (s, "choice-next");
    auto* counter = part<juce::Label> (s, "choice-page");
    EXPECT_TRUE (back->isVisible());
    EXPECT_EQ (back->getBounds(), Box (378, 16 + 928 - 44, 72, 44));
    EXPECT_EQ (next->getBounds(), Box (378 + 544 - 72, 16 + 928 - 44, 72, 44));
    EXPECT_EQ (counter->getText(), "1 / 2");
    EXPECT_FALSE (back->isEnabled());
    EXPECT_TRUE (next->isEnabled());
    EXPECT_EQ (choiceButtons().size(), 32u);

    click (next);
    EXPECT_EQ (s->shownPage(), 1);
    EXPECT_EQ (counter->getText(), "2 / 2");
    EXPECT_EQ (choiceButtons().size(), 8u);
    EXPECT_EQ (choiceButtons()[0]->getButtonText(), "Layer 33");
    EXPECT_FALSE (next->isEnabled());
    click (next); // one too many: clamped
    EXPECT_EQ (s->shownPage(), 1);

    // A taller page after a resize leaves one page: the index is clamped to it.
    root.setSize (1300, 2400);
    EXPECT_EQ (s->getHeight(), 2400);
    EXPECT_EQ (s->pageCount(), 1);
    EXPECT_EQ (s->shownPage(), 0);
    root.setSize (1300, 960);
    click (next);
    EXPECT_EQ (s->shownPage(), 1);

    // Typing goes back to the first page; "layer 1" matches 1 and 10 to 19.
    auto* search = part<juce::TextEditor> (s, "choice-search");
    search->setText ("LAYER 1", juce::sendNotification); // the field tells of changes asynchronously
    pumpMessages (30);
    EXPECT_EQ (s->shownPage(), 0);
    EXPECT_EQ (s->matchCount(), 11);
    EXPECT_FALSE (back->isVisible());
    EXPECT_FALSE (next->isVisible());
    EXPECT_EQ (choiceButtons().size(), 11u);
    EXPECT_EQ (choiceButtons()[1]->getButtonText(), "Layer 10");

    search->setText ("nothing like it", juce::sendNotification);
    pumpMessages (30);
    EXPECT_EQ (choiceButtons().size(), 0u);
    EXPECT_FALSE (counter->isVisible());
    EXPECT_EQ (counter->getText(), "1 / 1");
}

TEST_F (Picker, AChoiceReportsItsIdAndThenTheSheetIsDismissed)
{
    showSheet (6);
    click (choiceButtons()[3]);
    ASSERT_TRUE (sheetGone());
    EXPECT_EQ (events.joinIntoString (", "), "chose 4, dismissed");
}

TEST_F (Picker, DoneEscAndTheVeilDismissWithoutAChoice)
{
    showSheet (6);
    click (part<juce::Button> (sheet(), "choice-done"));
    ASSERT_TRUE (sheetGone());
    EXPECT_EQ (events.joinIntoString (", "), "dismissed");

    events.clear();
    showSheet (40);
    auto* s = sheet();
    EXPECT_FALSE (s->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (s->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (s->isCurrentlyModal());
    EXPECT_TRUE (s->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (sheetGone());
    EXPECT_EQ (events.joinIntoString (", "), "dismissed");

    events.clear();
    showSheet (6);
    s = sheet();
    s->mouseUp (mouseUpAt (*s, { 400, 400 })); // empty card space
    pumpMessages (30);
    EXPECT_TRUE (s->isCurrentlyModal());
    s->mouseUp (mouseUpAt (*s, { 100, 100 })); // the veil
    ASSERT_TRUE (sheetGone());
    EXPECT_EQ (events.joinIntoString (", "), "dismissed");
}

TEST_F (Picker, DisabledChoicesCannotBeChosenAndEmptyCallbacksAreNotCalled)
{
    auto list = numbered (3);
    list[1].enabled = false;
    PhoneChoiceSheet::show (page, "Tools", std::move (list), 99, {}, {});
    const auto buttons = choiceButtons();
    EXPECT_FALSE (buttons[1]->isEnabled());
    for (auto* b : buttons)
        EXPECT_FALSE (b->getToggleState()); // the selected id names no choice
    click (buttons[0]);
    EXPECT_TRUE (sheetGone());

    // An empty list: a card of height 66 with its title and Done.
    PhoneChoiceSheet::show (page, "Nothing", {}, 0, {});
    EXPECT_EQ (sheet()->cardBounds(), Box (370, 447, 560, 66));
    EXPECT_TRUE (choiceButtons().empty());
}

TEST_F (Picker, TheSheetPaintsItsVeilAndCardFromThePaletteAndInksWhatWouldNotShow)
{
    Lf::setNight (true);
    showSheet (6, 2);
    // Labels, the chosen entry and the search field take palette colours over the framework's
    // default look (white labels, a barely darker toggled button).
    EXPECT_EQ (part (sheet(), "choice-title")->findColour (juce::Label::textColourId), Lf::night().ink);
    EXPECT_EQ (choiceButtons()[1]->findColour (juce::TextButton::buttonOnColourId), Lf::night().accent);
    const auto image = ImageProbe::render (*sheet());
    const auto veil = image.getPixelAt (50, 50);
    EXPECT_EQ (veil.getAlpha(), 0x73);
    EXPECT_EQ (veil.getRed(), 0);
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (380, 570), Lf::night().paper, 2)); // card, below the buttons
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (370, 500), Lf::night().ink, 40));   // the outer rule
}

//==============================================================================================
TEST_F (Picker, TheNotePickerOpensOnTheOctaveOfTheCurrentNote)
{
    PhoneNotePicker::show (page, 0, 127, [this] (int v) { events.add (juce::String (v)); }, 60);
    auto* p = picker();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getBounds(), Box (0, 0, 1300, 960));
    EXPECT_EQ (p->shownOctave(), 5);
    EXPECT_EQ (part<juce::Label> (p, "note-octave")->getText(), "Octave 4");
    EXPECT_EQ (part<juce::Label> (p, "note-title")->getText(), "Note");
    EXPECT_EQ (part (p, "note-title")->findColour (juce::Label::textColourId), Lf::day().ink);
    auto* c4 = part<juce::Button> (p, "note-0");
    EXPECT_EQ (c4->getButtonText(), "C4");
    EXPECT_TRUE (c4->getToggleState());
    EXPECT_FALSE (part<juce::Button> (p, "note-1")->getToggleState());
    EXPECT_EQ (part<juce::Button> (p, "note-11")->getButtonText(), "B4");
    EXPECT_TRUE (part<juce::Button> (p, "note-down")->isEnabled());
    EXPECT_TRUE (part<juce::Button> (p, "note-up")->isEnabled());

    // The card 400 x 252 in the middle; rows of 44 with gaps of 4, notes four to a row 48 apart.
    EXPECT_EQ (p->getCardBounds(), Box (450, 354, 400, 252));
    EXPECT_EQ (part (p, "note-rest")->getBounds(), Box (458, 362, 64, 44));
    EXPECT_EQ (part (p, "note-done")->getBounds(), Box (458 + 384 - 64, 362, 64, 44));
    EXPECT_EQ (part (p, "note-down")->getBounds(), Box (458, 410, 48, 44));
    EXPECT_EQ (part (p, "note-octave")->getBounds(), Box (506, 410, 288, 44));
    EXPECT_EQ (part (p, "note-5")->getBounds(), Box (458 + 96, 458 + 48, 93, 44));

    // Up an octave: D5 is note 74; the highlight stays with note 60.
    click (part<juce::Button> (p, "note-up"));
    EXPECT_EQ (part<juce::Label> (p, "note-octave")->getText(), "Octave 5");
    EXPECT_FALSE (c4->getToggleState());
    click (part<juce::Button> (p, "note-2"));
    ASSERT_TRUE (pickerGone());
    EXPECT_EQ (events.joinIntoString (","), "74");
}

TEST_F (Picker, TheNotePickerStopsAtTheEndsOfItsRange)
{
    PhoneNotePicker top (0, 127, {}, 127); // octave 10: notes 120 to 131
    EXPECT_EQ (top.shownOctave(), 10);
    EXPECT_FALSE (part<juce::Button> (&top, "note-up")->isEnabled());
    EXPECT_TRUE (part<juce::Button> (&top, "note-7")->isEnabled()); // G9, note 127
    EXPECT_EQ (part<juce::Button> (&top, "note-7")->getButtonText(), "G9");
    for (int i = 8; i < 12; ++i)
    {
        EXPECT_TRUE (part<juce::Button> (&top, "note-" + juce::String (i))->getButtonText().isEmpty());
        EXPECT_FALSE (part<juce::Button> (&top, "note-" + juce::String (i))->isEnabled());
    }

    PhoneNotePicker bottom (0, 127, {}, -1); // no note: octave -1 / 12 = 0
    EXPECT_EQ (bottom.shownOctave(), 0);
    EXPECT_FALSE (part<juce::Button> (&bottom, "note-down")->isEnabled());
    EXPECT_EQ (part<juce::Label> (&bottom, "note-octave")->getText(), "Octave -1");
    EXPECT_EQ (part<juce::Button> (&bottom, "note-0")->getButtonText(), "C-1");

    // A range from note 24 to 48: octaves 2 to 4; a current note outside it starts at the nearest.
    PhoneNotePicker narrow (24, 24, {}, 100);
    EXPECT_EQ (narrow.shownOctave(), 4);
    EXPECT_FALSE (part<juce::Button> (&narrow, "note-up")->isEnabled());
    EXPECT_TRUE (part<juce::Button> (&narrow, "note-0")->isEnabled());  // 48
    EXPECT_FALSE (part<juce::Button> (&narrow, "note-1")->isEnabled()); // 49
    for (int i = 0; i < 3; ++i)
        narrow.refresh();
    EXPECT_EQ (narrow.shownOctave(), 4);
}

TEST_F (Picker, TheNotePickerReportsRelativeToItsLowestNoteOrRest)
{
    PhoneNotePicker::show (page, 24, 103, [this] (int v) { events.add (juce::String (v)); }, 36);
    click (part<juce::Button> (picker(), "note-0")); // note 36
    ASSERT_TRUE (pickerGone());

    PhoneNotePicker::show (page, 24, 103, [this] (int v) { events.add (juce::String (v)); }, 36);
    click (part<juce::Button> (picker(), "note-rest"));
    ASSERT_TRUE (pickerGone());

    PhoneNotePicker::show (page, 24, 103, [this] (int v) { events.add (juce::String (v)); }, 36);
    click (part<juce::Button> (picker(), "note-done"));
    ASSERT_TRUE (pickerGone());

    PhoneNotePicker::show (page, 24, 103, [this] (int v) { events.add (juce::String (v)); }, 36);
    auto* p = picker();
    p->mouseUp (mouseUpAt (*p, p->getCardBounds().getCentre())); // inside the card: nothing
    pumpMessages (30);
    EXPECT_NE (picker(), nullptr);
    p->mouseUp (mouseUpAt (*p, { 5, 5 })); // the veil
    ASSERT_TRUE (pickerGone());

    EXPECT_EQ (events.joinIntoString (","), "12,-1");

    // An empty result function is never called.
    PhoneNotePicker::show (page, 0, 127, {}, 60);
    click (part<juce::Button> (picker(), "note-4"));
    EXPECT_TRUE (pickerGone());
}

TEST_F (Picker, ASmallWindowShrinksTheNoteCardButKeepsTheNoteRows)
{
    root.setSize (300, 200);
    PhoneNotePicker::show (page, 0, 127, {}, 60);
    auto* p = picker();
    EXPECT_EQ (p->getCardBounds(), Box (8, 8, 284, 184));
    EXPECT_EQ (part (p, "note-0")->getHeight(), 44);
    EXPECT_EQ (part (p, "note-4")->getY() - part (p, "note-0")->getY(), 48);
}

TEST_F (Picker, ASaveOverAFileTheDialogDidNotNameAsksFirst)
{
    // The dialog returns "mine" as typed; the patch goes to mine.velquorin.
    juce::Array<juce::File> saved;
    const auto save = [&] (const char* typed)
    {
        SaveTarget::saveAsking (home.getChildFile (typed), ".velquorin", "*.velquorin;*.brevarost", page,
                                [&saved] (const juce::File& file) { saved.add (file); });
    };
    const auto mine = home.getChildFile ("mine.velquorin");

    // Nothing in the way: saved at once.
    save ("mine");
    EXPECT_EQ (saved, juce::Array<juce::File> { mine });
    EXPECT_EQ (sheet(), nullptr);

    // mine.velquorin exists and the dialog warned only about "mine": the player is asked. Keeping
    // the old file, Done and Replace, in turn.
    ASSERT_TRUE (mine.replaceWithText ("an older patch"));
    const struct { const char* button; int saves; } answers[] { { "choice-2", 0 }, { "choice-done", 0 }, { "choice-1", 1 } };
    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.button);
        saved.clear();
        save ("mine");
        ASSERT_NE (sheet(), nullptr);
        EXPECT_EQ (part<juce::Label> (sheet(), "choice-title")->getText(), "mine.velquorin already exists");
        EXPECT_TRUE (saved.isEmpty());
        part<juce::Button> (sheet(), answer.button)->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return sheet() == nullptr; }, 5000));
        pumpPostedMessages();
        EXPECT_EQ (saved.size(), answer.saves);
    }
    EXPECT_EQ (saved[0], mine);

    // A name typed whole is the dialog's own question: not asked twice.
    saved.clear();
    save ("mine.velquorin");
    EXPECT_EQ (saved, juce::Array<juce::File> { mine });
    EXPECT_EQ (sheet(), nullptr);
}
