#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The modal picker for one item out of a list that a pop-up menu would make too long or too
// cramped (loop layers, recordings, sessions, tool menus). One call lays a veil over the whole
// window with a paper card on it: a title and Done, a search field once the list has ten
// entries or more, one page of choice buttons in one column (two when the window is wider than
// tall), and Back / Next with a page counter when one page is not enough.
//
// Clicking a choice closes the sheet and reports its id; Done, Esc (without modifiers) or a click
// on the veil close it without a result. The dismiss function runs when the sheet is deleted,
// after the framework's modal manager took it away: after a choice, onChoose first, then
// onDismiss. The caller keeps no handle; the sheet deletes itself.
//
// Its component ID is "phone-choice-sheet"; its parts carry the IDs "choice-title",
// "choice-done", "choice-search", "choice-back", "choice-next", "choice-page" and, per shown
// choice, "choice-" followed by the choice's id.
//
// Everything here runs on the message thread.
class PhoneChoiceSheet : public juce::Component
{
public:
    struct Choice
    {
        int id = 0;          // what onChoose receives; the selected id is shown toggled on
        juce::String label;  // the button's text and what the search matches
        bool enabled = true; // false: shown, but cannot be chosen
    };

    // Shows the sheet over the window that holds anyComponentOfWindow. onChoose and onDismiss
    // may be empty (then they are not called). Both run on the message thread after the sheet
    // left its modal state; they must not rely on the sheet still existing. [message thread]
    static void show (juce::Component& anyComponentOfWindow, const juce::String& title, std::vector<Choice> choices,
                      int selectedId, std::function<void (int)> onChoose, std::function<void()> onDismiss = {});

    ~PhoneChoiceSheet() override;

    // The page shown (from 0), the buttons per page and the page count of the last layout, the
    // number of choices that pass the search, and the card in the sheet's coordinates.
    // [message thread]
    int shownPage() const noexcept { return pageIndex; }
    int choicesPerPage() const noexcept { return perPage; }
    int pageCount() const noexcept;
    int matchCount() const noexcept { return static_cast<int> (matches.size()); }
    juce::Rectangle<int> cardBounds() const noexcept { return cardArea; }

    // The component's overrides. [message thread]
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    PhoneChoiceSheet (const juce::String& title, std::vector<Choice> choices, int selectedId,
                      std::function<void (int)> onChoose);

    // Keeps the indices of the choices whose label contains the search text, ignoring case.
    void filter();
    void choose (int id);

    std::vector<Choice> choices;
    std::vector<int> matches;
    std::vector<std::unique_ptr<juce::TextButton>> choiceButtons;
    juce::Rectangle<int> cardArea;
    int selectedId = 0;
    int pageIndex = 0;
    int perPage = 1;
    std::function<void()> onDismiss;
    juce::Label titleLabel, pageLabel;
    juce::TextEditor searchField;
    juce::TextButton doneButton { "Done" }, backButton { "Back" }, nextButton { "Next" };
    std::function<void (int)> onChoose; // declared last: released first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneChoiceSheet)
};
