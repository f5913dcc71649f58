// The network page: one switch per service writing the allow mask and its state property (so a
// switched-off service makes no request), the credits view, the layout, and how it looks by day
// and by night.

#include "tests/common/FakeHttpServer.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/ImageProbe.h"

#include "feeds/NetFetch.h"
#include "feeds/WeatherClient.h"
#include "processor/PluginProcessor.h"
#include "sky/AstroState.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/NetPanel.h"

#include <gtest/gtest.h>

namespace
{
using Lf = MorvanelLookAndFeel;

// The path the weather reader is expected to request. The fake server matches and counts requests
// by it, so a different path would make the counts below read 0.
constexpr const char* forecastPath = "/weatherapi/locationforecast/2.0/compact";
} // namespace

// Fixture with a real processor and one page showing, every service on and the day palette active.
// Tests drive the page through its buttons and compare three views of the mask: the global, the
// processor's state property and the saved state.
class NetPanelTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The night flag is shared by all look-and-feel objects, so it is set before applyInks
        // loads the colours of the chosen palette into this one.
        Lf::setNight (false);
        lf.applyInks();
        // The processor is built with every service off, and its sky engine is stopped, so that
        // no request but the test's own reaches the fake server.
        netAllowedMask = 0;
        host = std::make_unique<ProcessorHost>();
        processor().astroEngine.stopThread (4000);
        // All eight bits on. This has to wait until the sky engine has stopped, and has to come
        // before the page is built, because the switches take their first positions from the mask.
        netAllowedMask = 255;

        root.setBounds (0, 0, 700, 520);
        panel = std::make_unique<NetPanel> (processor());
        root.addAndMakeVisible (*panel);
        panel->setBounds (40, 30, 620, 460);
        root.setLookAndFeel (&lf);
    }

    void TearDown() override
    {
        // The page goes before the processor it writes to. The service bases, the mask and the
        // night flag outlive the fixture, so they are put back here or the next test would inherit
        // them.
        root.setLookAndFeel (nullptr);
        panel.reset();
        host.reset();
        NetFetch::resetServiceBases();
        netAllowedMask = 0;
        Lf::setNight (false);
        TempHomeTest::TearDown();
    }

    MorvanelProcessor& processor() { return host->as<MorvanelProcessor>(); }

    // A click as the user makes it: the button toggles itself, then calls its handler.
    void click (juce::Button& b)
    {
        // triggerClick only posts a message, so nothing has changed until the queue is pumped. A
        // failed ASSERT returns from this helper alone, and the calling test carries on.
        b.triggerClick();
        ASSERT_TRUE (pumpPostedMessages());
    }

    // Reads the mask back the way a host would, from the saved state block. It gives -1 both for
    // an unreadable block and for a missing attribute, which no real mask of 0 to 255 can equal.
    int savedMask()
    {
        juce::MemoryBlock block;
        processor().getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? -1 : xml->getIntAttribute ("netAllowMask", -1);
    }

    // Declaration order matters: members are destroyed in reverse, so the page goes before the
    // host, and the look and feel outlives the components that use it.
    Lf lf;
    juce::Component root;
    std::unique_ptr<ProcessorHost> host;
    std::unique_ptr<NetPanel> panel;
};

TEST_F (NetPanelTest, SwitchingWeatherOffStores253AndTheWeatherReaderMakesNoRequest)
{
    FakeHttpServer server;
    // Service 1 is the weather service, the same index as its row and its mask bit. TearDown
    // restores the real address.
    ASSERT_TRUE (NetFetch::setServiceBase (1, "http://localhost:" + juce::String (server.port())));
    // An empty series is enough, since only the number of requests is checked, not the readings.
    server.set (forecastPath, { 200, R"({"properties":{"timeseries":[]}})" });
    const auto fetchWeather = [] {
        // Without an empty cache a repeated fetch could be answered from memory, and a count of 0
        // would prove nothing about the switch.
        WeatherClient::clearCacheForTests();
        LiveReadings s;
        WeatherClient::fetchWeather (51.48, 0.0, s);
    };

    // With the switch on, the reader asks the server.
    fetchWeather();
    EXPECT_EQ (server.count (forecastPath), 1);

    // Row 1 owns bit 1, worth 2, so switching it off takes the mask from 255 to 253.
    click (panel->rows[1].toggle);
    EXPECT_FALSE (panel->rows[1].toggle.getToggleState());
    EXPECT_EQ (netAllowedMask.load(), 253);
    EXPECT_EQ ((int) processor().apvts.state["netAllowMask"], 253);
    EXPECT_EQ (savedMask(), 253);
    // The mask is not an undoable edit.
    EXPECT_FALSE (processor().undoManager.canUndo());

    // Counting starts afresh, so the request made while the switch was on is not included.
    server.clearLog();
    fetchWeather();
    EXPECT_EQ (server.count (forecastPath), 0);

    click (panel->rows[1].toggle);
    EXPECT_EQ (netAllowedMask.load(), 255);
    fetchWeather();
    EXPECT_EQ (server.count (forecastPath), 1);
}

