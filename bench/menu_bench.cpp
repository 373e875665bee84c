// Costs of the menu's hot paths on the headless backend: the refresh that runs at every movement
// over the background, the hover rule, and a composed frame.
#include <benchmark/benchmark.h>

#include "app/Unit1.h"
#include "menu/Actions.h"
#include "platform/headless/Headless.h"

namespace {

void StartMenu()
{
    headless::Reset();
    static vcl::TApplication app;
    vcl::Application = &app;
    app.Finish();
    States = {};
    Sheets = {};
    app.Title = menu::kTitle;
    std::string dir = "C:\\Games\\Orvane";
    headless::Get().registry.SetValueOf(platform::kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", "",
                                        platform::kRegSz, std::vector<std::uint8_t>(dir.begin(), dir.end() + 1));
    vcl::CreateForm(Form1);
    app.HandleEvent({platform::WindowEvent::Kind::FocusIn});
}

void BackgroundMovement(benchmark::State& state)
{
    StartMenu();
    for (auto _ : state) vcl::Application->HandleEvent({platform::WindowEvent::Kind::MouseMove, 150, 120});
}
BENCHMARK(BackgroundMovement);

void HighlightMovingBetweenTwoButtons(benchmark::State& state)
{
    StartMenu();
    int i = 0;
    for (auto _ : state) vcl::Application->HandleEvent({platform::WindowEvent::Kind::MouseMove, 340, (i++ & 1) ? 80 : 115});
}
BENCHMARK(HighlightMovingBetweenTwoButtons);

void StartUpToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) StartMenu();
}
BENCHMARK(StartUpToFirstFrame);

}  // namespace

BENCHMARK_MAIN();
