// A burst of pointer events queued before the menu reads any of them, as a loaded machine hands
// them over: each is handled at its own position, in order, and drags that start on the
// background start nothing.
#include <random>

#include "MenuFixture.h"

namespace test {
namespace {

using Kind = WindowEvent::Kind;

TEST_F(MenuTest, ABurstOfDragsFromTheBackgroundStartsNothing)
{
    Create();
    std::mt19937 random(19);
    const Pt anywhere[] = {Inside(1), Inside(2), Inside(3), Inside(4), Inside(5), Inside(6),
                           Inside(7), Inside(8), Inside(9), kOutside, {470, 262}, {-1, -1}};
    auto& script = hl().windows.script;
    for (int drag = 0; drag < 200; ++drag) {
        script.push_back({Kind::MouseMove, kBackground.x, kBackground.y});
        script.push_back({Kind::MouseDown, kBackground.x, kBackground.y});
        for (int step = 0; step < 6; ++step) {
            const Pt p = anywhere[random() % std::size(anywhere)];
            script.push_back({Kind::MouseMove, p.x, p.y});
        }
        const Pt end = anywhere[random() % std::size(anywhere)];
        script.push_back({Kind::MouseUp, end.x, end.y});
        // A right press on the tick box let go outside the window: nothing receives the release.
        script.push_back({Kind::MouseDown, Inside(8).x, Inside(8).y, MouseButton::Right});
        script.push_back({Kind::MouseUp, 470, 262, MouseButton::Right});
    }
    script.push_back({Kind::MouseMove, kBackground.x, kBackground.y});
    script.push_back({Kind::Close});
    EXPECT_EQ(app_->Run(), 0);
    exitCode = 0;
    EXPECT_TRUE(ShellCalls().empty());
    EXPECT_EQ(StartPageFlag, 0);
}

}  // namespace
}  // namespace test
