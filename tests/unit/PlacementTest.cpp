#include <gtest/gtest.h>

#include "platform/Placement.h"

TEST(CentredOrigin, TruncatesAndKeepsOffNegative)
{
    const struct {
        int vw, vh, ow, oh, x, y;
    } cases[] = {
        {1920, 1080, 466, 318, 727, 381},
        {1921, 1081, 466, 318, 727, 381},   // halves are truncated
        {3840, 1080, 466, 318, 1687, 381},  // two displays side by side: the middle of both
        {400, 300, 466, 318, 0, 0},         // a desktop smaller than the window
        {467, 100, 466, 318, 0, 0},
    };
    for (const auto& c : cases) {
        const auto p = platform::CentredOrigin(c.vw, c.vh, c.ow, c.oh);
        EXPECT_EQ(p.x, c.x) << c.vw;
        EXPECT_EQ(p.y, c.y) << c.vh;
    }
}
