#include "PosixShell.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::intptr_t kStarted = 33;
constexpr std::intptr_t kSeErrNoAssoc = 31;

// Starts argv[0] with the menu's environment and current directory; true when it started. The
// menu ignores SIGCHLD so that the system reaps what it starts; the started program gets every
// signal at its default and nothing blocked, as a program started from a desktop does.
bool Spawn(const std::vector<std::string>& args, bool searchPath)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ProgramFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), std::size_t(n));
    return exe.substr(0, exe.find_last_of('/') + 1);
}

}  // namespace

PosixShell::PosixShell()
{
    // Started programs are never waited for; let the system reap them.
    std::signal(SIGCHLD, SIG_IGN);
}

// The menu joins names with backslashes; on Linux a backslash may also be part of a folder's
// own name (a disc or game folder called so). Each backslash is read as part of a name when a
// file or folder of that name exists, and as a separator otherwise, longest existing name first.
std::string PosixShell::ToPath(const std::string& name)
{
    if (name.find('\\') == std::string::npos) return name;
    const bool absolute = name[0] == '/' || name[0] == '\\';
    std::string path = absolute ? "/" : "";
    auto join = [&](const std::string& piece) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += piece;
    };
    auto exists = [&](const std::string& piece) {
        struct stat st{};
        const std::string at = path.empty() ? piece : (path.back() == '/' ? path : path + "/") + piece;
        return lstat(at.c_str(), &st) == 0;
    };
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        // One part between true separators, in pieces between backslashes.
        std::vector<std::string> pieces;
        for (std::size_t at = start;;) {
            const std::size_t back = name.find('\\', at);
            if (back == std::string::npos || back >= slash) {
                pieces.push_back(name.substr(at, slash - at));
                break;
            }
            pieces.push_back(name.substr(at, back - at));
            at = back + 1;
        }
        for (std::size_t i = 0; i < pieces.size();) {
            if (pieces[i].empty()) {
                ++i;
                continue;
            }
            std::size_t take = 1;
            for (std::size_t j = pieces.size(); j > i + 1; --j) {
                std::string joined = pieces[i];
                for (std::size_t k = i + 1; k < j; ++k) joined += "\\" + pieces[k];
                if (exists(joined)) {
                    take = j - i;
                    break;
                }
            }
            std::string piece = pieces[i];
            for (std::size_t k = i + 1; k < i + take; ++k) piece += "\\" + pieces[k];
            join(piece);
            i += take;
        }
        if (slash < name.size() && slash + 1 == name.size()) path += '/';  // keep a trailing separator
        start = slash + 1;
    }
    if (!name.empty() && name.back() == '\\' && (path.empty() || path.back() != '/')) path += '/';
    return path;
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
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0) return kErrorFileNotFound;
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        std::vector<std::string> args{path.find('/') == std::string::npos ? "./" + path : path};
        for (auto& word : SplitCommandLine(parameters)) args.push_back(word);
        return Spawn(args, false) ? kStarted : kErrorAccessDenied;
    }
    // A document: the desktop's own opener, with the file as one argument.
    if (path[0] != '/') {
        if (auto cwd = GetCurrentDir()) path = ToPath(*cwd) + "/" + path;
    }
    return Spawn({"xdg-open", path}, true) ? kStarted : kSeErrNoAssoc;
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
        struct stat st{};
        if (stat(candidate.c_str(), &st) != 0) continue;
        if (!IsExecutableFile(candidate)) return kErrorBadFormat;
        words[0] = candidate;
        return Spawn(words, false) ? unsigned(kStarted) : unsigned(kErrorBadFormat);
    }
    return kErrorFileNotFound;
}

std::optional<std::string> PosixShell::GetCurrentDir()
{
    // Read whole, however long.
    std::vector<char> buf(256);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) break;
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    std::string dir = buf.data();
    for (char& c : dir)
        if (c == '/') c = '\\';
    return dir;
}

bool PosixShell::SetCurrentDir(const std::string& directory)
{
    if (directory.empty()) return false;
    return chdir(ToPath(directory).c_str()) == 0;
}

}  // namespace platform
