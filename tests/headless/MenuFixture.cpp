#include "MenuFixture.h"

#include "FreshRun.h"

#include "menu/Actions.h"

namespace test {

Pt Inside(menu::ButtonId id)
{
    if (id == 0) return kBackground;
    const auto& b = menu::Button(id);
    // The middle of the rectangle lies in no shared row; the tick box's middle is on screen.
    return {b.left + std::min(b.width, 460 - b.left) / 2, b.top + b.height / 2};
}

void MenuTest::SetUp()
{
    app_ = FreshRun();
    for (int s = 1; s <= 4; ++s) sheets_.push_back(vcl::LoadBitmapResource("BITMAP_" + std::to_string(s)));
    hl().shell.cwd = "D:\\";
    hl().shell.directories = {"d:\\"};
}

void MenuTest::TearDown()
{
    if (!exitCode) app_->Finish();
    vcl::Application = nullptr;
}

void MenuTest::SetInstallValue(std::uint32_t type, std::vector<std::uint8_t> data)
{
    hl().registry.SetValueOf(platform::kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", "", type, std::move(data));
}

void MenuTest::Install(const std::string& dir)
{
    std::vector<std::uint8_t> bytes(dir.begin(), dir.end());
    bytes.push_back(0);
    SetInstallValue(platform::kRegSz, bytes);
}

void MenuTest::AddBrowserKey()
{
    hl().registry.AddKey(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main");
}

void MenuTest::Create()
{
    vcl::CreateForm(Form1);
    Form1->OnControlChanged = [this](vcl::TControl& c) {
        for (const auto& b : menu::kButtons)
            if (c.Name == b.control) repaints.push_back(b.id);
    };
}

void MenuTest::Show()
{
    platform::ThePlatform().windows.ShowMainWindow();
    while (!hl().windows.script.empty() && !exitCode) {
        const WindowEvent e = hl().windows.script.front();
        hl().windows.script.pop_front();
        Send(e);
    }
}

void MenuTest::Send(const WindowEvent& e)
{
    ASSERT_FALSE(exitCode) << "an event after the program ended";
    try {
        app_->HandleEvent(e);
    } catch (const vcl::EProgramEnd& end) {
        exitCode = end.exitCode;
        app_->Finish();
    }
}

std::vector<std::uint8_t> MenuTest::StatesNow() const
{
    return std::vector<std::uint8_t>(States.begin() + 1, States.end());
}

std::vector<std::uint32_t> MenuTest::ExpectedFrame() const
{
    vcl::TBitmap frame = sheets_[menu::Normal];
    for (const auto& b : menu::kButtons) {
        const std::uint8_t s = States[b.id];
        if (s > menu::Pressed) continue;
        const vcl::TRect r{b.left, b.top, b.left + b.width, b.top + b.height};
        frame.CopyRect(r, sheets_[s], r);
    }
    return std::vector<std::uint32_t>(frame.Data(), frame.Data() + std::size_t(frame.Width()) * frame.Height());
}

}  // namespace test
