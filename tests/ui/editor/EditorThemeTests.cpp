// Day and night: the switch flips the paper and the button, stores the choice without an undo
// step, recolours text already typed, and gives long-decimal sliders the compact value text.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/editor/EditorFixture.h"


namespace
{
using Lf = MorvanelLookAndFeel;
} // namespace

TEST_F (EditorTest, DayAndNightFlipThePaperAndWriteNoUndoStep)
{
    auto& e = build();
    ASSERT_TRUE (Lf::isNight());
    const auto paperAt = [&e] { return ImageProbe::render (e.backdrop).getPixelAt (200, 120); };
    EXPECT_TRUE (ImageProbe::near (paperAt(), Lf::night().paper, 8));

    e.themeButton.triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE (Lf::isNight());
    EXPECT_EQ (e.themeButton.getButtonText(), "NIGHT");
    EXPECT_TRUE (ImageProbe::near (paperAt(), Lf::day().paper, 36));
    EXPECT_EQ (e.octaveLabel.findColour (juce::Label::backgroundColourId), Lf::day().paper);

    e.themeButton.triggerClick();
    e.themeButton.triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE ((bool) state().getProperty ("nightTheme"));
    EXPECT_EQ (e.themeButton.getButtonText(), "NIGHT");
    e.timerCallback();
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (EditorTest, TextAlreadyTypedTakesTheNewInk)
{
    auto& e = build();
    juce::TextEditor field;
    field.setFont (juce::Font (40.0f));
    field.setBounds (0, 0, 300, 60);
    e.backdrop.addAndMakeVisible (field);
    field.setText ("MMMMMM");

    e.applyTheme (false);
    const auto image = ImageProbe::render (field);
    // Typed at night in the pale ink, the letters are dark by day.
    EXPECT_LE (ImageProbe::closestTo (image, image.getBounds(), Lf::day().ink), 24);
    e.backdrop.removeChildComponent (&field);
}

TEST_F (EditorTest, EveryTextFieldOfTheWindowTypesAndShowsInTheNewInk)
{
    auto& e = build();
    std::vector<juce::TextEditor*> fields;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
            fields.push_back (field);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (e);
    const std::vector<juce::TextEditor*> expected { &e.loopPanel.sessionName, &e.astroPanel.dateEditor,
                                                    &e.astroPanel.placeEditor, &e.netPanel.creditsText };
    for (auto* field : expected)
        EXPECT_NE (std::find (fields.begin(), fields.end(), field), fields.end());

    // The letters' pixels in the field's ink, away from its outline.
    const auto inked = [] (juce::TextEditor& field, juce::Colour ink)
    {
        const auto image = ImageProbe::render (field);
        return ImageProbe::countNear (image, image.getBounds().reduced (3), ink, 40);
    };

    // Night to day and back: the text there before the switch, and the text typed after it.
    for (const bool night : { false, true })
    {
        for (auto* field : fields)
        {
            field->setSize (std::max (field->getWidth(), 300), std::max (field->getHeight(), 40));
            field->setText ("MMMMMMMMMMMM", false);
        }
        e.applyTheme (night);
        const auto ink = Lf::palette().ink;
        for (auto* field : fields)
        {
            SCOPED_TRACE (field->getComponentID() + (night ? " at night" : " by day"));
            EXPECT_GT (inked (*field, ink), 12) << "the text already there";
            field->clear();
            field->insertTextAtCaret ("MMMMMMMMMMMM");
            EXPECT_GT (inked (*field, ink), 12) << "the text typed after the switch";
        }

        // The session name's hint, shown while it is empty, in the soft ink.
        e.loopPanel.sessionName.clear();
        EXPECT_GT (inked (e.loopPanel.sessionName, Lf::palette().inkSoft), 12) << night;
    }
}

TEST_F (EditorTest, SlidersWithLongDecimalsGetTheCompactText)
{
    auto& e = build();
    struct Case { double value; const char* own; const char* shown; };
    const Case cases[] {
        { 0.35, "0.350000", "0.35" },
        { 1100.0, "1100.000000", "1.10k" },
        { 185.4, "185.4000", "185" },
        { -6.0, "-6.00000", "-6.00" },
        { 440.0, "440.0", "440.0" },     // short enough: its own text stays
    };
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    for (const auto& c : cases)
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider->setRange (-2000.0, 20000.0);
        slider->setValue (c.value, juce::dontSendNotification);
        const juce::String own (c.own);
        slider->textFromValueFunction = [own] (double) { return own; };
        e.backdrop.addChildComponent (*slider);
        sliders.push_back (std::move (slider));
    }

    e.applyTheme (false);
    for (size_t i = 0; i < sliders.size(); ++i)
        EXPECT_EQ (sliders[i]->getTextFromValue (cases[i].value), cases[i].shown) << cases[i].own;
    for (auto& slider : sliders)
        e.backdrop.removeChildComponent (slider.get());
}