TEST_F (NetPanelTest, EverySwitchIsOneBitOfTheMaskRetiredRowsIncluded)
{
    // The mask is the value expected after the click, with all earlier clicks still in effect.
    struct Step { int row; int mask; };
    // Off one by one (the retired rows 5 and 6 too), then on again.
    const Step steps[] = { { 5, 0xdf }, { 6, 0x9f }, { 0, 0x9e }, { 1, 0x9c }, { 2, 0x98 }, { 3, 0x90 }, { 4, 0x80 },
                           { 7, 0x00 }, { 7, 0x80 }, { 0, 0x81 }, { 1, 0x83 }, { 2, 0x87 }, { 3, 0x8f }, { 4, 0x9f },
                           { 5, 0xbf }, { 6, 0xff } };
    // From 0xff, row 5 clears 0x20 to give 0xdf, then row 6 clears 0x40 to give 0x9f. A row's
    // second appearance sets its bit again: after row 7 has brought the mask to 0x00, clicking it
    // once more gives 0x80.
    for (const auto& s : steps)
    {
        click (panel->rows[(size_t) s.row].toggle);
        EXPECT_EQ (netAllowedMask.load(), s.mask) << "row " << s.row;
        EXPECT_EQ ((int) processor().apvts.state["netAllowMask"], s.mask) << "row " << s.row;
    }
}

TEST_F (NetPanelTest, RowsShowEachServiceAndStartFromTheMask)
{
    // 0xa5 is 1010 0101 in binary, so rows 0, 2, 5 and 7 should start on and the others off. A new
    // page is built because the fixture's page was made with the mask at 255.
    netAllowedMask = 0xa5;
    NetPanel fresh (processor());
    for (size_t i = 0; i < 8; ++i)
    {
        auto& row = fresh.rows[i];
        EXPECT_EQ (row.toggle.getButtonText(), juce::String::fromUTF8 (feedInfos[i].label) + "   ("
                                                    + juce::String::fromUTF8 (feedInfos[i].host) + ")");
        EXPECT_EQ (row.toggle.getTooltip(), juce::String::fromUTF8 (feedInfos[i].description));
        EXPECT_EQ (row.description.getText(), juce::String::fromUTF8 (feedInfos[i].description));
        // Bit i belongs to row i. For row 2, 0xa5 >> 2 is 0x29, which is odd, so on; for row 1 it
        // is 0x52, which is even, so off.
        EXPECT_EQ (row.toggle.getToggleState(), ((0xa5 >> i) & 1) != 0) << i;
        EXPECT_TRUE (row.toggle.isVisible());
        EXPECT_TRUE (row.description.isVisible());
    }
    EXPECT_EQ (fresh.rows[1].toggle.getButtonText(), "Weather   (api.met.no)");
    // The doubled brackets are expected: the retired and offline entries carry brackets in their
    // host text, and the row adds its own pair.
    EXPECT_EQ (fresh.rows[5].toggle.getButtonText(), "Local radar   ((retired))");
    EXPECT_EQ (fresh.rows[6].toggle.getButtonText(), "Place names   ((offline))");
    // Building the page wrote nothing.
    EXPECT_EQ (netAllowedMask.load(), 0xa5);
    EXPECT_FALSE (fresh.creditsText.isVisible());

    // The close button hides the page.
    click (panel->closeButton);
    EXPECT_FALSE (panel->isVisible());
}

