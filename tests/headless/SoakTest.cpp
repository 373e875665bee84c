// A long, seeded random run of the real window: pointer events of every kind anywhere, the
// registry changing under it, launches that start or fail, runs that end and start again. After
// every event the menu's invariants hold and the frame on screen is what the states say.
#include <algorithm>
#include <cstdlib>
#include <random>

#include "MenuFixture.h"
#include "menu/Actions.h"

namespace test {
namespace {

using Kind = WindowEvent::Kind;

class Soak : public MenuTest {
protected:
    std::mt19937 rng{20261215};

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    // The installation as another program leaves it now and then.
    void ChangeRegistry()
    {
        auto& reg = hl().registry;
        reg.damaged = false;
        reg.failDataQuery = false;
        reg.Root(platform::kHkeyLocalMachine).clear();
        switch (Uniform(0, 5)) {
        case 0: Install("C:\\Games\\Orvane"); break;
        case 1: break;  // removed
        case 2: SetInstallValue(platform::kRegDword, {1, 0, 0, 0}); break;
        case 3: reg.damaged = true; break;
        case 4: Install("C:\\Games\\Orvane"); reg.failDataQuery = true; break;
        default: Install(""); break;
        }
        if (Uniform(0, 1)) AddBrowserKey();
    }

    WindowEvent RandomEvent()
    {
        // Points in and around the window, with the buttons' edges and the shared rows likely.
        auto coordinate = [&](int size) {
            const int pick = Uniform(0, 9);
            if (pick == 0) return Uniform(-50, size + 50);
            if (pick == 1) return size - 1 + Uniform(0, 1);
            return Uniform(0, size - 1);
        };
        WindowEvent e;
        e.x = coordinate(460);
        e.y = coordinate(289);
        const MouseButton buttons[] = {MouseButton::Left, MouseButton::Left, MouseButton::Right, MouseButton::Middle};
        e.button = buttons[Uniform(0, 3)];
        const int kind = Uniform(0, 99);
        if (kind < 60) e.kind = Kind::MouseMove;
        else if (kind < 76) e.kind = Kind::MouseDown, e.doubleClick = Uniform(0, 3) == 0;
        else if (kind < 94) e.kind = Kind::MouseUp;
        else if (kind < 97) e.kind = Kind::CancelMode;
        else if (kind < 99) e.kind = Kind::FocusIn;
        else e.kind = Kind::Expose;
        return e;
    }

    // ExpectedFrame() without a fresh half-megabyte frame at every comparison.
    bool ScreenShowsTheStates()
    {
        expected_ = Sheet(menu::Normal);
        for (const auto& b : menu::kButtons) {
            const std::uint8_t s = States[b.id];
            if (s > menu::Pressed) continue;
            const vcl::TRect r{b.left, b.top, b.left + b.width, b.top + b.height};
            expected_.CopyRect(r, Sheet(s), r);
        }
        const auto& screen = hl().windows.screen;
        return screen.size() == std::size_t(expected_.Width()) * expected_.Height() &&
               std::equal(screen.begin(), screen.end(), expected_.Data());
    }
    vcl::TBitmap expected_;

    void NewRun()
    {
        TearDown();
        exitCode.reset();
        repaints.clear();
        headless::Reset();
        SetUp();
        ChangeRegistry();
        Start();
    }
};

TEST_F(Soak, AMillionRandomEventsKeepEveryInvariant)
{
    const char* env = std::getenv("ORVANE_SOAK_EVENTS");
    const long events = env ? std::atol(env) : 1000000;
    ChangeRegistry();
    Start();
    long runs = 1, refreshes = 0, errors = 0;
    int lastPresents = -1;
    for (long i = 0; i < events; ++i) {
        if (exitCode) {
            NewRun();
            ++runs;
            lastPresents = -1;
        }
        if (Uniform(0, 999) == 0) ChangeRegistry();
        hl().shell.defaultShellResult = Uniform(0, 3) ? 2 : 42;  // mostly failing, so runs last
        hl().shell.defaultExecResult = Uniform(0, 3) ? 2 : 33;
        const WindowEvent e = RandomEvent();
        const auto before = StatesNow();
        hl().journal.clear();  // what this event asks of the registry and the shell
        const std::size_t boxesBefore = hl().windows.errorBoxes.size();
        Send(e);
        if (HasFatalFailure()) return;
        if (exitCode) continue;  // the run ended inside a release: nothing more to look at

        const auto after = StatesNow();
        SCOPED_TRACE("event " + std::to_string(i) + " kind " + std::to_string(int(e.kind)) + " at " +
                     std::to_string(e.x) + "," + std::to_string(e.y));
        int hovers = 0;
        for (std::uint8_t s : after) hovers += s == menu::Hover;
        ASSERT_LE(hovers, 1) << "at most one button is lit";
        for (const auto& b : menu::kButtons)
            if (b.role == menu::Role::StartPage) ASSERT_NE(after[b.id - 1], menu::Hover) << "the tick box never lights";
        const auto opens = hl().journal.Of({"OpenKey"});
        const bool refreshed = !opens.empty() && opens.back().root == platform::kHkeyLocalMachine;
        const bool failed = hl().windows.errorBoxes.size() > boxesBefore;
        if ((e.kind == Kind::MouseMove && !refreshed) || e.kind == Kind::MouseDown)
            for (std::size_t b = 0; b < before.size(); ++b)
                if (before[b] == menu::Disabled) ASSERT_EQ(after[b], menu::Disabled) << "button " << b + 1;
        if (refreshed && !failed && e.kind == Kind::MouseMove) {
            ++refreshes;
            for (std::uint8_t s : after) ASSERT_LE(s, menu::Pressed) << "a completed refresh leaves every state 0 to 3";
        }
        errors += failed;
        if (hl().windows.presents != lastPresents) {  // compared whenever the screen changed
            lastPresents = hl().windows.presents;
            ASSERT_TRUE(ScreenShowsTheStates()) << "the frame is the composition of the states";
        }
    }
    RecordProperty("runs", int(runs));
    EXPECT_GT(runs, 1) << "runs ended and started again";
    EXPECT_GT(refreshes, 0);
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace test
