// The built-in coastline table: the shape of its format and the invariants the map's drawing
// relies on (no line that would be drawn across the map, nothing out of range).

#include "ui/world/CoastlineData.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (CoastlineData, LinesHaveAtLeastTwoPointsAndTheSizesEndInTwoZeros)
{
    ASSERT_GT (CoastlineData::lineCount, 100);
    long total = 0;
    for (int i = 0; i < CoastlineData::lineCount; ++i)
    {
        EXPECT_GE (CoastlineData::lineSizes[i], 2) << "line " << i;
        total += CoastlineData::lineSizes[i];
    }
    EXPECT_EQ (total, CoastlineData::pointCount);
    EXPECT_EQ (CoastlineData::lineSizes[CoastlineData::lineCount], 0);
    EXPECT_EQ (CoastlineData::lineSizes[CoastlineData::lineCount + 1], 0);
}

TEST (CoastlineData, PointsStayOnTheMapAndNoLineCrossesOrRunsAlongTheDateLine)
{
    const std::int16_t* p = CoastlineData::points;
    int touchingEdge = 0;
    for (int line = 0; line < CoastlineData::lineCount; ++line)
    {
        const int n = CoastlineData::lineSizes[line];
        for (int i = 0; i < n; ++i)
        {
            const int lon = p[2 * i], lat = p[2 * i + 1];
            ASSERT_GE (lon, -18000);
            ASSERT_LE (lon, 18000);
            // Natural Earth's land reaches 85.6 S (Antarctica) and 83.6 N (Greenland).
            ASSERT_GE (lat, -8600);
            ASSERT_LE (lat, 8400);
            if (i > 0)
            {
                const int prevLon = p[2 * i - 2];
                EXPECT_LE (std::abs (lon - prevLon), 18000) << "line " << line << " jumps across the map at point " << i;
                EXPECT_FALSE (std::abs (lon) == 18000 && lon == prevLon)
                    << "line " << line << " runs along the date line at point " << i;
                EXPECT_FALSE (lon == prevLon && lat == p[2 * i - 1]) << "line " << line << " repeats point " << i;
            }
            // A point on the date line can only end or start a line: the coast was cut there.
            if (std::abs (lon) == 18000)
            {
                EXPECT_TRUE (i == 0 || i == n - 1) << "line " << line << " point " << i;
                ++touchingEdge;
            }
        }
        p += 2 * n;
    }
    // Antarctica, Fiji and Chukotka with Wrangel Island are cut at the date line.
    EXPECT_GE (touchingEdge, 8);
}
