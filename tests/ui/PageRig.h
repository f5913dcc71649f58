#pragma once

// A page of the editor on a headless processor, inside a window's root (a plain component, as the
// editor sits in the standalone window), at the bounds the editor gives the big pages. The theme
// is set on the root once the page is in place, as the editor does; every network service is off.

#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

template <typename Page>
class PageRig : public TempHomeTest
{
protected:
    static constexpr int pageWidth = 718, pageHeight = 812;

    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        MorvanelLookAndFeel::setNight (false);
        host = std::make_unique<ProcessorHost> (48000.0, 512);
        root.setSize (1300, 960);
        panel = std::make_unique<Page> (p());
        root.addAndMakeVisible (*panel);
        panel->setBounds (8, 74, pageWidth, pageHeight);
        root.setLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessagesUntil ([this] { return root.getNumChildComponents() == 1; }, 5000);
        panel.reset();
        root.setLookAndFeel (nullptr);
        host.reset();
        MorvanelLookAndFeel::setNight (false);
        TempHomeTest::TearDown();
    }

    MorvanelProcessor& p() { return host->template as<MorvanelProcessor>(); }
    Page& page() { return *panel; }

    // A part of the page by its component ID; throws when there is none.
    template <typename Part = juce::Component>
    Part& part (const juce::String& id)
    {
        auto* found = dynamic_cast<Part*> (panel->findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (("no part " + id).toStdString());
        return *found;
    }

    MorvanelLookAndFeel lookAndFeel;
    juce::Component root;
    std::unique_ptr<ProcessorHost> host;
    std::unique_ptr<Page> panel;
};