TEST_F (NetPanelTest, LayoutLeavesRoomForThePrivacyParagraphAndClampsOnATinyPage)
{
    panel->setSize (560, 420);
    // The buttons are placed from the right edge: close ends at 554, 6 short of the width of 560,
    // and credits ends at 530, leaving a gap of 4.
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (534, 5, 20, 18));
    EXPECT_EQ (panel->creditsButton.getBounds(), juce::Rectangle<int> (464, 5, 66, 18));
    // Inner height 396 - 26 = 370 below the title; 312 of it for eight rows of 34 (39 each is
    // more than the 34 allowed), each a 21-high switch over its description.
    EXPECT_EQ (panel->creditsText.getBounds(), juce::Rectangle<int> (12, 38, 536, 370));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (panel->rows[(size_t) i].toggle.getBounds(), juce::Rectangle<int> (12, 38 + 34 * i, 536, 21)) << i;
        // The description takes what the switch leaves of the row, 34 - 21 = 13, and is indented
        // 26 from the switch.
        EXPECT_EQ (panel->rows[(size_t) i].description.getBounds(), juce::Rectangle<int> (38, 38 + 34 * i + 21, 536, 13)) << i;
    }

    // A short page: 142 px for the rows, so rows of 17 with switches of 16.
    panel->setSize (300, 250);
    EXPECT_EQ (panel->rows[0].toggle.getHeight(), 16);
    // The last row starts at 38 + 7 * 17 = 157 and its switch ends at 173, leaving a single pixel
    // for the description.
    EXPECT_EQ (panel->rows[7].description.getBounds(), juce::Rectangle<int> (38, 38 + 7 * 17 + 16, 276, 1));

    // The first two sizes are too small both ways. The third is wide but only 23 high, less than
    // the 24 taken by the top and bottom margins, so height has to clamp on its own.
    for (const auto size : { juce::Point<int> (20, 20), juce::Point<int> (0, 0), juce::Point<int> (400, 23) })
    {
        panel->setSize (size.x, size.y);
        for (auto& row : panel->rows)
        {
            EXPECT_EQ (row.toggle.getHeight(), 0);
            EXPECT_EQ (row.description.getHeight(), 0);
            EXPECT_GE (row.toggle.getWidth(), 0);
        }
        EXPECT_GE (panel->creditsText.getWidth(), 0);
        EXPECT_EQ (panel->creditsText.getHeight(), 0);
        ImageProbe::render (*panel);   // paints without trouble
    }
}

TEST_F (NetPanelTest, CreditsViewReplacesTheRowsAndShowsTheGeoNamesAttributionAtTheTop)
{
    // The strip at the foot of the page where the privacy paragraph is drawn. At the fixture's
    // height of 460 it runs from 402 to 450, inside the 58 pixels the rows leave free.
    const auto privacyArea = juce::Rectangle<int> (14, panel->getHeight() - 58, panel->getWidth() - 28, 48);
    const auto rowsView = ImageProbe::render (*panel);
    EXPECT_GT (ImageProbe::countAway (rowsView, privacyArea, Lf::day().paper, 40), 200);

    // Scrolled away from the top beforehand, the credits open at the top.
    panel->creditsText.moveCaretToEnd();
    click (panel->creditsButton);
    EXPECT_TRUE (panel->creditsText.isVisible());
    // The button names the view it leads to, not the one on screen.
    EXPECT_EQ (panel->creditsButton.getButtonText(), "network");
    EXPECT_EQ (panel->creditsText.getCaretPosition(), 0);
    EXPECT_EQ (panel->creditsText.getHighlightedRegion().getLength(), 0);
    int visibleRowParts = 0;
    for (auto& row : panel->rows)
        visibleRowParts += (row.toggle.isVisible() ? 1 : 0) + (row.description.isVisible() ? 1 : 0);
    EXPECT_EQ (visibleRowParts, 0);
    EXPECT_TRUE (panel->creditsText.isReadOnly());

    const auto text = panel->creditsText.getText();
    const auto attribution = text.indexOf ("GeoNames, www.geonames.org");
    // Must stop the test on failure, because the index is used below to build a text range and -1
    // would make that range meaningless.
    ASSERT_GE (attribution, 0);
    EXPECT_TRUE (text.contains ("Creative Commons Attribution 4.0 International"));
    // The attribution is on screen as the view opens.
    const auto shown = panel->creditsText.getTextBounds ({ attribution, attribution + 10 });
    // An empty rectangle could count as contained in the editor, so the visibility check below
    // means something only once the text is known to have bounds.
    ASSERT_FALSE (shown.isEmpty());
    EXPECT_TRUE (panel->creditsText.getLocalBounds().contains (shown.getBounds()));

    // The privacy paragraph gives way to the credits text.
    const auto creditsView = ImageProbe::render (*panel);
    EXPECT_GT (ImageProbe::differingPixels (rowsView.getClippedImage (privacyArea), creditsView.getClippedImage (privacyArea)), 100);

    click (panel->creditsButton);
    EXPECT_FALSE (panel->creditsText.isVisible());
    EXPECT_EQ (panel->creditsButton.getButtonText(), "credits");
    for (auto& row : panel->rows)
        EXPECT_TRUE (row.toggle.isVisible() && row.description.isVisible());
}

