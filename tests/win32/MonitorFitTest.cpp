// The window moved to a monitor of another DPI: the factor that fits that monitor's work area, at
// the place the system suggests, moved only as far as keeps it whole there.
#include <gtest/gtest.h>

#include "platform/win32/MonitorFit.h"

namespace {

using platform::Borders;
using platform::FitOnWorkArea;
using platform::Rect;

TEST(FitOnWorkArea, FactorAndPlace)
{
    // A frame of 8 pixels each side and a 31-pixel caption with its top border: 16 wide, 39 high.
    const Borders frame{8, 8, 31, 8};
    const struct {
        const char* what;
        int factor;
        Rect area;
        int x, y;              // the suggested corner
        int factorWanted, xWanted, yWanted;
    } cases[] = {
        {"fits where suggested", 2, {1920, 0, 2560, 1400}, 2000, 100, 2, 2000, 100},
        {"fits exactly at the far corner", 2, {0, 0, 936, 617}, 0, 0, 2, 0, 0},
        {"one pixel too narrow: a factor less", 2, {0, 0, 935, 617}, 0, 0, 1, 0, 0},
        {"one row too low: a factor less", 2, {0, 0, 936, 616}, 0, 0, 1, 0, 0},
        {"over the right and bottom edges: moved back in", 2, {0, 0, 1920, 1040}, 1500, 900, 2, 1920 - 936, 1040 - 617},
        {"left of and above the area: moved in", 3, {-1920, -200, 1920, 1080}, -2500, -400, 3, -1920, -200},
        {"a work area off the origin, below a panel", 2, {0, 40, 1280, 760}, 100, 10, 2, 100, 40},
        {"3 does not fit a 1366 x 728 area, 2 does", 3, {0, 0, 1366, 728}, 200, 50, 2, 200, 50},
        {"even 1 is too large: the top-left corner stays on the area", 1, {100, 100, 400, 250}, 50, 300, 1, 100, 100},
        {"a factor below 1 is taken as 1", 0, {0, 0, 1920, 1080}, 10, 10, 1, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = FitOnWorkArea(c.factor, c.area, {c.x, c.y}, 460, 289, frame);
        EXPECT_EQ(fit.factor, c.factorWanted);
        EXPECT_EQ(fit.outer.x, c.xWanted);
        EXPECT_EQ(fit.outer.y, c.yWanted);
    }
}

}  // namespace
