// Hover, press and release looks and the routing of pointer events to the controls.
#include "MenuFixture.h"

#include <random>

namespace test {
namespace {

using menu::ButtonId;
using menu::Disabled;
using menu::Hover;
using menu::Normal;
using menu::Pressed;
using menu::Unset;
using Kind = WindowEvent::Kind;

// What one pointer event does to button k = Demos (4), with Install (2) as the other button j.
struct StateCase {
    std::uint8_t before;
    const char* event;  // "move k", "press k", "move j", "background"
    std::uint8_t after;
    std::vector<ButtonId> repaints;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << int(c.before) << ", " << c.event; }

class PointerState : public MenuTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PointerState, FollowsTheTable)
{
    const ButtonId k = 4, j = 2;
    const StateCase& c = GetParam();
    Start();
    States[k] = c.before;
    Form1->SetImage(k);
    repaints.clear();
    const std::string e = c.event;
    if (e == "move k") Move(Inside(k));
    else if (e == "press k") Down(Inside(k), MouseButton::Right);  // a right press captures nothing
    else if (e == "move j") Move(Inside(j));
    else Move(kBackground);
    EXPECT_EQ(States[k], c.after);
    const std::vector<ButtonId> expected = c.repaints;
    EXPECT_EQ(repaints, expected);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
}

std::string CaseName(const StateCase& c)
{
    const char* names[] = {"Disabled", "Normal", "Hover", "Pressed"};
    std::string event = c.event;
    for (auto& ch : event)
        if (ch == ' ') ch = '_';
    return std::string(c.before == Unset ? "Unset" : names[c.before]) + "_" + event;
}

constexpr ButtonId kK = 4, kJ = 2;
INSTANTIATE_TEST_SUITE_P(, PointerState, ::testing::Values(
    StateCase{Disabled, "move k", Disabled, {}},    StateCase{Disabled, "press k", Disabled, {}},
    StateCase{Disabled, "move j", Disabled, {kJ}},  StateCase{Disabled, "background", Normal, {kK}},
    StateCase{Normal, "move k", Hover, {kK}},       StateCase{Normal, "press k", Pressed, {kK}},
    StateCase{Normal, "move j", Normal, {kJ}},      StateCase{Normal, "background", Normal, {}},
    StateCase{Hover, "move k", Hover, {}},          StateCase{Hover, "press k", Pressed, {kK}},
    StateCase{Hover, "move j", Normal, {kK, kJ}},   StateCase{Hover, "background", Normal, {kK}},
    StateCase{Pressed, "move k", Pressed, {}},      StateCase{Pressed, "press k", Pressed, {kK}},
    StateCase{Pressed, "move j", Pressed, {kJ}},    StateCase{Pressed, "background", Normal, {kK}},
    StateCase{Unset, "move k", Hover, {kK}},        StateCase{Unset, "press k", Pressed, {kK}},
    StateCase{Unset, "move j", Unset, {kJ}},        StateCase{Unset, "background", Normal, {kK}}),
    [](const auto& info) { return CaseName(info.param); });

// A control holds the columns Left to Left+Width-1 and the rows Top to Top+Height-1: its right
// and bottom edges are the first column and row outside it.
TEST_F(MenuTest, AButtonHoldsItsRectangleAndNotItsEdges)
{
    Start();
    for (const auto& b : menu::kButtons) {
        SCOPED_TRACE(int(b.id));
        const vcl::TControl& c = *Form1->Controls()[b.id];
        EXPECT_TRUE(c.Contains(b.left, b.top));
        EXPECT_TRUE(c.Contains(b.left + b.width - 1, b.top + b.height - 1));
        EXPECT_FALSE(c.Contains(b.left + b.width, b.top));
        EXPECT_FALSE(c.Contains(b.left, b.top + b.height));
        EXPECT_FALSE(c.Contains(b.left - 1, b.top));
        EXPECT_FALSE(c.Contains(b.left, b.top - 1));
    }
}

// Records every press and release that reaches a control, then runs its handler.
class Routing : public MenuTest {
protected:
    std::vector<std::string> log;
    void Watch()
    {
        for (const auto& c : Form1->Controls()) {
            auto* control = c.get();
            auto up = control->OnMouseUp;
            auto down = control->OnMouseDown;
            if (up) control->OnMouseUp = [this, control, up](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                log.push_back(control->Name + " up " + Name(b) + " " + std::to_string(x) + "," + std::to_string(y));
                up(s, b, sh, x, y);
            };
            if (down) control->OnMouseDown = [this, control, down](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                log.push_back(control->Name + " down " + Name(b) + ((sh & vcl::ssDouble) ? " double" : ""));
                down(s, b, sh, x, y);
            };
        }
    }
    static std::string Name(TMouseButton b)
    {
        return b == TMouseButton::Left ? "left" : b == TMouseButton::Right ? "right" : "middle";
    }
    int Opened(const std::string& file) const
    {
        int n = 0;
        for (const auto& call : headless::Get().journal.Of({"ShellExecute"})) n += call.file == file;
        return n;
    }
};

TEST_F(Routing, InTheSharedRowsTheLowerButtonReceives)
{
    const struct {
        Pt at;
        const char* receiver;
    } rows[] = {{{300, 100}, "Image2"}, {{300, 101}, "Image3"}, {{401, 101}, "Image3"}, {{300, 127}, "Image3"},
                {{300, 128}, "Image4"}, {{300, 129}, "Image4"}, {{300, 159}, "Image5"}, {{300, 187}, "Image6"},
                {{300, 219}, "Image7"}, {{300, 220}, "Image7"}, {{300, 246}, "Image8"}, {{293, 101}, "Image1"},
                {{0, 248}, "Image1"}, {{1, 248}, "Image10"}, {{121, 283}, "Image10"}, {{122, 283}, "Image1"},
                {{121, 284}, "Image1"}, {{300, 269}, "Image8"}, {{300, 270}, "Image1"}, {{385, 250}, "Image8"}, {{386, 250}, "Image1"}};
    Start();
    Watch();
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.at.x) + "," + std::to_string(r.at.y));
        // Right presses capture nothing; Image1 has no press handler, so it logs nothing.
        log.clear();
        Down(r.at, MouseButton::Right);
        Up(kOutside, MouseButton::Right);
        const std::string expected = std::string(r.receiver) == "Image1" ? "" : std::string(r.receiver) + " down right";
        EXPECT_EQ(log.empty() ? "" : log.front(), expected);
    }
    // Movement in a shared row highlights the lower button.
    Move(kBackground);
    Move({300, 101});
    EXPECT_EQ(States[2], Hover);
}

