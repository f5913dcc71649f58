/*
 * Shows a list of choices on a modal card, a page at a time, and reports the one picked. filter()
 * turns the search text into a list of matching positions; resized() lays out the card, works out
 * how many choices fit, clamps the page and builds buttons for that page alone. Anything that
 * changes the matches or the page must therefore call resized() afterwards. A pick leaves through
 * choose(), while the done button, Esc and a release on the veil end the modal state with 0.
 */
#include "ui/theme/PhoneChoiceSheet.h"

#include "ui/theme/ModalCard.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>

namespace
{
// From this many choices on, the card takes the window's height, rows are taller and the list
// can be searched.
constexpr int longList = 10;
} // namespace

void PhoneChoiceSheet::show (juce::Component& anyComponentOfWindow, const juce::String& title,
                             std::vector<Choice> choices, int selectedId, std::function<void (int)> onChoose,
                             std::function<void()> onDismiss)
{
    auto* sheet = new PhoneChoiceSheet (title, std::move (choices), selectedId, std::move (onChoose));
    // Set before the sheet is presented, so the callback is in place however soon the sheet
    // closes.
    sheet->onDismiss = std::move (onDismiss);
    ModalCard::present (*sheet, anyComponentOfWindow); // the modal manager owns it from here
}

PhoneChoiceSheet::PhoneChoiceSheet (const juce::String& title, std::vector<Choice> choicesToShow, int selected,
                                    std::function<void (int)> chooseFunction)
    : choices (std::move (choicesToShow)), selectedId (selected), onChoose (std::move (chooseFunction))
{
    setComponentID ("phone-choice-sheet");
    setWantsKeyboardFocus (true);

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (MorvanelLookAndFeel::display (20.0f));
    pageLabel.setJustificationType (juce::Justification::centred);
    ModalCard::inkLabel (titleLabel);
    ModalCard::inkLabel (pageLabel);
    ModalCard::inkField (searchField);
    searchField.setTextToShowWhenEmpty ("Search choices", MorvanelLookAndFeel::palette().inkSoft);
    // Esc in the field closes the sheet like Esc anywhere else on it.
    searchField.setEscapeAndReturnKeysConsumed (false);

    titleLabel.setComponentID ("choice-title");
    pageLabel.setComponentID ("choice-page");
    searchField.setComponentID ("choice-search");
    doneButton.setComponentID ("choice-done");
    backButton.setComponentID ("choice-back");
    nextButton.setComponentID ("choice-next");

    searchField.onTextChange = [this]
    {
        // The order matters: the old page number means nothing for a new set of matches, and
        // resized() reads the matches that filter() leaves.
        pageIndex = 0;
        filter();
        resized();
    };
    doneButton.onClick = [this] { exitModalState (0); };
    backButton.onClick = [this]
    {
        --pageIndex;
        resized(); // clamps the page
    };
    nextButton.onClick = [this]
    {
        ++pageIndex;
        resized();
    };

    for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &searchField, &doneButton, &backButton,
                                                                 &nextButton, &pageLabel })
        addAndMakeVisible (part);

    // Fills the matches before the first layout, which would otherwise find none and build no
    // buttons.
    filter();
}

PhoneChoiceSheet::~PhoneChoiceSheet()
{
    // Tied to destruction rather than to a button, so it runs whichever way the sheet was closed,
    // after a pick as well.
    if (onDismiss)
        onDismiss();
}

//==============================================================================================
void PhoneChoiceSheet::filter()
{
    // Matches hold positions in choices, not ids, in the original order. An empty search keeps
    // every choice.
    const auto text = searchField.getText();
    matches.clear();
    for (size_t i = 0; i < choices.size(); ++i)
        if (text.isEmpty() || choices[i].label.containsIgnoreCase (text))
            matches.push_back (static_cast<int> (i));
}

int PhoneChoiceSheet::pageCount() const noexcept
{
    // Rounds up: 23 matches at 10 a page give (23 + 9) / 10 = 3. No matches still count as one
    // page, which keeps the clamp range in resized() valid. perPage must be at least 1 here.
    const int m = matchCount();
    return std::max (1, (m + perPage - 1) / perPage);
}

void PhoneChoiceSheet::choose (int id)
{
    ModalCard::dismissAndReport (*this, onChoose, id);
}

