// The Linux registry store as whole processes meet it: each iteration forks a process that opens
// one key of a real .reg file and reads a value (a lookup) or writes one (a write), and the
// parent times it to its end and takes its peak memory (getrusage of the child). The floor is a
// process that only reads the same file through, in the store's own 2 MiB windows.
//
//   build/bench/store_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Files: 50 MiB and 250 MiB of 40 values a key (as an exported registry of many programs), the
// key in question last, and a 1.6 MB file whose key line holds 1.6 million separators.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/PosixRegistry.h"

namespace {

namespace fs = std::filesystem;
const std::string kKey = "Software\\Quorvel Games\\orvane";

fs::path Folder(const std::string& name)
{
    static const fs::path base = fs::temp_directory_path() / ("orvane-store-bench-" + std::to_string(getpid()));
    static bool cleanup = (std::atexit([] { fs::remove_all(base); }), true);
    (void)cleanup;
    return base / name;
}

// A registry folder whose HKEY_LOCAL_MACHINE.reg is about mebibytes long; made once.
const fs::path& Registry(long mebibytes)
{
    static std::map<long, fs::path> made;
    auto& folder = made[mebibytes];
    if (!folder.empty()) return folder;
    folder = Folder(std::to_string(mebibytes));
    fs::create_directories(folder);
    std::ofstream out(folder / "HKEY_LOCAL_MACHINE.reg", std::ios::binary);
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    if (mebibytes == 0) {  // one key line of 1.6 million separators
        text += "[HKEY_LOCAL_MACHINE" + std::string(1600000, '\\') + kKey + "]\r\n@=\"/opt/orvane\"\r\n";
        out << text;
        return folder;
    }
    const std::size_t size = std::size_t(mebibytes) << 20;
    std::size_t written = 0;
    for (int k = 0; written + 200 < size; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\\Product " + std::to_string(k) + "]\r\n";
        for (int v = 0; v < 40; ++v)
            text += "\"Setting " + std::to_string(v) + "\"=\"C:\\\\Program Files\\\\Other Vendor\\\\Product " + std::to_string(k) +
                    "\\\\setting-" + std::to_string(v) + ".dat\"\r\n";
        if (text.size() > (1u << 20)) {
            out << text;
            written += text.size();
            text.clear();
        }
    }
    text += "[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n@=\"/opt/orvane\"\r\n";
    out << text;
    return folder;
}

// Runs what in a child process; the wall time to its end, and its peak resident memory.
bool Measure(benchmark::State& state, const std::function<bool()>& what)
{
    double peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) _exit(what() ? 0 : 1);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child failed");
            return false;
        }
        peak = std::max(peak, double(usage.ru_maxrss) / 1024);
    }
    state.counters["peak_MiB"] = peak;
    return true;
}

bool LookUp(const fs::path& folder)
{
    platform::PosixRegistry reg(folder.string());
    platform::HKEY key = 0;
    if (reg.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyRead, &key) != platform::kErrorSuccess) return false;
    std::uint8_t buf[64];
    std::uint32_t type = 0, size = sizeof buf;
    return reg.QueryValue(key, "", &type, buf, &size) == platform::kErrorSuccess;
}

bool WriteOne(const fs::path& folder)
{
    platform::PosixRegistry reg(folder.string());
    platform::HKEY key = 0;
    if (reg.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeySetValue, &key) != platform::kErrorSuccess) return false;
    const char page[] = "http://www.example.com/";
    return reg.SetValue(key, "Start Page", platform::kRegSz, reinterpret_cast<const std::uint8_t*>(page), sizeof page) == platform::kErrorSuccess;
}

// The floor: the file read through once, as the store reads it.
bool ReadThrough(const fs::path& folder)
{
    const int fd = open((folder / "HKEY_LOCAL_MACHINE.reg").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> window(std::size_t(2) << 20);
    while (read(fd, window.data(), window.size()) > 0) {
    }
    close(fd);
    return fd >= 0;
}

void Floor(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Measure(state, [&] { return ReadThrough(folder); });
}

void Lookup(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Measure(state, [&] { return LookUp(folder); });
}

void Write(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Measure(state, [&] { return WriteOne(folder); });
}

// 20,000 lookups in one process while the file is unchanged (it was made seconds before, so it is
// settled): each costs the file's status alone.
void CachedLookups(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Measure(state, [&] {
        platform::PosixRegistry reg(folder.string());
        for (int i = 0; i < 20000; ++i) {
            platform::HKEY key = 0;
            if (reg.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyRead, &key) != platform::kErrorSuccess) return false;
            reg.CloseKey(key);
        }
        return true;
    });
}

// Arg 0: the 1.6 MB file of one long key line; otherwise the file's size in MiB.
BENCHMARK(Floor)->Arg(0)->Arg(50)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Lookup)->Arg(0)->Arg(50)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CachedLookups)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Write)->Arg(0)->Arg(50)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
