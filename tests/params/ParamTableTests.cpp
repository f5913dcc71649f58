// The one parameter table: every row sits at its own index, and the handles bound from it point
// at the values of the parameters of the same IDs.

#include "tests/params/ParamTestHost.h"

#include "params/ModMatrix.h"
#include "params/ParamPointers.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

TEST (ParamTable, RowsSitAtTheirIndexAndBindTheirParameters)
{
    const auto& table = Param::table();
    ASSERT_EQ ((int) table.size(), Param::count);

    ParamTestHost host;
    ParamPointers params;
    params.bind (host.apvts);
    for (int i = 0; i < Param::count; ++i)
    {
        const auto index = (Param::Index) i;
        EXPECT_EQ (table[(size_t) i].index, index) << table[(size_t) i].id;
        EXPECT_EQ (params[index], host.apvts.getRawParameterValue (Param::id (index))) << Param::id (index);
    }

    // The families name their members in host order.
    EXPECT_EQ (Param::id (Param::oscPw (1)), "osc2_pw");
    EXPECT_EQ (Param::id (Param::mtxDest (7)), "mtx8_dest");
    EXPECT_EQ (Param::id (Param::orbitLevel (8)), "orbit_lvl8");

    // The matrix destinations' choices are the enum's, in its order.
    auto* dest = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("mtx1_dest"));
    ASSERT_NE (dest, nullptr);
    EXPECT_EQ (dest->choices[ModMatrix::delayTime], "Delay Time");
    EXPECT_EQ (dest->choices[ModMatrix::auxLevel], "Aux Level");
}
