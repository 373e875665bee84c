// The window's controls where the menu's layout puts them, and which control a pointer event
// reaches at every corner of every button and just beside it. The rectangles are written out
// here, not read from the model: a layout table changed by mistake must fail these tests.
#include "MenuFixture.h"

#include <string>
#include <vector>

namespace test {
namespace {

// Control, Left, Top, Width, Height in client pixels; stacked in this order, the last on top.
struct LayoutRect {
    const char* control;
    int left, top, width, height;
};
constexpr LayoutRect kBackgroundRect{"Image1", 0, 0, 460, 289};
constexpr LayoutRect kButtonRects[] = {
    {"Image2", 294, 66, 108, 36},   // Play
    {"Image3", 294, 101, 153, 29},  // Install
    {"Image4", 295, 128, 132, 32},  // Uninstall
    {"Image5", 296, 159, 95, 29},   // Demos
    {"Image6", 296, 187, 89, 34},   // Exit
    {"Image7", 295, 219, 146, 28},  // On-line shop
    {"Image8", 233, 246, 153, 24},  // Website
    {"Image9", 434, 255, 29, 26},   // the start-page tick box, three columns past the client area
    {"Image10", 1, 248, 121, 36},   // Game art
};
constexpr int kClientWidth = 460, kClientHeight = 289;

bool Holds(const LayoutRect& r, int x, int y)
{
    return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
}

// What an uncaptured event at a client point reaches, and where in that control: the topmost
// rectangle holding the point, the background elsewhere in the client area, nothing outside it.
std::string ExpectedReceiver(int x, int y)
{
    if (x < 0 || y < 0 || x >= kClientWidth || y >= kClientHeight) return "nothing";
    const LayoutRect* top = &kBackgroundRect;
    for (const LayoutRect& r : kButtonRects)
        if (Holds(r, x, y)) top = &r;
    return std::string(top->control) + " at " + std::to_string(x - top->left) + "," + std::to_string(y - top->top);
}

class LayoutHit : public MenuTest {
protected:
    std::vector<std::string> heard;

    // Every control and the form tell which of them a press or a release reached, and run
    // nothing: only the routing is under test here.
    void ListenEverywhere()
    {
        auto listen = [this](vcl::TControl& c) {
            const std::string name = c.Name;
            c.OnMouseDown = [this, name](TObject*, TMouseButton, TShiftState, int x, int y) {
                heard.push_back("down " + name + " at " + std::to_string(x) + "," + std::to_string(y));
            };
            c.OnMouseUp = [this, name](TObject*, TMouseButton, TShiftState, int x, int y) {
                heard.push_back("up " + name + " at " + std::to_string(x) + "," + std::to_string(y));
            };
        };
        listen(*Form1);
        for (const auto& c : Form1->Controls()) listen(*c);
    }

    // A right press and release (no capture) at a point: what each reached.
    std::vector<std::string> ClickAt(int x, int y)
    {
        heard.clear();
        Down({x, y}, MouseButton::Right);
        Up({x, y}, MouseButton::Right);
        return heard;
    }
};

TEST_F(LayoutHit, TheActivationGivesEveryControlItsRectangle)
{
    Start();
    const auto& controls = Form1->Controls();
    ASSERT_EQ(controls.size(), 10u);
    std::vector<LayoutRect> expected{kBackgroundRect};
    expected.insert(expected.end(), std::begin(kButtonRects), std::end(kButtonRects));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const vcl::TControl& c = *controls[i];
        const LayoutRect& r = expected[i];
        EXPECT_EQ(c.Name, r.control) << "stacking place " << i;
        EXPECT_EQ((std::vector<int>{c.Left, c.Top, c.Width, c.Height}), (std::vector<int>{r.left, r.top, r.width, r.height}))
            << r.control;
    }
    EXPECT_EQ(Form1->ClientWidth, kClientWidth);
    EXPECT_EQ(Form1->ClientHeight, kClientHeight);
}

TEST_F(LayoutHit, EveryCornerOfEveryButtonAndItsNeighboursReachTheRightControl)
{
    Start();
    ListenEverywhere();
    for (const LayoutRect& r : kButtonRects) {
        for (int cornerX : {r.left, r.left + r.width - 1})
            for (int cornerY : {r.top, r.top + r.height - 1})
                for (int dx : {-1, 0, 1})
                    for (int dy : {-1, 0, 1}) {
                        const int x = cornerX + dx, y = cornerY + dy;
                        SCOPED_TRACE(std::string(r.control) + ", point " + std::to_string(x) + "," + std::to_string(y));
                        const std::string who = ExpectedReceiver(x, y);
                        const std::vector<std::string> expected =
                            who == "nothing" ? std::vector<std::string>{} : std::vector<std::string>{"down " + who, "up " + who};
                        EXPECT_EQ(ClickAt(x, y), expected);
                    }
    }
}

// Points the layout makes special, written out with their receivers.
TEST_F(LayoutHit, TheEdgesOfTheClientAreaAndTheSharedRows)
{
    const struct {
        int x, y;
        const char* receiver;  // control and position in it, or nothing
    } points[] = {
        {459, 255, "Image9 at 25,0"},   {459, 280, "Image9 at 25,25"}, {460, 255, nullptr}, {460, 268, nullptr},
        {461, 268, nullptr},            {462, 280, nullptr},           {463, 268, nullptr}, {459, 288, "Image1 at 459,288"},
        {459, 289, nullptr},            {0, 0, "Image1 at 0,0"},       {-1, 0, nullptr},    {0, -1, nullptr},
        {440, 219, "Image7 at 145,0"},  {441, 219, "Image1 at 441,219"}, {440, 246, "Image7 at 145,27"},
        {300, 101, "Image3 at 6,0"},    {401, 101, "Image3 at 107,0"},   {402, 100, "Image1 at 402,100"},
        {446, 129, "Image3 at 152,28"}, {447, 129, "Image1 at 447,129"}, {426, 129, "Image4 at 131,1"},
        {384, 220, "Image7 at 89,1"},   {385, 246, "Image8 at 152,0"},   {386, 246, "Image7 at 91,27"},
        {121, 283, "Image10 at 120,35"}, {122, 283, "Image1 at 122,283"},
    };
    Start();
    ListenEverywhere();
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const std::vector<std::string> expected =
            p.receiver ? std::vector<std::string>{std::string("down ") + p.receiver, std::string("up ") + p.receiver}
                       : std::vector<std::string>{};
        EXPECT_EQ(ClickAt(p.x, p.y), expected);
    }
}

// With the window's own handlers: a release in the tick box's columns past the client area
// reaches nothing and ticks nothing, whichever button is let go; in its last visible column it ticks.
TEST_F(LayoutHit, AReleasePastTheClientAreaTicksNothing)
{
    Start();
    for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle})
        for (int x : {460, 461, 462})
            for (int y : {255, 268, 280}) {
                Up({x, y}, b);
                EXPECT_EQ(StartPageFlag, 0) << "a release at " << x << "," << y;
            }
    Up({459, 268}, MouseButton::Right);
    EXPECT_EQ(StartPageFlag, 1);
    EXPECT_EQ(States[8], menu::Pressed);
}

}  // namespace
}  // namespace test
