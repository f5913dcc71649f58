#pragma once

// A sky panel on a real processor in a temporary home with every network service off, drawn with
// the instrument's look-and-feel, and a location service that answers when the test says so.

#include "processor/PluginProcessor.h"
#include "sky/DeviceLocation.h"
#include "tests/common/TestEnvironment.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/AstroPanel.h"

#include <gtest/gtest.h>

#include <memory>

// A location service that records what it is asked and answers when the test says so.
struct FakeLocationService
{
    int locationRequests = 0;
    int stops = 0;
    DeviceLocation::Events events;

    DeviceLocation::ProviderFactory factory()
    {
        return [this] (DeviceLocation::Events e)
        {
            events = std::move (e);
            DeviceLocation::Provider provider;
            provider.authorisationStatus = [] { return (int) DeviceLocation::authorisedWhenInUse; };
            provider.requestAuthorisation = [] {};
            provider.requestLocation = [this] { ++locationRequests; };
            provider.stop = [this] { ++stops; };
            return provider;
        };
    }

    void answer (double latitude, double longitude)
    {
        events.locationsUpdated ({ { latitude, longitude, 30.0, juce::Time::getCurrentTime() } });
    }

    void fail (int code, const juce::String& message)
    {
        events.failed (code, message);
    }
};

class SkyPanelTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        MorvanelLookAndFeel::setNight (false);
        build (false);
    }

    void TearDown() override
    {
        panel.reset();
        processor.reset();
        MorvanelLookAndFeel::setNight (false);
        TempHomeTest::TearDown();
    }

    // A new processor (under the standalone wrapper or not) and a panel of 560 x 547 on it, as the
    // editor's grid view places it.
    void build (bool standalone)
    {
        panel.reset();
        processor.reset();
        if (standalone)
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<MorvanelProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        panel = std::make_unique<AstroPanel> (*processor, location.factory());
        panel->setLookAndFeel (&lookAndFeel);
        panel->setBounds (0, 0, 560, 547);
    }

    template <typename Part = juce::Component>
    Part& part (const juce::String& id)
    {
        auto* found = dynamic_cast<Part*> (panel->findChildWithID (id));
        if (found == nullptr)
            ADD_FAILURE() << "no child " << id;
        return *found;
    }

    AstroEngine& engine() { return processor->astroEngine; }
    std::int64_t skyTime() { return engine().getDisplayState().skyTimeUtcMs; }
    juce::String status() { return panel->statusLabel.getText(); }
    bool live() { return processor->apvts.getRawParameterValue ("astro_live")->load() > 0.5f; }

    void setLive (bool on)
    {
        processor->apvts.getParameter ("astro_live")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Types into a text editor and presses Return there.
    void typeAndReturn (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, juce::dontSendNotification);
        ASSERT_TRUE (editor.onReturnKey != nullptr);
        editor.onReturnKey();
    }

    FakeLocationService location;
    MorvanelLookAndFeel lookAndFeel;
    std::unique_ptr<MorvanelProcessor> processor;
    std::unique_ptr<AstroPanel> panel;
};
