// What the player's machine spends on the real Linux program, measured as whole processes on
// virtual displays of the benchmark's own (Xvfb), side by side with two floors in the same run:
// a bare SDL2 program (the same window on the same software path, one present) and a bare Xlib
// program (map, one image, sync).
//  - FirstFrame: rounds in which the menu and the floors start in turn (the order rotating), each
//    from the start of its process to its first frame on the X server: wall time, the process's
//    own processor time and minor page faults (wait4's usage), and its peak memory. The SDL
//    programs end there through a preloaded library (first_frame_exit); the menu itself is the
//    shipped program, unchanged.
//  - FirstFrameWithRegistry: the menu's start-up with an empty registry file and a 50 MB one.
//  - EventCpu/<kind>/<scale>: the processor time the running menu, all its threads, spends on one
//    pointer movement (the kernel's per-thread accounting), from just before the pointer moves
//    until the process is idle again: inside the lit button (nothing to paint), from one button
//    to another (a highlight moves), over the background (a refresh); mean and 99th percentile,
//    and, where xtrace is installed, the X requests the menu makes per movement.
//  - IdleCpu: the processor time over ten seconds of a menu nobody touches.
//
// With ORVANE_BENCH_BASELINE naming another build of the menu (today's, say), that program is
// measured in the same rounds, interleaved, and the figures are given for both.
//
//   build/bench/process_bench --benchmark_repetitions=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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

fs::path g_registry;
std::string g_baseline;  // another build of the menu, measured beside this one

// A virtual screen of the benchmark's own.
class VirtualScreen {
public:
    VirtualScreen(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        const std::string fd = std::to_string(fds[1]);
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The number, then a new line, perhaps in more than one write.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) std::abort();
        name_ = ":" + number;
    }
    ~VirtualScreen()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

std::unique_ptr<VirtualScreen> g_screen;  // the first frames' screen, 1280 x 800

struct Run {
    pid_t pid = 0;
    Clock::time_point started;
};

// Starts a program with an argument vector and a few variables; the first argument is the
// program, looked up in PATH when it has no slash.
Run Start(const std::vector<std::string>& args, const std::string& folder, const std::string& display, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0) env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("ORVANE_REGISTRY_DIR=" + g_registry.string());
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    run.started = Clock::now();
    if (posix_spawnp(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// What a process cost from its start to its end.
struct Cost {
    double wallMs = 0, cpuMs = 0;
    long minorFaults = 0, peakKiB = 0;
};

Cost Finish(const Run& run)
{
    int status = 0;
    rusage usage{};
    wait4(run.pid, &status, 0, &usage);
    Cost cost;
    cost.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - run.started).count();
    cost.cpuMs = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    cost.minorFaults = usage.ru_minflt;
    cost.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "a measured program failed (status %d)\n", status);
    return cost;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// The 99th percentile, the nearest rank.
double P99(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t rank = (v.size() * 99 + 99) / 100;
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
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

struct FirstFrameProgram {
    std::string label, path, folder;
    bool preload;
    std::vector<Cost> costs;
};

// The menu and the floors in rounds, the order rotating, so that a loaded machine weighs on all
// alike; the reported time is the menu's. Counters: medians, and ratios to the bare SDL2 program.
void FirstFrame(benchmark::State& state)
{
    MakeRegistry(0);
    std::vector<FirstFrameProgram> programs{{"menu", ORVANE_MENU, ORVANE_DISC, true},
                                            {"sdl", ORVANE_FLOOR_SDL, ".", true},
                                            {"xlib", ORVANE_FLOOR_XLIB, ".", false}};
    if (!g_baseline.empty()) programs.push_back({"baseline", g_baseline, ORVANE_DISC, true});
    std::size_t round = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            FirstFrameProgram& p = programs[(round + i) % programs.size()];
            const Run run = Start({p.path}, p.folder, g_screen->Name(),
                                  p.preload ? std::vector<std::string>{"LD_PRELOAD=" ORVANE_FIRST_FRAME_EXIT} : std::vector<std::string>{});
            p.costs.push_back(Finish(run));
            if (p.label == "menu") state.SetIterationTime(p.costs.back().wallMs / 1e3);
        }
        ++round;
    }
    std::map<std::string, std::map<std::string, double>> median;
    for (const auto& p : programs) {
        std::vector<double> wall, cpu, faults, peak;
        for (const Cost& c : p.costs) {
            wall.push_back(c.wallMs);
            cpu.push_back(c.cpuMs);
            faults.push_back(double(c.minorFaults));
            peak.push_back(double(c.peakKiB) / 1024.0);
        }
        median[p.label] = {{"wall_ms", Median(wall)}, {"cpu_ms", Median(cpu)}, {"faults", Median(faults)}, {"peak_MiB", Median(peak)}};
        for (const auto& [what, value] : median[p.label]) state.counters[p.label + "_" + what] = value;
    }
    for (const std::string label : {"menu", "baseline"}) {
        if (median.count(label) == 0) continue;
        state.counters[label + "_cpu_vs_sdl"] = median[label]["cpu_ms"] / median["sdl"]["cpu_ms"];
        state.counters[label + "_faults_vs_sdl"] = median[label]["faults"] / median["sdl"]["faults"];
        state.counters[label + "_wall_vs_sdl"] = median[label]["wall_ms"] / median["sdl"]["wall_ms"];
    }
    state.SetLabel("medians of the rounds; the time is the menu's");
}
BENCHMARK(FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void FirstFrameWithRegistry(benchmark::State& state)
{
    MakeRegistry(std::size_t(state.range(0)));
    sleep(2);  // as a player's registry has aged
    for (auto _ : state) {
        const Run run = Start({ORVANE_MENU}, ORVANE_DISC, g_screen->Name(), {"LD_PRELOAD=" ORVANE_FIRST_FRAME_EXIT});
        state.SetIterationTime(Finish(run).wallMs / 1e3);
    }
    state.SetLabel(state.range(0) == 0 ? "empty registry" : "50 MB registry");
    MakeRegistry(0);
}
BENCHMARK(FirstFrameWithRegistry)->Arg(0)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The processor time a process has used, in seconds, over all its threads.
double CpuOf(pid_t pid)
{
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        in >> ns;
        total += double(ns) / 1e9;
    }
    return total;
}