TEST_F (NetPanelTest, CreditsNameWhatTheAppShipsWithTheirLicences)
{
    const auto text = NetPanel::creditsResource();
    EXPECT_TRUE (text.startsWith ("Velquorin"));
    // The newlines on both sides make this match a heading alone on its line, not the same word
    // inside a sentence.
    for (const char* part : { "DATA", "FONTS", "SOFTWARE", "TRADEMARKS" })
        EXPECT_TRUE (text.contains ("\n" + juce::String (part) + "\n")) << part;
    for (const char* name : { "GeoNames", "Natural Earth", "world-atlas", "IM FELL English", "EB Garamond", "DejaVu",
                              "JUCE", "zlib", "libpng", "libjpeg-turbo", "Independent JPEG Group", "FLAC", "Ogg",
                              "Vorbis", "curl", "MET Norway" })
        EXPECT_TRUE (text.contains (name)) << name;
    // The licence texts themselves, not just their names.
    for (const char* licence : { "GNU GENERAL PUBLIC LICENSE", "SIL OPEN FONT LICENSE Version 1.1",
                                 "Creative Commons Attribution 4.0 International Public License",
                                 "PNG Reference Library License version 2", "Bitstream Vera",
                                 "Permission to use, copy, modify, and distribute this software for any purpose" })
        EXPECT_TRUE (text.contains (licence)) << licence;
}

TEST_F (NetPanelTest, DescriptionsAndCreditsFollowDayAndNightWithScreenshots)
{
    // Both passes use the same page, so the second one checks that a page already built changes
    // its colours when night falls.
    for (const bool night : { false, true })
    {
        Lf::setNight (night);
        lf.applyInks();
        // Tells the page and its children that the colours have changed. It comes after applyInks
        // so that they pick up the new ones.
        root.sendLookAndFeelChange();
        const auto& ink = Lf::palette();
        const auto mode = juce::String (night ? "night" : "day");

        auto image = ImageProbe::render (*panel);
        for (auto& row : panel->rows)
            EXPECT_EQ (row.description.findColour (juce::Label::textColourId), ink.inkSoft);
        // Sheet paper inside the frame.
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (panel->getWidth() - 30, panel->getHeight() / 2), ink.paper, 8));
        // Smoothed glyph edges blend into the paper, hence the wide tolerance and the modest pixel
        // count.
        EXPECT_GT (ImageProbe::countNear (image, panel->rows[3].description.getBounds(), ink.inkSoft, 60), 20);
        // An empty File means the picture was not saved. The mode in the name keeps the night pass
        // from overwriting the day pictures.
        EXPECT_FALSE (ImageProbe::saveArtifact (image, "network-page-" + mode) == juce::File());

        click (panel->creditsButton);
        image = ImageProbe::render (*panel);
        EXPECT_EQ (panel->creditsText.findColour (juce::TextEditor::textColourId), ink.ink);
        // Only the top 120 pixels are sampled, where the text begins when the credits open.
        EXPECT_GT (ImageProbe::countAway (image, panel->creditsText.getBounds().withHeight (120), ink.paper, 60), 300);
        EXPECT_FALSE (ImageProbe::saveArtifact (image, "network-credits-" + mode) == juce::File());
        // Returns to the rows, since the button toggles and the next pass expects to start from
        // them.
        click (panel->creditsButton);
    }
}
