// The desktop programs' factor and placement, from plain numbers: what the desktop and the user
// ask, what lies whole on the monitors, where the frames go.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Scale.h"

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

TEST(Scale, EachSettingIsReadStrictlyAndABadOneIsToldAndPassedOver)
{
    const struct {
        const char* why;
        ScaleAsked asked;
        int factor;
        bool own;
        const char* complaint;  // the setting the one complaint names; nullptr for none
    } cases[] = {
        {"nothing asked", {}, 1, false, nullptr},
        // The desktop's scale, as Xft.dpi / 96 or a monitor's DPI / 96 gives it: the nearest whole, halves up.
        {"96 DPI", {nullptr, nullptr, nullptr, 96 / 96.0}, 1, false, nullptr},
        {"72 DPI: never below 1", {nullptr, nullptr, nullptr, 72 / 96.0}, 1, false, nullptr},
        {"no scale at all", {nullptr, nullptr, nullptr, 0.0}, 1, false, nullptr},
        {"a negative scale", {nullptr, nullptr, nullptr, -2.0}, 1, false, nullptr},
        {"120 DPI, 125 %", {nullptr, nullptr, nullptr, 120 / 96.0}, 1, false, nullptr},
        {"143 DPI, just under 150 %", {nullptr, nullptr, nullptr, 143 / 96.0}, 1, false, nullptr},
        {"144 DPI, 150 %: halves up", {nullptr, nullptr, nullptr, 144 / 96.0}, 2, false, nullptr},
        {"a half that arrives a hair short", {nullptr, nullptr, nullptr, 1.4999999999}, 2, false, nullptr},
        {"168 DPI, 175 %", {nullptr, nullptr, nullptr, 168 / 96.0}, 2, false, nullptr},
        {"191 DPI", {nullptr, nullptr, nullptr, 191 / 96.0}, 2, false, nullptr},
        {"192 DPI, 200 %", {nullptr, nullptr, nullptr, 192 / 96.0}, 2, false, nullptr},
        {"216 DPI, 225 %", {nullptr, nullptr, nullptr, 216 / 96.0}, 2, false, nullptr},
        {"240 DPI, 250 %: halves up", {nullptr, nullptr, nullptr, 240 / 96.0}, 3, false, nullptr},
        {"288 DPI, 300 %", {nullptr, nullptr, nullptr, 288 / 96.0}, 3, false, nullptr},
        {"8.4, the largest", {nullptr, nullptr, nullptr, 8.4}, 8, false, nullptr},
        {"8.5 is capped", {nullptr, nullptr, nullptr, 8.5}, 8, false, nullptr},
        {"1e10 is capped, not overflowed", {nullptr, nullptr, nullptr, 1e10}, 8, false, nullptr},
        {"GDK_SCALE before the desktop's", {nullptr, "3", nullptr, 1.0}, 3, false, nullptr},
        {"GDK_SCALE before QT_SCALE_FACTOR", {nullptr, "1", "2", std::nullopt}, 1, false, nullptr},
        {"QT_SCALE_FACTOR before the desktop's", {nullptr, nullptr, "1", 2.0}, 1, false, nullptr},
        {"QT_SCALE_FACTOR 1.25", {nullptr, nullptr, "1.25", std::nullopt}, 1, false, nullptr},
        {"QT_SCALE_FACTOR 1.5: halves up", {nullptr, nullptr, "1.5", std::nullopt}, 2, false, nullptr},
        {"QT_SCALE_FACTOR 1.75", {nullptr, nullptr, "1.75", 1.0}, 2, false, nullptr},
        {"QT_SCALE_FACTOR 2", {nullptr, nullptr, "2", std::nullopt}, 2, false, nullptr},
        {"QT_SCALE_FACTOR 2.5", {nullptr, nullptr, "2.5", std::nullopt}, 3, false, nullptr},
        {"QT_SCALE_FACTOR 8.5 is capped", {nullptr, nullptr, "8.5", std::nullopt}, 8, false, nullptr},
        {"QT_SCALE_FACTOR 9", {nullptr, nullptr, "9", 2.0}, 2, false, "QT_SCALE_FACTOR=\"9\""},
        {"QT_SCALE_FACTOR 0.5", {nullptr, nullptr, "0.5", std::nullopt}, 1, false, "QT_SCALE_FACTOR=\"0.5\""},
        {"QT_SCALE_FACTOR 2.", {nullptr, nullptr, "2.", std::nullopt}, 1, false, "QT_SCALE_FACTOR=\"2.\""},
        {"GDK_SCALE nonsense: the desktop's", {nullptr, "big", nullptr, 2.0}, 2, false, "GDK_SCALE=\"big\""},
        {"GDK_SCALE 99: too large", {nullptr, "99", nullptr, std::nullopt}, 1, false, "GDK_SCALE=\"99\""},
        {"GDK_SCALE 1e10: not a whole decimal", {nullptr, "1e10", nullptr, std::nullopt}, 1, false, "GDK_SCALE=\"1e10\""},
        {"GDK_SCALE 2.0: not whole", {nullptr, "2.0", "3", std::nullopt}, 3, false, "GDK_SCALE=\"2.0\""},
        {"GDK_SCALE empty: unset", {nullptr, "", "3", std::nullopt}, 3, false, nullptr},
        {"ORVANE_SCALE over everything", {"1", "3", "2", 3.0}, 1, true, nullptr},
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
        {"off X the toolkits' settings are not the desktop's", {nullptr, "2", "2", std::nullopt, false}, 1, false, nullptr},
        {"off X the desktop's scale holds", {nullptr, "3", "3", 1.5, false}, 2, false, nullptr},
        {"off X ORVANE_SCALE still holds", {"2", nullptr, nullptr, 3.0, false}, 2, true, nullptr},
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

TEST(Scale, OnOneMonitorTheFactorIsReducedUntilTheWindowAndItsFrameFitTheWorkArea)
{
    // The menu's client area is 460 x 289; openbox's frame adds 2 across and 26 down (as 1 a side,
    // 22 above and 4 below). The one monitor's work area is the whole of it here.
    const struct {
        const char* why;
        ScaleAsked asked;
        int frameWidth, frameHeight, areaWidth, areaHeight;
        int factor;
        const char* told;  // what the one line says of a reduced ORVANE_SCALE; nullptr for nothing
    } cases[] = {
        {"640 x 480, the desktop's 2", {nullptr, "2"}, 0, 0, 640, 480, 1, nullptr},
        {"800 x 600, the desktop's 2", {nullptr, "2"}, 0, 0, 800, 600, 1, nullptr},
        {"800 x 600 with a frame, Xft.dpi 192", {nullptr, nullptr, nullptr, 2.0}, 2, 26, 800, 600, 1, nullptr},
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
        const Borders frame{c.frameWidth / 2, c.frameWidth - c.frameWidth / 2, c.frameHeight == 0 ? 0 : 22, c.frameHeight == 0 ? 0 : c.frameHeight - 22};
        const Rect screen{0, 0, c.areaWidth, c.areaHeight};
        const platform::ScalePlan plan = platform::PlanScale(platform::ChooseScale(c.asked), {{screen, screen}}, 460, 289, frame);
        EXPECT_EQ(plan.factor, c.factor);
        // Centred on the screen, kept off negative where it does not fit at all.
        EXPECT_EQ(plan.outer.x, std::max((c.areaWidth - 460 * c.factor - c.frameWidth) / 2, 0));
        EXPECT_EQ(plan.outer.y, std::max((c.areaHeight - 289 * c.factor - c.frameHeight) / 2, 0));
        if (c.told == nullptr) EXPECT_TRUE(plan.complaints.empty()) << Lines(plan.complaints);
        else EXPECT_EQ(Lines(plan.complaints), std::string(c.told) + "\n");
    }
}

Monitor Screen(int x, int y, int w, int h) { return {{x, y, w, h}, {x, y, w, h}}; }

TEST(Scale, OnSeveralMonitorsTheWindowCentredOnTheDesktopLiesWholeOnThemElseOnTheMiddleOne)
{
    const Borders none{}, openbox{1, 1, 22, 4};
    const Monitor sideBySideSmall = Screen(0, 0, 1024, 768), sideBySideLarge = Screen(1024, 0, 1920, 1080);
    const Monitor above = Screen(0, 0, 1366, 768), below = Screen(0, 768, 1920, 1080);
    const struct {
        const char* why;
        std::vector<Monitor> monitors;
        ScaleAsked asked;
        Borders frame;
        int step;
        int factor;
        Point outer;
        const char* told;  // what the one line says of a reduced ORVANE_SCALE; nullptr for nothing
    } cases[] = {
        // At 3 and 2 the window's lower left would hang below the smaller monitor, where none shows it.
        {"1024 x 768 beside 1920 x 1080, the desktop's 3", {sideBySideSmall, sideBySideLarge}, {nullptr, "3"}, none, 1, 1, {1242, 395}, nullptr},
        {"the same with a frame", {sideBySideSmall, sideBySideLarge}, {nullptr, "3"}, openbox, 1, 1, {1241, 382}, nullptr},
        {"1366 x 768 above 1920 x 1080, the desktop's 3", {above, below}, {nullptr, "3"}, none, 1, 1, {730, 779}, nullptr},
        {"1366 x 768 above 1920 x 1080, ORVANE_SCALE 2", {above, below}, {"2"}, none, 1, 1, {730, 779},
         "ORVANE_SCALE=2 is reduced to 1: the window with its frame, 920 x 578, would not lie whole, centred on the desktop, "
         "within the work areas 1366 x 768 at 0,0 and 1920 x 1080 at 0,768"},
        {"a seam between alike monitors costs nothing", {Screen(0, 0, 1920, 1080), Screen(1920, 0, 1920, 1080)}, {nullptr, "3"}, openbox, 1, 3,
         {1229, 93}, nullptr},
        {"a seam onto a shorter monitor", {Screen(0, 0, 1920, 1080), Screen(1920, 0, 1920, 900)}, {"3"}, none, 1, 2, {1460, 251},
         "ORVANE_SCALE=3 is reduced to 2: the window with its frame, 1380 x 867, would not lie whole, centred on the desktop, "
         "within the work areas 1920 x 1080 at 0,0 and 1920 x 900 at 1920,0"},
        {"a panel on the left monitor's top edge", {{{0, 0, 1920, 1080}, {0, 100, 1920, 980}}, Screen(1920, 0, 1920, 1080)}, {nullptr, "3"},
         openbox, 1, 2, {1459, 238}, nullptr},
        {"the same panel, clear of a frameless window", {{{0, 0, 1920, 1080}, {0, 100, 1920, 980}}, Screen(1920, 0, 1920, 1080)},
         {nullptr, "3"}, none, 1, 3, {1230, 106}, nullptr},
        // One monitor: the title bar counts, known or guessed, and so do the panels.
        {"1600 x 900, no frame", {Screen(0, 0, 1600, 900)}, {nullptr, "3"}, none, 1, 3, {110, 16}, nullptr},
        {"1600 x 900 under metacity's title bar", {Screen(0, 0, 1600, 900)}, {nullptr, "3"}, {0, 0, 37, 0}, 1, 2, {340, 142}, nullptr},
        {"1600 x 900 under a frame guessed", {Screen(0, 0, 1600, 900)}, {nullptr, "3"}, platform::kFrameGuess, 1, 2, {336, 139}, nullptr},
        {"a top panel the centred window would reach under", {{{0, 0, 1280, 800}, {0, 100, 1280, 700}}}, {"2"}, openbox, 1, 1, {409, 242},
         "ORVANE_SCALE=2 is reduced to 1: the window with its frame, 922 x 604, would not lie whole, centred on the desktop, "
         "within the work area 1280 x 700 at 0,100"},
        {"a bottom panel it stays clear of", {{{0, 0, 1280, 800}, {0, 0, 1280, 770}}}, {"2"}, openbox, 1, 2, {179, 98}, nullptr},
        // Nothing lies whole across a gap: the monitor holding the desktop's middle takes the window.
        {"the middle in a gap: the first monitor", {Screen(0, 0, 1280, 1024), Screen(1380, 0, 1280, 1024)}, {"2"}, none, 1, 2, {180, 223},
         nullptr},
        {"the middle on the second monitor, past a gap", {Screen(0, 0, 800, 600), Screen(900, 0, 1280, 1024)}, {nullptr, "2"}, none, 1, 2,
         {1080, 223}, nullptr},
        {"the middle monitor's work area, not its bounds", {Screen(0, 0, 800, 600), {{900, 0, 1280, 1024}, {900, 40, 1280, 500}}},
         {"2"}, none, 1, 1, {1310, 145},
         "ORVANE_SCALE=2 is reduced to 1: the window with its frame, 920 x 578, would not fit the 1280 x 500 work area of its monitor"},
        // The desktop's origin is not added to the centre: left of the origin the window would
        // hang off the right monitor's edge.
        {"a monitor left of the origin", {Screen(-1024, 0, 1024, 768), Screen(0, 0, 1280, 800)}, {}, none, 1, 1, {410, 255}, nullptr},
        {"no monitors known", {}, {nullptr, "2"}, none, 1, 2, {0, 0}, nullptr},
        // Where the caller can only enlarge by multiples of a step, the factors between are passed over.
        {"steps of 2: 3 fits", {Screen(0, 0, 1920, 1080)}, {"3"}, none, 2, 3, {270, 106}, nullptr},
        {"steps of 2: 5 is reduced to 2", {Screen(0, 0, 1920, 1080)}, {"5"}, none, 2, 2, {500, 251},
         "ORVANE_SCALE=5 is reduced to 2: the window with its frame, 2300 x 1445, would not fit the 1920 x 1080 work area of its monitor"},
        {"steps of 2: nothing smaller fits", {Screen(0, 0, 640, 480)}, {"2"}, none, 2, 2, {0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const platform::ScalePlan plan = platform::PlanScale(platform::ChooseScale(c.asked), c.monitors, 460, 289, c.frame, c.step);
        EXPECT_EQ(plan.factor, c.factor);
        EXPECT_EQ(plan.outer.x, c.outer.x);
        EXPECT_EQ(plan.outer.y, c.outer.y);
        if (c.told == nullptr) EXPECT_TRUE(plan.complaints.empty()) << Lines(plan.complaints);
        else EXPECT_EQ(Lines(plan.complaints), std::string(c.told) + "\n");
    }
}

TEST(Scale, EveryPixelOfABoxMustLieInSomeArea)
{
    const std::vector<Rect> seam{{0, 0, 100, 100}, {100, 0, 100, 50}};
    const struct {
        const char* why;
        Rect box;
        std::vector<Rect> areas;
        bool covered;
    } cases[] = {
        {"inside one", {10, 10, 80, 80}, seam, true},
        {"exactly one", {0, 0, 100, 100}, seam, true},
        {"across the seam", {50, 10, 100, 40}, seam, true},
        {"one row below the shorter side", {50, 10, 100, 41}, seam, false},
        {"one column past the right", {150, 0, 51, 50}, seam, false},
        {"one row above the top", {0, -1, 10, 10}, seam, false},
        {"overlapping areas", {0, 0, 150, 100}, {{0, 0, 100, 100}, {50, 0, 100, 100}}, true},
        {"a one-pixel gap", {0, 0, 200, 10}, {{0, 0, 100, 100}, {101, 0, 100, 100}}, false},
        {"a hole amid four", {0, 0, 30, 30}, {{0, 0, 30, 10}, {0, 20, 30, 10}, {0, 0, 10, 30}, {20, 0, 10, 30}}, false},
        {"no areas", {0, 0, 1, 1}, {}, false},
        {"an empty area holds nothing", {0, 0, 1, 1}, {{0, 0, 0, 0}}, false},
        {"an empty box", {5, 5, 0, 0}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::CoveredBy(c.box, c.areas), c.covered);
    }
}

TEST(Scale, OnWaylandOurOwnSettingIsNotMultipliedByTheCompositorsFactor)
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

TEST(Desktop, TheMainWindowsFrameIsCentredOnTheWholeDesktop)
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

TEST(Desktop, TheBoxsFrameIsCentredOnTheMenusFrame)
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