// A free display number for xtrace's fake display.
std::string FreeDisplay()
{
    for (int n = 200 + int(getpid() % 400);; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
}

// The running menu on a screen of its own (large enough for the window at scale 3), and the
// pointer moved by the X server itself. Traced: started through xtrace, which logs every X
// request the menu makes.
class LiveMenu {
public:
    LiveMenu(const std::string& program, int scale, bool traced = false) : screen_(1920, 1200), scale_(scale)
    {
        display_ = XOpenDisplay(screen_.Name().c_str());
        const std::vector<std::string> env{"ORVANE_SCALE=" + std::to_string(scale)};
        if (traced) {
            trace_ = fs::temp_directory_path() / ("orvane-process-bench-" + std::to_string(getpid()) + ".xtrace");
            run_ = Start({"xtrace", "-n", "-d", screen_.Name(), "-D", FreeDisplay(), "-o", trace_.string(), "--", program}, ORVANE_DISC,
                         screen_.Name(), env);
        } else {
            run_ = Start({program}, ORVANE_DISC, screen_.Name(), env);
        }
        FindWindow();
        WaitIdle();
    }
    ~LiveMenu()
    {
        kill(run_.pid, SIGTERM);
        waitpid(run_.pid, nullptr, 0);
        XCloseDisplay(display_);
        if (!trace_.empty()) fs::remove(trace_);
    }
    // x and y in the menu's own pixels.
    void MoveTo(int x, int y)
    {
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, left_ + x * scale_, top_ + y * scale_);
        XSync(display_, False);
    }
    double Cpu() const { return CpuOf(run_.pid); }
    // Waits until the menu has done with what it was given: its processor time (or, traced, its
    // log of requests) stands still for a while.
    void WaitIdle()
    {
        auto progress = [this] { return trace_.empty() ? Cpu() : double(TraceSize()); };
        const auto quiet = std::chrono::milliseconds(trace_.empty() ? 3 : 30);
        double last = progress();
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::sleep_for(quiet);
            const double now = progress();
            if (now == last) return;
            last = now;
        }
    }
    // The X requests logged so far.
    long Requests() const
    {
        std::ifstream in(trace_);
        long count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(":<:") != std::string::npos && line.find("Request(") != std::string::npos) ++count;
        return count;
    }

private:
    std::uintmax_t TraceSize() const
    {
        std::error_code error;
        const auto size = fs::file_size(trace_, error);
        return error ? 0 : size;
    }
    // The menu's window, once it shows (no window manager: the top-level window is the menu's).
    void FindWindow()
    {
        for (int i = 0; i < 2000; ++i) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
                for (unsigned c = 0; c < count; ++c) {
                    char* name = nullptr;
                    XWindowAttributes a;
                    const bool ours = XFetchName(display_, children[c], &name) && name && std::strcmp(name, "Orvane Skelmar") == 0 &&
                                      XGetWindowAttributes(display_, children[c], &a) && a.map_state == IsViewable &&
                                      a.width == 460 * scale_;
                    if (name) XFree(name);
                    if (ours) {
                        left_ = a.x;
                        top_ = a.y;
                        XFree(children);
                        return;
                    }
                }
                if (children) XFree(children);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "the menu's window did not show\n");
        std::abort();
    }

    VirtualScreen screen_;
    int scale_;
    Display* display_ = nullptr;
    Run run_;
    fs::path trace_;
    int left_ = 0, top_ = 0;
};

