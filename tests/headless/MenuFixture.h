// Runs the real menu window on the headless backend: scripted pointer events in, states,
// repaints, the composed frame, launches and error boxes out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/headless/Headless.h"

namespace test {

using platform::MouseButton;
using platform::WindowEvent;

// A point inside each button that no other button shares, by ButtonId (index 0: the background).
struct Pt {
    int x, y;
};
Pt Inside(menu::ButtonId id);
constexpr Pt kBackground{150, 120};
constexpr Pt kOutside{-40, 500};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    headless::State& hl() { return headless::Get(); }

    // Registry set-up.
    void SetInstallValue(std::uint32_t type, std::vector<std::uint8_t> data);
    void Install(const std::string& dir);
    void AddBrowserKey();

    // Creates the window; Show() also runs the first showing and its activation.
    void Create();
    void Show();
    void Start() { Create(); Show(); }

    // One window event through the message loop's step; records the end of the program.
    void Send(const WindowEvent& e);
    void Move(Pt p) { Send({WindowEvent::Kind::MouseMove, p.x, p.y}); }
    void Down(Pt p, MouseButton b = MouseButton::Left, bool dbl = false)
    {
        Send({WindowEvent::Kind::MouseDown, p.x, p.y, b, dbl});
    }
    void Up(Pt p, MouseButton b = MouseButton::Left) { Send({WindowEvent::Kind::MouseUp, p.x, p.y, b}); }
    void Click(Pt p, MouseButton b = MouseButton::Left) { Down(p, b); Up(p, b); }
    void CancelMode() { Send({WindowEvent::Kind::CancelMode}); }

    std::vector<std::uint8_t> StatesNow() const;
    // The shell's calls in the journal, in order.
    std::vector<headless::Entry> ShellCalls() const
    {
        return headless::Get().journal.Of({"ShellExecute", "WinExec", "SetCurrentDir", "GetCurrentDir"});
    }
    // The frame the window should show for the current states: the Normal sheet as background,
    // each button's rectangle from its state's sheet, higher ButtonId on top.
    std::vector<std::uint32_t> ExpectedFrame() const;
    const vcl::TBitmap& Sheet(int state) const { return sheets_[state]; }

    std::unique_ptr<vcl::TApplication> app_;
    std::vector<menu::ButtonId> repaints;  // every SetImage that painted, in order
    std::optional<int> exitCode;           // set when a handler ended the program
    std::vector<vcl::TBitmap> sheets_;
};

}  // namespace test