//==============================================================================================
void PhoneChoiceSheet::resized()
{
    const int W = getWidth(), H = getHeight();
    const int n = static_cast<int> (choices.size()), m = matchCount();
    const bool wide = W > H;
    const int aw = std::max (0, W - 16), ah = std::max (0, H - 16);

    // The card: a short list gets just the height of its rows, a long one the window's height.
    const int cw = std::min (aw, 560);
    int ch = ah;
    // The 66 is 16 of padding, the 44 header and the 6 gap above the grid. Seven choices in a wide
    // window take four rows of two: 4 * 44 + 66 = 242.
    if (n < longList)
        ch = std::min ((wide ? (n + 1) / 2 : n) * 44 + 66, ah);
    const int rh = n >= longList ? 48 : 44;
    cardArea = { 8 + (aw - cw) / 2, 8 + (ah - ch) / 2, cw, ch };

    const int ix = cardArea.getX() + 8, iy = cardArea.getY() + 8;
    const int iw = std::max (0, cw - 16), ih = std::max (0, ch - 16);
    // Height still unclaimed inside the card. Each part below takes at most what is left, so a
    // very low window squeezes parts to nothing instead of giving negative sizes.
    int rest = ih;

    const int hh = std::min (44, rest);
    rest -= hh;
    const int dw = std::min (60, iw);
    doneButton.setBounds (ix + iw - dw, iy, dw, hh);
    titleLabel.setBounds (ix, iy, iw - dw, hh);
    int y = iy + hh;

    // Goes by the full number of choices, not the matches, so the field stays put while typing
    // narrows the list.
    searchField.setVisible (n >= longList);
    if (n >= longList)
    {
        const int g = std::min (4, rest);
        y += g;
        rest -= g;
        const int sh = std::min (44, rest);
        searchField.setBounds (ix, y, iw, sh);
        y += sh;
        rest -= sh;
    }

    const int g = std::min (6, rest);
    const int top = y + g;
    rest -= g;

    const int cols = wide ? 2 : 1;
    // At least one row is counted even when none fits, so the page arithmetic never divides by
    // zero.
    perPage = std::max (1, rest / rh) * cols;

    // The paging row sits at the bottom of the card and takes its rows from the grid.
    const bool paging = perPage < m;
    backButton.setVisible (paging);
    nextButton.setVisible (paging);
    pageLabel.setVisible (paging);
    if (paging)
    {
        const int bh = std::min (44, rest);
        rest -= bh;
        const int by = top + rest;
        const int bw = std::min (72, iw);
        const int nw = std::min (72, iw - bw);
        backButton.setBounds (ix, by, bw, bh);
        nextButton.setBounds (ix + iw - nw, by, nw, bh);
        pageLabel.setBounds (ix + bw, by, iw - bw - nw, bh);
        rest -= std::min (4, rest);
        // Counted again because the paging row has taken height. A long list in a narrow window
        // 616 high has 486 left for the grid, ten rows; the paging row and its gap leave 438, nine
        // rows, so 30 matches make four pages.
        perPage = std::max (1, rest / rh) * cols;
    }

    const int pages = pageCount();
    // Clamped only now that perPage is final. This catches a step past either end, and a page that
    // no longer exists after the window grew.
    pageIndex = juce::jlimit (0, pages - 1, pageIndex);
    backButton.setEnabled (pageIndex > 0);
    nextButton.setEnabled (pageIndex + 1 < pages);
    pageLabel.setText (juce::String (pageIndex + 1) + " / " + juce::String (pages), juce::dontSendNotification);

    // The buttons are rebuilt on each layout, so none of them outlives a change of page, search or
    // size.
    choiceButtons.clear();
    const int first = pageIndex * perPage;
    const int last = std::min (first + perPage, m);
    const int cellW = iw / cols;
    for (int k = first; k < last; ++k)
    {
        const auto& choice = choices[static_cast<size_t> (matches[static_cast<size_t> (k)])];
        auto button = std::make_unique<juce::TextButton> (choice.label);
        button->setComponentID ("choice-" + juce::String (choice.id));
        button->setEnabled (choice.enabled);
        button->setToggleState (choice.id == selectedId, juce::dontSendNotification);
        ModalCard::inkSelectable (*button);
        // The handler carries its own copy of the id and a pointer that turns null if the sheet is
        // deleted, so it relies on neither the choice list nor the sheet still being there.
        button->onClick = [sheet = juce::Component::SafePointer<PhoneChoiceSheet> (this), id = choice.id]
        {
            if (sheet != nullptr)
                sheet->choose (id);
        };

        const int j = k - first;
        // Fills row by row: with two columns, the fourth button (j = 3) lands in column 1, row 1.
        // The 4 and 2 taken off leave gaps between neighbours.
        button->setBounds (ix + (j % cols) * cellW, top + (j / cols) * rh, cellW - 4, rh - 2);
        addAndMakeVisible (*button);
        choiceButtons.push_back (std::move (button));
    }
}

void PhoneChoiceSheet::paint (juce::Graphics& g)
{
    ModalCard::paintVeilAndCard (g, *this, cardArea);
}

void PhoneChoiceSheet::mouseUp (const juce::MouseEvent& event)
{
    // Released on the veil: close. On empty card space: nothing.
    if (event.eventComponent == this && ! cardArea.contains (event.getPosition()))
        exitModalState (0);
}

bool PhoneChoiceSheet::keyPressed (const juce::KeyPress& key)
{
    // Esc with a modifier held is not taken; returning false lets the key travel on to the
    // parents.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        exitModalState (0);
        return true;
    }
    return false;
}

void PhoneChoiceSheet::parentSizeChanged()
{
    ModalCard::fillParent (*this);
}
