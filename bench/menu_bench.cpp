// What a player's pointer costs the menu, event by event, on the headless backend with the real
// Linux registry store (a .reg file of 1 KB, 100 KB or 10 MB that the benchmark writes): a
// movement inside the lit button, the highlight moving from one button to another, a movement
// over the background (a refresh: the registry is read again), a press, and the activation. Each
// event runs the message loop's whole step: routing, the rule, the repaint and the present.
//
//   build/bench/menu_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Unit1.h"
#include "menu/Actions.h"
#include "platform/headless/Headless.h"
#include "platform/posix/PosixRegistry.h"

namespace {

namespace fs = std::filesystem;
using Kind = platform::WindowEvent::Kind;

constexpr std::size_t kSizes[] = {1 << 10, 100 << 10, 10 << 20};

// Registry folders whose HKEY_LOCAL_MACHINE.reg holds the installation key among other keys
// until it is about 1 KB, 100 KB or 10 MB long. Made once, and left to age for two seconds as a
// player's registry has (a file changed in the last second is always read again).
const fs::path& RegistryFolder(std::size_t bytes)
{
    static std::vector<fs::path> folders;
    if (folders.empty()) {
        for (std::size_t size : kSizes) {
            const fs::path dir = fs::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()) + "-" + std::to_string(size));
            fs::create_directories(dir);
            std::string text = "Windows Registry Editor Version 5.00\n\n";
            for (int i = 0; text.size() + 200 < size; ++i)
                text += "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\\Product " + std::to_string(i) +
                        "]\n\"Path\"=\"C:\\\\Program Files\\\\Product " + std::to_string(i) + "\"\n\"Version\"=dword:00000102\n\n";
            text += "[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n@=\"/opt/orvane\"\n";
            std::ofstream(dir / "HKEY_LOCAL_MACHINE.reg") << text;
            folders.push_back(dir);
        }
        std::atexit([] {
            for (const auto& f : folders) fs::remove_all(f);
        });
        sleep(2);
    }
    for (std::size_t i = 0; i < std::size(kSizes); ++i)
        if (kSizes[i] == bytes) return folders[i];
    return folders[0];
}

// The menu on screen over a store of the given size; everything is freed at the end.
class Menu {
public:
    explicit Menu(std::size_t registryBytes) : store_(RegistryFolder(registryBytes).string())
    {
        headless::Reset();
        headless::UseRegistry(&store_);
        vcl::Application = &app_;
        app_.Title = menu::kTitle;
        Start();
    }
    ~Menu()
    {
        Stop();
        vcl::Application = nullptr;
        headless::Reset();
    }
    void Start()
    {
        Create();
        Activate();
    }
    // The window made, hidden, not yet activated.
    void Create()
    {
        States = {};
        vcl::CreateForm(Form1);
    }
    void Activate() { app_.HandleEvent({Kind::FocusIn}); }
    void Stop()
    {
        app_.Finish();
        for (auto*& sheet : Sheets) {
            delete sheet;
            sheet = nullptr;
        }
        SheetsLoaded = false;
    }
    void Event(Kind kind, int x, int y, platform::MouseButton b = platform::MouseButton::Left)
    {
        app_.HandleEvent({kind, x, y, b});
    }

private:
    platform::PosixRegistry store_;
    vcl::TApplication app_;
};

constexpr int kDemosX = 340, kDemosY = 170, kExitX = 340, kExitY = 200;

void MoveInsideTheLitButton(benchmark::State& state)
{
    Menu menu(1024);
    menu.Event(Kind::MouseMove, kDemosX, kDemosY);
    int i = 0;
    for (auto _ : state) menu.Event(Kind::MouseMove, kDemosX + (i++ & 7), kDemosY);
}
BENCHMARK(MoveInsideTheLitButton);

void HighlightMovesToAnotherButton(benchmark::State& state)
{
    Menu menu(1024);
    int i = 0;
    for (auto _ : state) {
        const bool demos = (i++ & 1) != 0;
        menu.Event(Kind::MouseMove, demos ? kDemosX : kExitX, demos ? kDemosY : kExitY);
    }
}
BENCHMARK(HighlightMovesToAnotherButton);

void MoveOverTheBackground(benchmark::State& state)
{
    Menu menu(std::size_t(state.range(0)));
    for (auto _ : state) menu.Event(Kind::MouseMove, 150, 120);
}
BENCHMARK(MoveOverTheBackground)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void Press(benchmark::State& state)
{
    Menu menu(1024);
    // A right press captures nothing, and every press paints the pressed look again.
    for (auto _ : state) menu.Event(Kind::MouseDown, kDemosX, kDemosY, platform::MouseButton::Right);
}
BENCHMARK(Press);

void Activation(benchmark::State& state)
{
    Menu menu(1024);
    for (auto _ : state) {
        state.PauseTiming();
        menu.Stop();
        menu.Create();
        state.ResumeTiming();
        menu.Activate();
    }
}
BENCHMARK(Activation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