TEST_F(Routing, MovementOverTheTickBoxChangesNothing)
{
    Start();
    Move(Inside(2));
    repaints.clear();
    Move(Inside(8));
    EXPECT_EQ(States[2], Hover);
    EXPECT_EQ(States[8], Normal);
    EXPECT_TRUE(repaints.empty());
    // The tick box's columns past the client area receive nothing.
    Move({461, 260});
    EXPECT_EQ(States[2], Hover);
}

TEST_F(Routing, LeftCaptureKeepsThePressedLookWhereverThePointerGoes)
{
    Start();
    Watch();
    Move(Inside(4));
    Down(Inside(4));
    EXPECT_TRUE(hl().windows.captured);
    const auto opens = hl().journal.Of({"OpenKey"}).size();
    repaints.clear();
    for (Pt p : {Inside(2), kBackground, kOutside, Inside(9), Pt{500, 100}}) Move(p);
    EXPECT_EQ(StatesNow(), (std::vector<std::uint8_t>{Disabled, Normal, Disabled, Pressed, Normal, Normal, Normal, Normal, Normal}));
    EXPECT_TRUE(repaints.empty());
    EXPECT_EQ(hl().journal.Of({"OpenKey"}).size(), opens) << "no refresh during the capture";
    Up(kOutside);
    EXPECT_FALSE(hl().windows.captured);
    EXPECT_EQ(Opened("demki\\index.chm"), 1);
    ASSERT_FALSE(log.empty()) << "the release reached no control";
    EXPECT_EQ(log.back(), "Image5 up left " + std::to_string(kOutside.x - 296) + "," + std::to_string(kOutside.y - 159));
    EXPECT_EQ(States[4], Normal);
}

TEST_F(Routing, ALeftPressOnTheBackgroundCapturesForTheBackground)
{
    Start();
    Down(kBackground);
    Move(Inside(4));
    EXPECT_EQ(States[4], Normal) << "dragging from the background highlights nothing";
    Up(Inside(4));
    EXPECT_TRUE(ShellCalls().empty()) << "and starts nothing";
}

