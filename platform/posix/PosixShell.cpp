#include "PosixShell.h"
#include "Trust.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::intptr_t kStarted = 33;
constexpr std::intptr_t kSeErrNoAssoc = 31;
// Enough for every folder one run hands over (the disc, the shop's folder, the game's folder).
constexpr std::size_t kHandedFolders = 16;

// Starts argv[0] with the menu's environment and current directory; 0 when it started, else the
// error. The menu ignores SIGCHLD (so that the system reaps what it starts) and SIGXFSZ; the
// started program gets every signal at its default (the C library's own two included) and
// nothing blocked, as a program started from a desktop does.
int Spawn(const std::vector<std::string>& args, bool searchPath)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (const int rc = posix_spawnattr_init(&attr); rc != 0) return rc;
    sigset_t all, none;
    sigfillset(&all);
    // The C library keeps two signals for its threads (32 and 33), which sigfillset leaves out and
    // posix_spawn then leaves ignored in the program. Its own sigaddset refuses them, but the set
    // is a plain bit mask, and posix_spawn resets what the mask names, those two as well.
    for (const int reserved : {32, 33})
        if (reserved < SIGRTMIN) reinterpret_cast<unsigned long*>(&all)[(reserved - 1) / (8 * sizeof(long))] |= 1UL << ((reserved - 1) % (8 * sizeof(long)));
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

enum class Kind { Missing, Program, Document, Unreadable };

// What a file is, told by its first bytes: an ELF image or a #! line makes a program. Its mode
// cannot tell: an ISO 9660 disc without Rock Ridge or a FUSE-mounted image shows every file as
// executable, a disc mounted with mode 0400 shows none. Opened without blocking, so that a FIFO
// cannot stop the menu.
Kind KindOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
        struct stat st{};
        // A program may be executable without being readable.
        const int error = errno;
        if (error == EACCES && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            return Kind::Program;
        // Said, as a program that cannot be started is: the menu shows nothing for it.
        std::fprintf(stderr, "orvane-menu: %s cannot be opened (%s)\n", path.c_str(), std::strerror(error));
        return Kind::Unreadable;
    }
    struct stat st{};
    char head[4] = {};
    ssize_t n = 0;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular) n = pread(fd, head, sizeof head, 0);
    close(fd);
    if (!regular) return Kind::Document;  // a folder or a special file is never run; the opener decides
    if (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return Kind::Program;
    if (n >= 2 && head[0] == '#' && head[1] == '!') return Kind::Program;
    return Kind::Document;
}

// A program that cannot be run is refused with its reason on standard error: the menu shows no
// launch failure, and a disc mounted without execute permission would otherwise make a button
// do nothing without a word.
bool Startable(const std::string& path)
{
    if (access(path.c_str(), X_OK) == 0) return true;
    std::fprintf(stderr, "orvane-menu: %s is a program but cannot be started (%s); a disc must be mounted with execute permission\n",
                 path.c_str(), std::strerror(errno));
    return false;
}

// A program the registry names (by its full path: the game's folder) in a folder that another
// user can change is theirs to choose, and is never started; the disc's own programs are named
// relative to the disc.
bool Trustworthy(const std::string& path)
{
    Walk walk;
    if (path.empty() || path[0] != '/' || Resolve(path, true, walk)) return true;
    if (walk.why == Walk::Why::Error)
        std::fprintf(stderr, "orvane-menu: %s is not started (%s: %s)\n", path.c_str(), walk.blame.c_str(), walk.error.c_str());
    else
        std::fprintf(stderr, "orvane-menu: %s is not started: another user can change %s%s (%s)\n", path.c_str(),
                     walk.why == Walk::Why::Link ? "the symbolic link " : walk.blame == path ? "the program " : "the folder ", walk.blame.c_str(),
                     Remedy(walk, "the game").c_str());
    return false;
}

bool Start(const std::vector<std::string>& args, bool searchPath)
{
    const int rc = Spawn(args, searchPath);
    if (rc != 0) std::fprintf(stderr, "orvane-menu: %s cannot be started (%s)\n", args[0].c_str(), std::strerror(rc));
    return rc == 0;
}

std::string ProgramFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), std::size_t(n));
    return exe.substr(0, exe.find_last_of('/') + 1);
}

