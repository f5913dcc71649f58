// The sequencer page inside the editor: a pattern sent to a loop layer opens the LOOPS page.

#include "tests/ui/editor/EditorFixture.h"

TEST_F (EditorTest, APatternSentToALoopLayerOpensTheLoopsPage)
{
    auto& e = build();
    e.setPage (2);
    ASSERT_TRUE (e.seqPanel.isVisible());

    processor->seqLevel[0][0][0] = 0.8f;
    ASSERT_TRUE (e.seqPanel.sendToLoop (1)) << processor->loopStation.statusMessage;
    EXPECT_EQ (e.currentPage, 6);
    EXPECT_TRUE (e.loopPanel.isVisible());
    EXPECT_FALSE (e.seqPanel.isVisible());
}