TEST_F(Routing, RightAndMiddleButtonsCaptureNothing)
{
    Start();
    Watch();
    Down(Inside(4), MouseButton::Right);
    EXPECT_FALSE(hl().windows.captured);
    Move(Inside(2));
    EXPECT_EQ(States[4], Pressed);
    EXPECT_EQ(States[2], Hover);
    Move(kBackground);
    EXPECT_EQ(States[4], Normal);
    // A right press on the background, released over a button, runs that button's release.
    Down(kBackground, MouseButton::Right);
    Up(Inside(9), MouseButton::Right);
    EXPECT_EQ(Opened("Art Book.pdf"), 1);
    // A middle release outside the window goes nowhere.
    Down(Inside(4), MouseButton::Middle);
    Up(kOutside, MouseButton::Middle);
    EXPECT_EQ(Opened("demki\\index.chm"), 0);
    EXPECT_EQ(States[4], Pressed);
    EXPECT_EQ(log, (std::vector<std::string>{"Image5 down right", "Image10 up right 60,18", "Image5 down middle"}));
}

TEST_F(Routing, ARightClickDuringALeftCaptureGoesToTheCapturingButton)
{
    Start();
    Watch();
    Down(Inside(4));
    Down(Inside(2), MouseButton::Right);
    Up(Inside(2), MouseButton::Right);
    EXPECT_TRUE(hl().windows.captured) << "the right release does not end the left capture";
    Up(Inside(2));
    EXPECT_EQ(Opened("demki\\index.chm"), 2);
    EXPECT_EQ(States[2], Normal);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "Image5 down right");
}

TEST_F(Routing, ADoubleClickIsPressReleasePressRelease)
{
    Start();
    Watch();
    Down(Inside(4));
    Up(Inside(4));
    Down(Inside(4), MouseButton::Left, true);
    Up(Inside(4));
    EXPECT_EQ(log, (std::vector<std::string>{"Image5 down left", "Image5 up left 47,14", "Image5 down left double",
                                             "Image5 up left 47,14"}));
    EXPECT_EQ(Opened("demki\\index.chm"), 2);
}

TEST_F(Routing, CancelModeDeliversTheReleaseAtOnce)
{
    Start();
    Watch();
    Down(Inside(4));
    CancelMode();
    EXPECT_FALSE(hl().windows.captured);
    ASSERT_FALSE(log.empty()) << "the cancel reached no control";
    EXPECT_EQ(log.back(), "Image5 up left -1,-1");
    EXPECT_EQ(Opened("demki\\index.chm"), 1);
    CancelMode();  // nothing captured: nothing happens
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Routing, APressOnADisabledButtonChangesNoLook)
{
    Start();
    repaints.clear();
    Down(Inside(1));
    Up(Inside(1));
    EXPECT_EQ(States[1], Disabled);
    EXPECT_TRUE(repaints.empty());
    // Exit's press has no Disabled test: it always shows its pressed look.
    States[5] = Disabled;
    Down(Inside(5), MouseButton::Right);
    EXPECT_EQ(States[5], Pressed);
}

