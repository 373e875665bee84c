// What the player's machine spends on the real Linux program, measured as whole processes on a
// virtual display of the benchmark's own (Xvfb), side by side with two floors in the same run:
// a bare SDL2 program (the same window on the same software path, one present) and a bare Xlib
// program (map, one image, sync).
//  - FirstFrame: from the start of the process to its first frame on the X server, and the
//    process's peak memory. The SDL programs end there through a preloaded library
//    (first_frame_exit); the menu itself is the shipped program, unchanged.
//  - FirstFrameWithRegistry: the menu's start-up with an empty registry file and a 50 MB one.
//  - EventCpu: the processor time the running menu spends on one pointer movement, read from the
//    kernel's per-thread accounting: over the background (a refresh), from one button to another
//    (a highlight moves), and inside the lit button (nothing to paint).
//  - IdleCpu: the processor time over ten seconds of a menu nobody touches.
//
//   build/bench/process_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string g_display;
pid_t g_xvfb = 0;
fs::path g_registry;

void StartDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[16] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) std::abort();
    g_display = ":" + std::string(buf, std::size_t(n - 1));
}

struct Run {
    pid_t pid = 0;
    Clock::time_point started;
};

// Starts a program on the benchmark's display with an argument vector and a few variables.
Run Start(const std::string& program, const std::string& folder, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0) env.push_back(v);
    }
    env.push_back("DISPLAY=" + g_display);
    env.push_back("ORVANE_REGISTRY_DIR=" + g_registry.string());
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    run.started = Clock::now();
    if (posix_spawn(&run.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Waits for the end; the seconds since the start and the peak memory in KiB.
std::pair<double, long> Finish(const Run& run)
{
    int status = 0;
    rusage usage{};
    wait4(run.pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "a measured program failed (status %d)\n", status);
    return {seconds, usage.ru_maxrss};
}

void MeasureFirstFrame(benchmark::State& state, const std::string& program, const std::string& folder, bool preload)
{
    long peak = 0;
    for (auto _ : state) {
        const Run run = Start(program, folder, preload ? std::vector<std::string>{"LD_PRELOAD=" ORVANE_FIRST_FRAME_EXIT} : std::vector<std::string>{});
        const auto [seconds, rss] = Finish(run);
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    state.counters["peak_MiB"] = double(peak) / 1024.0;
}

void MakeRegistry(std::size_t bytes)
{
    std::ofstream out(g_registry / "HKEY_LOCAL_MACHINE.reg");
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    out << text;
    std::size_t written = text.size();
    for (int i = 0; written + 200 < bytes; ++i) {
        const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\\Product " + std::to_string(i) +
                                "]\n\"Path\"=\"C:\\\\Program Files\\\\Product " + std::to_string(i) + "\"\n\"Version\"=dword:00000102\n\n";
        out << key;
        written += key.size();
    }
}

void FirstFrame(benchmark::State& state)
{
    MakeRegistry(0);
    switch (state.range(0)) {
    case 0: MeasureFirstFrame(state, ORVANE_MENU, ORVANE_DISC, true); break;
    case 1: MeasureFirstFrame(state, ORVANE_FLOOR_SDL, ".", true); break;
    default: MeasureFirstFrame(state, ORVANE_FLOOR_XLIB, ".", false); break;
    }
    state.SetLabel(state.range(0) == 0 ? "menu" : state.range(0) == 1 ? "floor: bare SDL2" : "floor: bare Xlib");
}
BENCHMARK(FirstFrame)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void FirstFrameWithRegistry(benchmark::State& state)
{
    MakeRegistry(std::size_t(state.range(0)));
    sleep(2);  // as a player's registry has aged
    MeasureFirstFrame(state, ORVANE_MENU, ORVANE_DISC, true);
    state.SetLabel(state.range(0) == 0 ? "empty registry" : "50 MB registry");
    MakeRegistry(0);
}
BENCHMARK(FirstFrameWithRegistry)->Arg(0)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The processor time a process has used, in seconds, over all its threads.
double CpuOf(pid_t pid)
{
    double total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        in >> ns;
        total += double(ns) / 1e9;
    }
    return total;
}

// The running menu, its window on the display, and the pointer moved by the X server itself.
class LiveMenu {
public:
    LiveMenu()
    {
        display_ = XOpenDisplay(g_display.c_str());
        run_ = Start(ORVANE_MENU, ORVANE_DISC, {});
        // The menu's window is centred on the 1280 x 800 screen, no window manager framing it.
        left_ = (1280 - 460) / 2;
        top_ = (800 - 289) / 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    ~LiveMenu()
    {
        kill(run_.pid, SIGTERM);
        waitpid(run_.pid, nullptr, 0);
        XCloseDisplay(display_);
    }
    void MoveTo(int x, int y)
    {
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, left_ + x, top_ + y);
        XSync(display_, False);
    }
    double Cpu() const { return CpuOf(run_.pid); }

private:
    Display* display_ = nullptr;
    Run run_;
    int left_ = 0, top_ = 0;
};

void EventCpu(benchmark::State& state)
{
    // Pairs of points: background and background, Demos and Exit, two points in Demos.
    const int points[3][2][2] = {{{150, 120}, {160, 125}}, {{340, 170}, {340, 200}}, {{330, 170}, {350, 172}}};
    const auto& p = points[state.range(0)];
    LiveMenu menu;
    menu.MoveTo(p[1][0], p[1][1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int i = 0;
    for (auto _ : state) {
        const double before = menu.Cpu();
        const auto& at = p[i++ & 1];
        menu.MoveTo(at[0], at[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the menu handles it meanwhile
        state.SetIterationTime(menu.Cpu() - before);
    }
    state.SetLabel(state.range(0) == 0 ? "over the background" : state.range(0) == 1 ? "highlight moves" : "nothing to paint");
}
BENCHMARK(EventCpu)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void IdleCpu(benchmark::State& state)
{
    LiveMenu menu;
    for (auto _ : state) {
        const double before = menu.Cpu();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.SetIterationTime(menu.Cpu() - before);
    }
    state.SetLabel("processor time in 10 s untouched");
}
BENCHMARK(IdleCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartDisplay();
    g_registry = fs::temp_directory_path() / ("orvane-process-bench-" + std::to_string(getpid()));
    fs::create_directories(g_registry);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_registry);
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    return 0;
}
