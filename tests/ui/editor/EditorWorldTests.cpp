// The world pages inside the editor: NET opens the network page with its switches set from the
// live allow mask and hides it again; a switch there writes the mask that the saved state keeps.

#include "tests/ui/editor/EditorFixture.h"

#include "feeds/NetFetch.h"

TEST_F (EditorTest, NetShowsTheNetworkPageWithTheLiveMaskAndHidesItAgain)
{
    // The sky engine stays still, so that switching services on asks no one.
    processor->astroEngine.stopThread (4000);
    netAllowedMask = 0;
    auto& e = build();
    ASSERT_FALSE (e.netPanel.isVisible());

    // The mask moved since the page was built (a restored state, say): NET shows it as it is now.
    netAllowedMask = 0xff;
    e.netButton.triggerClick();
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (e.netPanel.isVisible());
    EXPECT_EQ (e.backdrop.getIndexOfChildComponent (&e.netPanel), e.backdrop.getNumChildComponents() - 1);
    for (auto& row : e.netPanel.rows)
        EXPECT_TRUE (row.toggle.getToggleState());
    // Setting the switches wrote nothing.
    EXPECT_EQ (netAllowedMask.load(), 0xff);

    e.netPanel.rows[1].toggle.triggerClick();
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (netAllowedMask.load(), 253);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("netAllowMask"), 253);

    e.netButton.triggerClick();
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_FALSE (e.netPanel.isVisible());
    netAllowedMask = 0;
}