// Pairs of points: inside the lit button (two points in Demos), from one button to another
// (Demos and Exit), over the background.
constexpr int kPoints[3][2][2] = {{{330, 170}, {350, 172}}, {{340, 170}, {340, 200}}, {{150, 120}, {160, 125}}};
const char* const kKinds[3] = {"inside the lit button", "highlight moves", "over the background"};

// Moves the pointer between a pair of points and returns the processor time of each movement, in
// microseconds; menus take turns, one movement each.
std::vector<std::vector<double>> MovementCpu(std::vector<LiveMenu*> menus, const int (&p)[2][2], int movements)
{
    for (LiveMenu* m : menus) {
        m->MoveTo(p[1][0], p[1][1]);
        m->WaitIdle();
    }
    std::vector<std::vector<double>> cpu(menus.size());
    for (int i = 0; i < movements; ++i) {
        for (std::size_t k = 0; k < menus.size(); ++k) {
            const std::size_t which = (k + std::size_t(i)) % menus.size();
            LiveMenu& m = *menus[which];
            const double before = m.Cpu();
            m.MoveTo(p[i & 1][0], p[i & 1][1]);
            m.WaitIdle();
            cpu[which].push_back((m.Cpu() - before) * 1e6);
        }
    }
    return cpu;
}

bool Installed(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(at, end - at)) / program;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The X requests per movement, through xtrace; nothing when it is not installed.
std::optional<double> RequestsPerMovement(const std::string& program, int scale, const int (&p)[2][2])
{
    if (!Installed("xtrace")) return std::nullopt;
    LiveMenu traced(program, scale, true);
    traced.MoveTo(p[1][0], p[1][1]);
    traced.WaitIdle();
    const long before = traced.Requests();
    constexpr int kMovements = 20;
    for (int i = 0; i < kMovements; ++i) {
        traced.MoveTo(p[i & 1][0], p[i & 1][1]);
        traced.WaitIdle();
    }
    return double(traced.Requests() - before) / kMovements;
}

void EventCpu(benchmark::State& state)
{
    const int kind = int(state.range(0)), scale = int(state.range(1));
    const auto& p = kPoints[kind];
    LiveMenu menu(ORVANE_MENU, scale);
    std::unique_ptr<LiveMenu> baseline;
    std::vector<LiveMenu*> menus{&menu};
    if (!g_baseline.empty()) {
        baseline = std::make_unique<LiveMenu>(g_baseline, scale);
        menus.push_back(baseline.get());
    }
    constexpr int kMovements = 300;
    std::vector<std::vector<double>> cpu;
    for (auto _ : state) {
        cpu = MovementCpu(menus, p, kMovements);
        state.SetIterationTime(Mean(cpu[0]) / 1e6);
    }
    state.counters["cpu_mean_us"] = Mean(cpu[0]);
    state.counters["cpu_p99_us"] = P99(cpu[0]);
    if (baseline) {
        state.counters["baseline_mean_us"] = Mean(cpu[1]);
        state.counters["baseline_p99_us"] = P99(cpu[1]);
        state.counters["mean_vs_baseline"] = Mean(cpu[0]) / Mean(cpu[1]);
        state.counters["p99_vs_baseline"] = P99(cpu[0]) / P99(cpu[1]);
    }
    if (kind == 0 || kind == 1) {
        if (const auto requests = RequestsPerMovement(ORVANE_MENU, scale, p)) state.counters["xreq_per_move"] = *requests;
        if (baseline)
            if (const auto requests = RequestsPerMovement(g_baseline, scale, p)) state.counters["baseline_xreq_per_move"] = *requests;
    }
    state.SetLabel(std::string(kKinds[kind]) + ", scale " + std::to_string(scale));
}
BENCHMARK(EventCpu)
    ->Args({0, 1})->Args({0, 3})->Args({1, 1})->Args({1, 3})->Args({2, 1})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

void IdleCpu(benchmark::State& state)
{
    LiveMenu menu(ORVANE_MENU, 1);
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
    if (const char* baseline = std::getenv("ORVANE_BENCH_BASELINE")) g_baseline = baseline;
    g_screen = std::make_unique<VirtualScreen>(1280, 800);
    g_registry = fs::temp_directory_path() / ("orvane-process-bench-" + std::to_string(getpid()));
    fs::create_directories(g_registry);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_registry);
    g_screen.reset();
    return 0;
}
