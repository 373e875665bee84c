#include <gtest/gtest.h>

#include "menu/Buttons.h"

namespace {

using namespace menu;

TEST(RestingState, FollowsTheInstallationAndTheTickBox)
{
    const struct {
        bool installed;
        std::int32_t flag;
        std::array<std::uint8_t, 9> states;
    } cases[] = {
        {false, 0, {Disabled, Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal}},
        {false, 1, {Disabled, Normal, Disabled, Normal, Normal, Normal, Normal, Pressed, Normal}},
        {true, 0, {Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal, Normal}},
        {true, 1, {Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Pressed, Normal}},
        {true, 2, {Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal, Normal}},   // only exactly 1 ticks
        {false, -1, {Disabled, Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.installed) + " flag " + std::to_string(c.flag));
        for (ButtonId id = kFirstButton; id <= kLastButton; ++id)
            EXPECT_EQ(RestingState(id, c.installed, c.flag), c.states[id - 1]) << int(id);
    }
}

TEST(ApplyRestingStates, RepaintsChangedButtonsInAscendingOrder)
{
    StateTable states{};
    states.fill(Unset);
    std::vector<ButtonId> painted;
    const Repaint record = [&](ButtonId id) { painted.push_back(id); };
    ApplyRestingStates(states, false, 0, record);
    EXPECT_EQ(painted, (std::vector<ButtonId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    painted.clear();
    ApplyRestingStates(states, false, 0, record);
    EXPECT_TRUE(painted.empty());
    states[4] = Hover;
    states[9] = Pressed;
    ApplyRestingStates(states, true, 1, record);
    EXPECT_EQ(painted, (std::vector<ButtonId>{1, 2, 3, 4, 8, 9}));
}

TEST(HoverRule, MovesTheHighlightWithTheOldButtonRepaintedFirst)
{
    StateTable states{};
    for (ButtonId id = 1; id <= 9; ++id) states[id] = Normal;
    std::vector<ButtonId> painted;
    const Repaint record = [&](ButtonId id) { painted.push_back(id); };
    HoverRule(states, 1, record);
    HoverRule(states, 1, record);  // inside the highlighted button: nothing
    HoverRule(states, 2, record);
    EXPECT_EQ(painted, (std::vector<ButtonId>{1, 1, 2}));
    EXPECT_EQ(states[1], Normal);
    EXPECT_EQ(states[2], Hover);
}

TEST(Layout, OnlyTheTabledRowsOverlap)
{
    int overlaps = 0;
    for (const auto& a : kButtons)
        for (const auto& b : kButtons) {
            if (a.id >= b.id) continue;
            const bool cols = a.left < b.left + b.width && b.left < a.left + a.width;
            const bool rows = a.top < b.top + b.height && b.top < a.top + a.height;
            if (cols && rows) {
                ++overlaps;
                EXPECT_EQ(b.id, a.id + 1) << "only neighbours in the column overlap";
            }
        }
    EXPECT_EQ(overlaps, 6);
}

}  // namespace
