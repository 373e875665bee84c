// The Linux window's factor and placement, from plain numbers: what the desktop asks, what fits
// the work area, where the frames go.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/Desktop.h"
#include "platform/sdl/Scale.h"

namespace {

using platform::Borders;
using platform::Monitor;
using platform::Point;
using platform::Rect;
using platform::ScaleAsked;

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST(SdlScale, EachSettingIsReadStrictlyAndABadOneIsToldAndPassedOver)
{
    const struct {
        const char* why;
        ScaleAsked asked;
        int factor;
        bool own;
        const char* complaint;  // the setting the one complaint names; nullptr for none
    } cases[] = {
        {"nothing asked", {}, 1, false, nullptr},
        {"Xft.dpi 96", {nullptr, nullptr, nullptr, 96.0}, 1, false, nullptr},
        {"Xft.dpi 191", {nullptr, nullptr, nullptr, 191.0}, 1, false, nullptr},
        {"Xft.dpi 192", {nullptr, nullptr, nullptr, 192.0}, 2, false, nullptr},
        {"Xft.dpi 288", {nullptr, nullptr, nullptr, 288.0}, 3, false, nullptr},
        {"Xft.dpi 1e10 is capped, not overflowed", {nullptr, nullptr, nullptr, 1e10}, 8, false, nullptr},
        {"GDK_SCALE before Xft.dpi", {nullptr, "3", nullptr, 96.0}, 3, false, nullptr},
        {"GDK_SCALE before QT_SCALE_FACTOR", {nullptr, "1", "2", std::nullopt}, 1, false, nullptr},
        {"QT_SCALE_FACTOR's fraction dropped", {nullptr, nullptr, "1.75", 192.0}, 1, false, nullptr},
        {"QT_SCALE_FACTOR 2", {nullptr, nullptr, "2", std::nullopt}, 2, false, nullptr},
        {"QT_SCALE_FACTOR 8.5", {nullptr, nullptr, "8.5", std::nullopt}, 8, false, nullptr},
        {"QT_SCALE_FACTOR 9", {nullptr, nullptr, "9", 192.0}, 2, false, "QT_SCALE_FACTOR=\"9\""},
        {"QT_SCALE_FACTOR 0.5", {nullptr, nullptr, "0.5", std::nullopt}, 1, false, "QT_SCALE_FACTOR=\"0.5\""},
        {"QT_SCALE_FACTOR 2.", {nullptr, nullptr, "2.", std::nullopt}, 1, false, "QT_SCALE_FACTOR=\"2.\""},
        {"GDK_SCALE nonsense: Xft.dpi's", {nullptr, "big", nullptr, 192.0}, 2, false, "GDK_SCALE=\"big\""},
        {"GDK_SCALE 99: too large", {nullptr, "99", nullptr, std::nullopt}, 1, false, "GDK_SCALE=\"99\""},
        {"GDK_SCALE 1e10: not a whole decimal", {nullptr, "1e10", nullptr, std::nullopt}, 1, false, "GDK_SCALE=\"1e10\""},
        {"GDK_SCALE 2.0: not whole", {nullptr, "2.0", "3", std::nullopt}, 3, false, "GDK_SCALE=\"2.0\""},
        {"GDK_SCALE empty: unset", {nullptr, "", "3", std::nullopt}, 3, false, nullptr},
        {"ORVANE_SCALE over everything", {"1", "3", "2", 288.0}, 1, true, nullptr},
        {"ORVANE_SCALE 2 with nothing else", {"2", nullptr, nullptr, std::nullopt}, 2, true, nullptr},
        {"ORVANE_SCALE 8, the largest", {"8", "2", nullptr, std::nullopt}, 8, true, nullptr},
        {"ORVANE_SCALE 9", {"9", "2", nullptr, std::nullopt}, 2, false, "ORVANE_SCALE=\"9\""},
        {"ORVANE_SCALE 99", {"99", nullptr, nullptr, std::nullopt}, 1, false, "ORVANE_SCALE=\"99\""},
        {"ORVANE_SCALE 1e10", {"1e10", nullptr, nullptr, std::nullopt}, 1, false, "ORVANE_SCALE=\"1e10\""},
        {"ORVANE_SCALE 0", {"0", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"0\""},
        {"ORVANE_SCALE 0x2", {"0x2", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"0x2\""},
        {"ORVANE_SCALE +2", {"+2", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"+2\""},
        {"ORVANE_SCALE 2e0", {"2e0", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"2e0\""},
        {"ORVANE_SCALE 2.0", {"2.0", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"2.0\""},
        {"ORVANE_SCALE 1.5", {"1.5", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"1.5\""},
        {"ORVANE_SCALE 02", {"02", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\"02\""},
        {"ORVANE_SCALE with a blank", {" 2", "3", nullptr, std::nullopt}, 3, false, "ORVANE_SCALE=\" 2\""},
        {"ORVANE_SCALE empty: unset", {"", "3", nullptr, std::nullopt}, 3, false, nullptr},
        {"on Wayland the compositor scales", {nullptr, "2", "2", std::nullopt, false}, 1, false, nullptr},
        {"on Wayland ORVANE_SCALE still holds", {"2", nullptr, nullptr, std::nullopt, false}, 2, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const platform::ScaleChoice choice = platform::ChooseScale(c.asked);
        EXPECT_EQ(choice.factor, c.factor);
        EXPECT_EQ(choice.own, c.own);
        if (c.complaint == nullptr) {
            EXPECT_TRUE(choice.complaints.empty()) << Lines(choice.complaints);
        } else {
            ASSERT_EQ(choice.complaints.size(), 1u) << Lines(choice.complaints);
            EXPECT_EQ(choice.complaints[0].rfind(c.complaint, 0), 0u) << choice.complaints[0];
            EXPECT_NE(choice.complaints[0].find("passed over"), std::string::npos) << choice.complaints[0];
            EXPECT_EQ(choice.complaints[0].find('\n'), std::string::npos) << choice.complaints[0];
        }
    }
}

TEST(SdlScale, TheFactorIsReducedUntilTheWindowAndItsFrameFitTheWorkArea)
{
    // The menu's client area is 460 x 289; openbox's frame adds 2 across and 26 down.
    const struct {
        const char* why;
        ScaleAsked asked;
        int frameWidth, frameHeight, areaWidth, areaHeight;
        int factor;
        const char* told;  // what the one line says of a reduced ORVANE_SCALE; nullptr for nothing
    } cases[] = {
        {"640 x 480, the desktop's 2", {nullptr, "2"}, 0, 0, 640, 480, 1, nullptr},
        {"800 x 600, the desktop's 2", {nullptr, "2"}, 0, 0, 800, 600, 1, nullptr},
        {"800 x 600 with a frame, Xft.dpi 192", {nullptr, nullptr, nullptr, 192.0}, 2, 26, 800, 600, 1, nullptr},
        {"1280 x 800, the desktop's 2", {nullptr, "2"}, 0, 0, 1280, 800, 2, nullptr},
        {"1280 x 800 with a frame, the desktop's 2", {nullptr, "2"}, 2, 26, 1280, 800, 2, nullptr},
        {"1280 x 800, the desktop's 3", {nullptr, "3"}, 2, 26, 1280, 800, 2, nullptr},
        {"exactly 920 x 578", {nullptr, "2"}, 0, 0, 920, 578, 2, nullptr},
        {"one pixel short across", {nullptr, "2"}, 0, 0, 919, 578, 1, nullptr},
        {"the frame takes the last rows", {nullptr, "2"}, 2, 26, 1280, 600, 1, nullptr},
        {"the same rows without a frame", {nullptr, "2"}, 0, 0, 1280, 600, 2, nullptr},
        {"1920 x 1080 with a frame, the desktop's 3", {nullptr, "3"}, 2, 26, 1920, 1080, 3, nullptr},
        {"a work area of nothing", {nullptr, "2"}, 0, 0, 0, 0, 1, nullptr},
        {"ORVANE_SCALE 1 on 640 x 480", {"1"}, 2, 26, 640, 480, 1, nullptr},
        {"ORVANE_SCALE 2 on 640 x 480", {"2"}, 0, 0, 640, 480, 1,
         "ORVANE_SCALE=2 is reduced to 1: the window with its frame, 920 x 578, would not fit the 640 x 480 work area of its monitor"},
        {"ORVANE_SCALE 2 on 800 x 600", {"2"}, 2, 26, 800, 600, 1,
         "ORVANE_SCALE=2 is reduced to 1: the window with its frame, 922 x 604, would not fit the 800 x 600 work area of its monitor"},
        {"ORVANE_SCALE 8 on 1280 x 800", {"8", "1"}, 2, 26, 1280, 800, 2,
         "ORVANE_SCALE=8 is reduced to 2: the window with its frame, 3682 x 2338, would not fit the 1280 x 800 work area of its monitor"},
        {"ORVANE_SCALE 2 on 1280 x 800", {"2"}, 2, 26, 1280, 800, 2, nullptr},
        {"ORVANE_SCALE 8 where it fits", {"8", "1"}, 2, 26, 3840, 2400, 8, nullptr},
        {"ORVANE_SCALE 3 on Wayland", {"3", nullptr, nullptr, std::nullopt, false}, 0, 0, 1280, 800, 2,
         "ORVANE_SCALE=3 is reduced to 2: the window with its frame, 1380 x 867, would not fit the 1280 x 800 work area of its monitor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        platform::ScaleChoice choice = platform::ChooseScale(c.asked);
        platform::FitScale(choice, {460, 289, c.frameWidth, c.frameHeight, c.areaWidth, c.areaHeight});
        EXPECT_EQ(choice.factor, c.factor);
        if (c.told == nullptr) EXPECT_TRUE(choice.complaints.empty()) << Lines(choice.complaints);
        else EXPECT_EQ(Lines(choice.complaints), std::string(c.told) + "\n");
    }
}

TEST(SdlScale, OnWaylandOurOwnSettingIsNotMultipliedByTheCompositorsFactor)
{
    const struct {
        const char* own;
        const char* gdk;
        int compositor, factor;
        const char* told;
    } cases[] = {
        {"2", nullptr, 1, 2, nullptr},
        {"2", nullptr, 2, 1, nullptr},
        {"4", nullptr, 2, 2, nullptr},
        {"6", nullptr, 3, 2, nullptr},
        {"8", nullptr, 2, 4, nullptr},
        {"3", nullptr, 2, 1, "ORVANE_SCALE=3 is taken as 2: the compositor enlarges the window by 2 itself"},
        {"1", nullptr, 2, 1, "ORVANE_SCALE=1 is taken as 2: the compositor enlarges the window by 2 itself"},
        {nullptr, "2", 2, 1, nullptr},  // the desktop's factor is the compositor's business alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.own ? c.own : "-") << " at " << c.compositor);
        platform::ScaleChoice choice = platform::ChooseScale({c.own, c.gdk, nullptr, std::nullopt, false});
        platform::LeaveToTheCompositor(choice, c.compositor);
        EXPECT_EQ(choice.factor, c.factor);
        if (c.told == nullptr) EXPECT_TRUE(choice.complaints.empty()) << Lines(choice.complaints);
        else EXPECT_EQ(Lines(choice.complaints), std::string(c.told) + "\n");
    }
}

TEST(SdlDesktop, TheMainWindowsFrameIsCentredOnTheWholeDesktop)
{
    const Monitor single{{0, 0, 1280, 800}, {0, 0, 1280, 770}};
    // Two heads side by side, as Xinerama reports them: 1280 x 800 and 1024 x 768.
    const Monitor first{{0, 0, 1280, 800}, {0, 0, 1280, 800}}, second{{1280, 0, 1024, 768}, {1280, 0, 1024, 768}};
    const Monitor leftOfOrigin{{-1024, 0, 1024, 768}, {-1024, 0, 1024, 768}};
    const Monitor below{{1280, 900, 1024, 768}, {1280, 900, 1024, 768}};
    const Borders none{}, openbox{1, 1, 22, 4};
    const struct {
        const char* why;
        std::vector<Monitor> monitors;
        Borders frame;
        Borders knownToSdl;
        Point outer, asked;
        int openedOn;  // the index of the monitor whose work area the window must fit
    } cases[] = {
        {"one monitor, no window manager", {single}, none, none, {410, 255}, {410, 255}, 0},
        {"one monitor, a frame SDL does not know", {single}, openbox, none, {409, 242}, {409, 242}, 0},
        {"one monitor, a frame SDL knows", {single}, openbox, openbox, {409, 242}, {410, 264}, 0},
        {"two heads: the middle of both", {first, second}, none, none, {922, 255}, {922, 255}, 0},
        {"two heads and a known frame", {first, second}, openbox, openbox, {921, 242}, {922, 264}, 0},
        {"the second head first", {second, first}, none, none, {922, 255}, {922, 255}, 1},
        {"a head left of the origin: the origin not added", {leftOfOrigin, first}, none, none, {922, 255}, {922, 255}, 1},
        {"the middle between two heads: the first", {first, below}, none, none, {922, 689}, {922, 689}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Point outer = platform::MainWindowOuter(c.monitors, 460, 289, c.frame);
        EXPECT_EQ(outer.x, c.outer.x);
        EXPECT_EQ(outer.y, c.outer.y);
        const Point asked = platform::PositionToAsk(outer, c.knownToSdl);
        EXPECT_EQ(asked.x, c.asked.x);
        EXPECT_EQ(asked.y, c.asked.y);
        EXPECT_EQ(platform::MonitorOpenedOn(c.monitors), &c.monitors[std::size_t(c.openedOn)]);
    }
    EXPECT_EQ(platform::MonitorOpenedOn({}), nullptr);
}

TEST(SdlDesktop, TheBoxsFrameIsCentredOnTheMenusFrame)
{
    const Borders none{}, openbox{1, 1, 22, 4}, dialog{2, 2, 20, 2};
    const struct {
        const char* why;
        Rect menu;  // the menu's client area on the screen
        Borders menuFrame;
        int width, height;
        Borders boxFrame;
        Point outer;
    } cases[] = {
        {"no window manager", {410, 255, 460, 289}, none, 300, 120, none, {490, 339}},
        {"alike frames: the client areas centred too", {410, 277, 460, 289}, openbox, 300, 120, openbox, {489, 339}},
        {"a thinner dialog frame", {410, 277, 460, 289}, openbox, 300, 120, dialog, {488, 341}},
        {"a box wider than the menu", {0, 0, 460, 289}, none, 470, 120, none, {-5, 84}},
        {"twice the size", {180, 111, 920, 578}, none, 600, 240, none, {340, 280}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Point outer = platform::BoxOuter(c.menu, c.menuFrame, c.width, c.height, c.boxFrame);
        EXPECT_EQ(outer.x, c.outer.x);
        EXPECT_EQ(outer.y, c.outer.y);
    }
}

}  // namespace
