// The Linux registry store as whole processes meet it, against the plainest floors measured
// interleaved in the same run: each iteration forks a process for the floor and one for the
// store's work, in turn, and times each to its end; the store's peak memory is getrusage's of
// its child. A lookup opens one key of a real .reg file and reads a value; its floor is `cat` of
// the file. A write sets one value; its floor is a copy of the file into a new file beside it,
// synced and renamed into place (what any replacing write must do at least).
//
//   build/bench/store_bench
//
// Files: 500 KB and 50 MiB of keys of 40 values each (an export of many programs' keys, the key
// in question last), each in UTF-8 and in UTF-16 as the registry editor exports it; a 1.6 MB file
// whose key line holds 1.6 million separators; and a file whose first key holds one value of
// 200 MiB, written into another key.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Files, by the benchmark's argument: the size in KB (500, 51200), negative for UTF-16; 0 for the
// long key line; 1 for the 200 MiB value.
enum { kLongKeyLine = 0, kBigValue = 1 };

std::string Utf16(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) out += {c, '\0'};
    return out;
}

// A registry folder whose HKEY_LOCAL_MACHINE.reg is that file; made once.
const fs::path& Registry(long which)
{
    static std::map<long, fs::path> made;
    auto& folder = made[which];
    if (!folder.empty()) return folder;
    folder = Folder(std::to_string(which));
    fs::create_directories(folder);
    std::ofstream out(folder / "HKEY_LOCAL_MACHINE.reg", std::ios::binary);
    const bool utf16 = which < 0;
    auto put = [&](const std::string& text) { out << (utf16 ? Utf16(text) : text); };
    if (utf16) out << "\xFF\xFE";
    put("Windows Registry Editor Version 5.00\r\n\r\n");
    if (which == kLongKeyLine) {
        put("[HKEY_LOCAL_MACHINE" + std::string(1600000, '\\') + kKey + "]\r\n@=\"/opt/orvane\"\r\n");
        return folder;
    }
    if (which == kBigValue) {
        put("[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\\Images]\r\n\"Splash\"=hex:");
        const std::string line = "00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\r\n  ";
        std::string block;
        while (block.size() < (1u << 20)) block += line;
        for (std::size_t written = 0; written < (std::size_t(200) << 20); written += block.size()) put(block);
        put("00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n@=\"/opt/orvane\"\r\n");
        return folder;
    }
    const std::size_t size = std::size_t(std::labs(which)) * 1000 / (utf16 ? 2 : 1);
    std::string text;
    std::size_t written = 0;
    for (int k = 0; written + text.size() + 200 < size; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\\Product " + std::to_string(k) + "]\r\n";
        for (int v = 0; v < 40; ++v)
            text += "\"Setting " + std::to_string(v) + "\"=\"C:\\\\Program Files\\\\Other Vendor\\\\Product " + std::to_string(k) +
                    "\\\\setting-" + std::to_string(v) + ".dat\"\r\n";
        if (text.size() > (1u << 20)) {
            put(text);
            written += text.size();
            text.clear();
        }
    }
    put(text + "[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n@=\"/opt/orvane\"\r\n");
    return folder;
}

struct Run {
    double seconds = 0, peakMiB = 0;
    bool ok = false;
};

// Runs what in a child process: the wall time to its end and its peak resident memory.
Run InChild(const std::function<bool()>& what)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(what() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), double(usage.ru_maxrss) / 1024,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration: the floor, then the store's work, each in a process of its own. The time
// reported is the store's; floor_ms is the floor's median, and ratio the median of each
// iteration's ratio (the two side by side meet the same load).
void Interleaved(benchmark::State& state, const std::function<bool()>& floor, const std::function<bool()>& work)
{
    std::vector<double> floors, ratios;
    double peak = 0;
    for (auto _ : state) {
        const Run f = InChild(floor), w = InChild(work);
        if (!f.ok || !w.ok) {
            state.SkipWithError(f.ok ? "the store's child failed" : "the floor's child failed");
            return;
        }
        state.SetIterationTime(w.seconds);
        floors.push_back(f.seconds);
        ratios.push_back(w.seconds / f.seconds);
        peak = std::max(peak, w.peakMiB);
    }
    state.counters["floor_ms"] = Median(floors) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["peak_MiB"] = peak;
}

fs::path FileIn(const fs::path& folder) { return folder / "HKEY_LOCAL_MACHINE.reg"; }

// The floor of a lookup: the file read through by cat.
bool Cat(const fs::path& folder)
{
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) return false;
    execl("/bin/cat", "cat", FileIn(folder).c_str(), static_cast<char*>(nullptr));
    return false;
}

// The floor of a write: the file copied into a new one beside it, synced and renamed into place
// of another name (the registry file stays as it is).
bool CopySyncRename(const fs::path& folder)
{
    const int from = open(FileIn(folder).c_str(), O_RDONLY | O_CLOEXEC);
    const std::string made = (folder / "copy.tmp").string();
    const int to = open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (from < 0 || to < 0) return false;
    std::vector<char> buf(std::size_t(128) << 10);
    for (ssize_t n; (n = read(from, buf.data(), buf.size())) > 0;)
        if (write(to, buf.data(), std::size_t(n)) != n) return false;
    const bool ok = fsync(to) == 0 && rename(made.c_str(), (folder / "copy.reg").c_str()) == 0;
    close(from);
    close(to);
    return ok;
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

void Lookup(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Interleaved(state, [&] { return Cat(folder); }, [&] { return LookUp(folder); });
}

void Write(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Interleaved(state, [&] { return CopySyncRename(folder); }, [&] { return WriteOne(folder); });
}

// 20,000 lookups in one process while the file is unchanged (it was made seconds before, so it is
// settled): each costs the file's status alone.
void CachedLookups(benchmark::State& state)
{
    const fs::path folder = Registry(state.range(0));
    Interleaved(state, [&] { return Cat(folder); }, [&] {
        platform::PosixRegistry reg(folder.string());
        for (int i = 0; i < 20000; ++i) {
            platform::HKEY key = 0;
            if (reg.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyRead, &key) != platform::kErrorSuccess) return false;
            reg.CloseKey(key);
        }
        return true;
    });
}

// Args: 500 and 51200 KB in UTF-8, negative in UTF-16; 0: the long key line; 1: a write into
// another key of a file holding one 200 MiB value.
BENCHMARK(Lookup)->Arg(500)->Arg(-500)->Arg(51200)->Arg(-51200)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(Write)->Arg(500)->Arg(-500)->Arg(51200)->Arg(-51200)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(CachedLookups)->Arg(51200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
