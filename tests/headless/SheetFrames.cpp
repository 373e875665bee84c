// Writes the frames that the real window shows for a folder of sheet files, for the sheet
// compiler's preview test:
//     sheet_frames SHEETS_DIR OUT_DIR
// For the game installed and not: the window at rest, with the pointer over each button, and with
// the left button held down on each, and
// with the tick box ticked. Each frame is OUT_DIR/<installed|not-installed>-<rest|hover-N|
// press-N>.ppm (460 x 289, binary PPM), with the nine buttons' states in a .states file beside it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FreshRun.h"
#include "app/Unit1.h"
#include "menu/Actions.h"
#include "menu/Buttons.h"
#include "platform/headless/Headless.h"

namespace {

using platform::WindowEvent;

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + " cannot be read");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFrame(const std::string& path)
{
    const auto& w = headless::Get().windows;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w.screenWidth << " " << w.screenHeight << "\n255\n";
    for (std::uint32_t p : w.screen) out.put(char(p >> 16)).put(char(p >> 8)).put(char(p));
    if (!out) throw std::runtime_error(path + " cannot be written");
}

void WriteStates(const std::string& path)
{
    std::ofstream out(path);
    for (menu::ButtonId id = menu::kFirstButton; id <= menu::kLastButton; ++id) out << int(States[id]) << (id < menu::kLastButton ? " " : "\n");
}

// One window from its creation on, over the given sheets: the steps of the headless tests' fixture.
class Window {
public:
    Window(const std::vector<std::vector<std::uint8_t>>& sheets, bool installed)
    {
        app_ = test::FreshRun();
        auto& hl = headless::Get();
        for (std::size_t n = 0; n < sheets.size(); ++n) hl.resources.overrides["BITMAP/BITMAP_" + std::to_string(n + 1)] = sheets[n];
        hl.shell.cwd = "D:\\";
        hl.shell.directories = {"d:\\"};
        if (installed) {
            const std::string dir = "C:\\Games\\Orvane";
            std::vector<std::uint8_t> value(dir.begin(), dir.end());
            value.push_back(0);
            hl.registry.SetValueOf(platform::kHkeyLocalMachine, std::string(menu::kInstallKey).substr(1), "", platform::kRegSz, value);
        }
        vcl::CreateForm(Form1);
        platform::ThePlatform().windows.ShowMainWindow();
        while (!hl.windows.script.empty()) {
            const WindowEvent e = hl.windows.script.front();
            hl.windows.script.pop_front();
            app_->HandleEvent(e);
        }
    }
    ~Window()
    {
        app_->Finish();
        vcl::Application = nullptr;
    }
    void Send(const WindowEvent& e) { app_->HandleEvent(e); }

private:
    std::unique_ptr<vcl::TApplication> app_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: sheet_frames SHEETS_DIR OUT_DIR\n";
        return 2;
    }
    try {
        std::vector<std::vector<std::uint8_t>> sheets;
        for (int n = 1; n <= 4; ++n) {
            auto file = ReadFile(std::string(argv[1]) + "/BITMAP_" + std::to_string(n) + ".bmp");
            if (file.size() < 14) throw std::runtime_error("BITMAP_" + std::to_string(n) + ".bmp is too short");
            sheets.emplace_back(file.begin() + 14, file.end());  // the resource is the file without its header
        }
        const std::string out = argv[2];
        for (bool installed : {false, true}) {
            const std::string prefix = out + "/" + (installed ? "installed" : "not-installed") + "-";
            {
                Window w(sheets, installed);
                WriteFrame(prefix + "rest.ppm");
                WriteStates(prefix + "rest.states");
            }
            {
                // The tick box ticks on its release and shows so from then on.
                const auto& box = menu::Button(8);
                const int x = box.left + (menu::kClientWidth - box.left) / 2, y = box.top + box.height / 2;
                Window w(sheets, installed);
                w.Send({WindowEvent::Kind::MouseMove, x, y});
                w.Send({WindowEvent::Kind::MouseDown, x, y, platform::MouseButton::Left});
                w.Send({WindowEvent::Kind::MouseUp, x, y, platform::MouseButton::Left});
                w.Send({WindowEvent::Kind::MouseMove, 150, 120});
                WriteFrame(prefix + "ticked-rest.ppm");
                WriteStates(prefix + "ticked-rest.states");
            }
            for (const auto& b : menu::kButtons) {
                // The middle of a button lies in no row that another button shares.
                const int x = b.left + std::min(b.width, menu::kClientWidth - b.left) / 2, y = b.top + b.height / 2;
                const std::string id = std::to_string(b.id);
                {
                    Window w(sheets, installed);
                    w.Send({WindowEvent::Kind::MouseMove, x, y});
                    WriteFrame(prefix + "hover-" + id + ".ppm");
                    WriteStates(prefix + "hover-" + id + ".states");
                }
                {
                    Window w(sheets, installed);
                    w.Send({WindowEvent::Kind::MouseMove, x, y});
                    w.Send({WindowEvent::Kind::MouseDown, x, y, platform::MouseButton::Left});
                    WriteFrame(prefix + "press-" + id + ".ppm");
                    WriteStates(prefix + "press-" + id + ".states");
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "sheet_frames: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