TEST_F(Routing, PointerInputWaitsForTheFirstActivationAndIsHandledRightAfterIt)
{
    // The window is shown without the focus; input arrives before the focus does.
    hl().windows.focusOnShow = false;
    Start();
    for (Pt p : {Pt{300, 10}, Pt{200, 50}, Pt{10, 10}, Pt{100, 150}}) {
        Move(p);
        Click(p);
        Click(p, MouseButton::Right);
    }
    Move(Inside(4));
    Send({Kind::Expose});
    EXPECT_EQ(hl().windows.presents, 0) << "nothing is shown before the activation";
    EXPECT_TRUE(repaints.empty());
    EXPECT_TRUE(ShellCalls().empty());
    EXPECT_FALSE(exitCode);
    EXPECT_EQ(StatesNow(), std::vector<std::uint8_t>(9, Disabled));
    EXPECT_FALSE(hl().windows.captured);
    Send({Kind::FocusIn});
    // The activation paints all nine; then the held input, in order, ends over Demos.
    ASSERT_EQ(repaints.size(), 10u);
    EXPECT_EQ(std::vector<ButtonId>(repaints.begin(), repaints.begin() + 9), (std::vector<ButtonId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(repaints.back(), 4);
    EXPECT_EQ(States[4], Hover);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
}

TEST_F(MenuTest, HeldInputIsHandledOldestFirst)
{
    hl().windows.focusOnShow = false;
    Start();
    Click(Inside(4));  // Demos
    Click(Inside(9));  // Art Book
    Move(Inside(6));   // onto Shop
    ASSERT_TRUE(ShellCalls().empty());
    Send({Kind::FocusIn});
    EXPECT_EQ(hl().journal.Described({"ShellExecute"}),
              (std::vector<std::string>{"ShellExecute open|demki\\index.chm|||1 @D:\\", "ShellExecute open|Art Book.pdf|||1 @D:\\"}));
    EXPECT_EQ(States[6], Hover);
    EXPECT_EQ(States[4], Normal);
    EXPECT_EQ(States[9], Normal);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
}

TEST_F(MenuTest, HeldInputKeepsTheOldestUpToItsLimit)
{
    hl().windows.focusOnShow = false;
    Start();
    constexpr std::size_t kLimit = vcl::TApplication::kMaxHeldEvents;
    Click(Inside(4));  // Demos: the first two held
    for (std::size_t held = 2; held < kLimit - 1; ++held) Move(Inside(5));
    Move(Inside(6));   // onto Shop: the last one kept
    Click(Inside(9));  // Art Book: past the limit, dropped
    Move(Inside(7));
    Send({Kind::FocusIn});
    EXPECT_EQ(hl().journal.Described({"ShellExecute"}), (std::vector<std::string>{"ShellExecute open|demki\\index.chm|||1 @D:\\"}));
    EXPECT_EQ(States[6], Hover);
    EXPECT_EQ(States[5], Normal);
    EXPECT_EQ(States[7], Normal);
    EXPECT_EQ(States[9], Normal) << "the press on Art Book was past the limit";
    EXPECT_FALSE(hl().windows.captured);
}

// Input held for the activation, whose refresh fails and shows a box: once the box is closed,
// the pointer may be anywhere. Held movements are then one movement where the pointer is now.
struct HeldAcrossABoxCase {
    const char* name;
    std::optional<platform::Point> pointerNow;  // nothing: outside the window
    bool clickDemosBetween;                     // a held click on Demos between the movements
    std::size_t boxes;                          // shown in all, the activation's included
    ButtonId hovered;                           // 0: none
};

void PrintTo(const HeldAcrossABoxCase& c, std::ostream* os) { *os << c.name; }

class HeldAcrossABox : public MenuTest, public ::testing::WithParamInterface<HeldAcrossABoxCase> {};

TEST_P(HeldAcrossABox, MovementsTakeThePointersPlaceNow)
{
    const HeldAcrossABoxCase& c = GetParam();
    SetInstallValue(platform::kRegDword, {1, 0, 0, 0});
    hl().windows.focusOnShow = false;
    Start();
    // The window opened under the pointer, which moved over its background before the focus came.
    for (int x : {150, 151, 152}) Move({x, 120});
    if (c.clickDemosBetween) Click(Inside(4));
    for (int x : {153, 154}) Move({x, 120});
    ASSERT_TRUE(hl().windows.errorBoxes.empty());
    hl().windows.onErrorBox = [&](const headless::Windows::Box&) { hl().windows.pointer = c.pointerNow; };
    Send({Kind::FocusIn});
    EXPECT_EQ(hl().windows.errorBoxes.size(), c.boxes);
    for (const auto& box : hl().windows.errorBoxes) EXPECT_EQ(box.text, "Invalid data type for ''");
    // The refresh never ran: what the pointer did shows on Unset buttons alone.
    for (ButtonId id = 1; id <= 9; ++id) {
        const std::uint8_t expected = id == c.hovered ? Hover : id == 4 && c.clickDemosBetween ? Normal : Unset;
        EXPECT_EQ(States[id], expected) << "button " << int(id);
    }
    EXPECT_EQ(hl().journal.Described({"ShellExecute"}),
              c.clickDemosBetween ? std::vector<std::string>{"ShellExecute open|demki\\index.chm|||1 @D:\\"} : std::vector<std::string>{});
    // A movement over the background after the box still brings it back.
    const std::size_t before = hl().windows.errorBoxes.size();
    hl().windows.onErrorBox = nullptr;
    Move(kBackground);
    EXPECT_EQ(hl().windows.errorBoxes.size(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(, HeldAcrossABox, ::testing::Values(
    // Gone from the window: the held movements over the background are not replayed.
    HeldAcrossABoxCase{"PointerOutside", std::nullopt, false, 1, 0},
    HeldAcrossABoxCase{"PointerOutsideAClickBetween", std::nullopt, true, 1, 0},
    // Over Demos now: one movement there lights it, and the failing refresh does not run.
    HeldAcrossABoxCase{"PointerOverDemos", platform::Point{340, 170}, false, 1, 4},
    // Resting on the background: one movement there, which fails and shows one box more, not
    // one for each held movement. After the click, the second run does the same.
    HeldAcrossABoxCase{"PointerOverTheBackground", platform::Point{20, 20}, false, 2, 0},
    HeldAcrossABoxCase{"PointerOverTheBackgroundAClickBetween", platform::Point{20, 20}, true, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Routing, AnErrorBoxCancelsAPressBeforeItShows)
{
    Start();
    Down(kBackground);  // a press on the background captures the pointer for it
    ASSERT_TRUE(hl().windows.captured);
    SetInstallValue(platform::kRegDword, {1, 0, 0, 0});
    std::optional<bool> capturedAtTheBox;
    hl().windows.onErrorBox = [&](const headless::Windows::Box&) { capturedAtTheBox = hl().windows.captured; };
    Move(Inside(4));  // still captured: the background's refresh runs, and fails
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(capturedAtTheBox, false);
    // The release went to the box; afterwards the pointer is routed by position again.
    Install("C:\\Games\\Orvane");
    Move(Inside(4));
    EXPECT_EQ(States[4], Hover);
    EXPECT_EQ(hl().windows.errorBoxes.size(), 1u);
}

TEST_F(Routing, AReleaseThatFailsDuringAPressShowsTheCancelsErrorToo)
{
    Start();
    Click(Inside(8));  // ticked, and the browser's key is missing: every Website release fails
    Down(Inside(7));   // a left press captures the pointer for Website
    Up(Inside(7), MouseButton::Right);  // the right release runs Website's action: it fails
    // The box cancels the left press, which is a release of its own, and fails the same way.
    ASSERT_EQ(hl().windows.errorBoxes.size(), 2u);
    for (const auto& box : hl().windows.errorBoxes) EXPECT_EQ(box.text, "Failed to set data for 'Start Page'");
    EXPECT_FALSE(hl().windows.captured);
    EXPECT_EQ(States[7], Pressed);
    Move(kBackground);
    EXPECT_EQ(States[7], Normal);
}

TEST_F(Routing, ATickedBoxKeepsItsLookThroughAllMovement)
{
    Start();
    Click(Inside(8));
    for (Pt p : {Inside(1), Inside(2), kBackground, Inside(7), kBackground}) Move(p);
    EXPECT_EQ(States[8], Pressed);
}

// Thousands of random events keep the invariants of the pointer rules.
class Invariants : public MenuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Invariants, HoldAfterAnySequence)
{
    if (GetParam()) Install("C:\\Games\\Orvane");
    hl().shell.defaultShellResult = 2;  // launches fail, so the menu stays open
    hl().shell.defaultExecResult = 2;
    Start();
    Form1->Image6->OnMouseUp = nullptr;  // Exit would end the run
    std::vector<ButtonId> disabled;
    for (ButtonId id = 1; id <= 9; ++id)
        if (States[id] == Disabled) disabled.push_back(id);
    std::mt19937 rng(20261215);
    const Kind kinds[] = {Kind::MouseMove, Kind::MouseMove, Kind::MouseMove, Kind::MouseDown, Kind::MouseUp, Kind::CancelMode};
    for (int i = 0; i < 5000; ++i) {
        WindowEvent e{kinds[rng() % 6], int(rng() % 520) - 30, int(rng() % 340) - 25,
                      static_cast<MouseButton>(rng() % 3), rng() % 8 == 0};
        Send(e);
        int hovered = 0;
        for (ButtonId id = 1; id <= 9; ++id) {
            hovered += States[id] == Hover;
            ASSERT_LE(States[id], Pressed) << "event " << i;
        }
        ASSERT_LE(hovered, 1) << "event " << i;
        ASSERT_NE(States[8], Hover) << "event " << i;
        ASSERT_EQ(States[8] == Pressed, StartPageFlag == 1) << "event " << i;
        for (ButtonId id : disabled) ASSERT_EQ(States[id], Disabled) << "event " << i;
    }
    ASSERT_TRUE(hl().windows.screen == ExpectedFrame());
}

INSTANTIATE_TEST_SUITE_P(, Invariants, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Installed" : "NotInstalled"; });

}  // namespace
}  // namespace test