// The current directory, read whole however long.
std::optional<std::string> WorkingDirectory()
{
    std::vector<char> buf(256);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::string Separators(std::string name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

}  // namespace

PosixShell::PosixShell()
{
    // Started programs are never waited for; let the system reap them.
    std::signal(SIGCHLD, SIG_IGN);
}

std::string PosixShell::ToPath(const std::string& name) const
{
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& folder : handed_) {
        const std::string& n = folder.first;
        if (n.empty() || n.size() > name.size() || (best && best->first.size() >= n.size())) continue;
        if (name.compare(0, n.size(), n) != 0) continue;
        if (n.size() == name.size() || name[n.size()] == '\\' || n.back() == '\\') best = &folder;
    }
    if (best != nullptr) {
        std::string rest = Separators(name.substr(best->first.size()));
        const std::string& path = best->second;
        if (!path.empty() && path.back() == '/' && !rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return path + rest;
    }
    if (name.find('/') == std::string::npos) return Separators(name);
    // A Linux path as the registry or a caller holds it; a separator the menu put after it
    // (a trailing backslash) is still one.
    std::string path = name;
    for (std::size_t end = path.size(); end > 0 && path[end - 1] == '\\'; --end) path[end - 1] = '/';
    return path;
}

void PosixShell::Remember(const std::string& name, const std::string& path)
{
    for (auto it = handed_.begin(); it != handed_.end(); ++it) {
        if (it->first == name) {
            handed_.erase(it);
            break;
        }
    }
    if (handed_.size() == kHandedFolders) handed_.erase(handed_.begin());
    handed_.emplace_back(name, path);
}

std::vector<std::string> PosixShell::SplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

std::intptr_t PosixShell::ShellExecute(const std::string& /*verb*/, const std::string& file,
                                       const std::string& parameters, const std::string& directory, int)
{
    std::string path = ToPath(file);
    if (!directory.empty() && !path.empty() && path[0] != '/') path = ToPath(directory) + "/" + path;
    if (path.empty()) return kErrorFileNotFound;
    switch (KindOf(path)) {
    case Kind::Missing: return kErrorFileNotFound;
    case Kind::Unreadable: return kErrorAccessDenied;
    case Kind::Program: {
        if (!Trustworthy(path) || !Startable(path)) return kErrorAccessDenied;
        std::vector<std::string> args{path.find('/') == std::string::npos ? "./" + path : path};
        for (auto& word : SplitCommandLine(parameters)) args.push_back(word);
        return Start(args, false) ? kStarted : kErrorAccessDenied;
    }
    case Kind::Document: break;
    }
    // A document: the desktop's own opener, with the file as one argument.
    if (path[0] != '/') {
        if (auto cwd = WorkingDirectory()) path = (*cwd == "/" ? "" : *cwd) + "/" + path;
    }
    return Start({"xdg-open", path}, true) ? kStarted : kSeErrNoAssoc;
}

unsigned PosixShell::WinExec(const std::string& commandLine, int)
{
    auto words = SplitCommandLine(commandLine);
    if (words.empty()) return kErrorFileNotFound;
    const std::string program = ToPath(words[0]);
    std::vector<std::string> candidates;
    if (program.find('/') != std::string::npos) candidates = {program};
    else candidates = {ProgramFolder() + program, "./" + program};  // the menu's own folder first
    for (const auto& candidate : candidates) {
        switch (KindOf(candidate)) {
        case Kind::Missing: continue;
        case Kind::Unreadable: return kErrorBadFormat;
        case Kind::Document:
            // Said, as the menu shows nothing when it stays open.
            std::fprintf(stderr, "orvane-menu: %s cannot be started (it is not a program)\n", candidate.c_str());
            return kErrorBadFormat;
        case Kind::Program: break;
        }
        if ((candidates.size() == 1 && !Trustworthy(candidate)) || !Startable(candidate)) return kErrorAccessDenied;
        words[0] = candidate;
        return Start(words, false) ? unsigned(kStarted) : unsigned(kErrorBadFormat);
    }
    return kErrorFileNotFound;
}

std::optional<std::string> PosixShell::GetCurrentDir()
{
    const auto dir = WorkingDirectory();
    if (!dir) return std::nullopt;
    std::string name = *dir;
    for (char& c : name)
        if (c == '/') c = '\\';
    // What the menu appends to this name is its own: its backslashes are separators, whatever
    // names exist beside it.
    Remember(name, *dir);
    return name;
}

bool PosixShell::SetCurrentDir(const std::string& directory)
{
    if (directory.empty()) return false;
    const std::string path = ToPath(directory);
    Remember(directory, path);  // the game's folder, which the game's own name is appended to
    return chdir(path.c_str()) == 0;
}

}  // namespace platform
