#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's combo box: the framework combo box whose pop-up is the framework's standard list,
// drawn by the look-and-feel of the component that hosts it (the theme inside the editor). It
// takes a tooltip like any framework combo box. [message thread]
class PhoneComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    // The one place where every combo box of the window opens its list.
    void showPopup() override { juce::ComboBox::showPopup(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneComboBox)
};
