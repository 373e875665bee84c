// Processes for the tests: work run in a child of its own under a time bound (so that a hang
// fails the test instead of stalling the run), and a second local user for the tests of what
// another user can do to the menu, made on first use when the tests run as root and otherwise
// not available (the caller skips and says why).
#pragma once

#include <csignal>
#include <functional>
#include <cerrno>
#include <optional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// Waits for a child of the test even where the menu's code made the process ignore SIGCHLD
// (which makes waitpid find no child and report nothing).
inline void Restore(void (*saved)(int))
{
    // A program the menu's code started that ended meanwhile was not reaped by the system.
    if (saved == SIG_IGN)
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    std::signal(SIGCHLD, saved);
}

inline int Finish(pid_t pid, void (*saved)(int))
{
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Restore(saved);
    return status;
}

// Runs what in a child process; true when it returned true within the bound. A child still
// running at the bound is killed.
inline bool InChild(const std::function<bool()>& what, int seconds = 30)
{
    const auto saved = std::signal(SIGCHLD, SIG_DFL);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(what() ? 0 : 1);
    int status = -1;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        usleep(10000);
        if (waited + 1 == seconds * 100) {
            kill(pid, SIGKILL);
            status = Finish(pid, saved);
            return false;
        }
    }
    Restore(saved);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A system user of that name, made on first use: with a group of its own, or with group as its
// primary group.
inline std::optional<OtherUser> SystemUser(const char* kName, const char* group = nullptr)
{
    if (geteuid() != 0) return std::nullopt;
    if (const passwd* found = getpwnam(kName)) return OtherUser{found->pw_uid, found->pw_gid};
    const auto saved = std::signal(SIGCHLD, SIG_DFL);
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const char* argv[] = {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                              group ? "--gid" : "--user-group", group ? group : kName, group ? kName : nullptr, nullptr};
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    Finish(pid, saved);
    // Another test process may have made it at the same moment.
    if (const passwd* found = getpwnam(kName)) return OtherUser{found->pw_uid, found->pw_gid};
    return std::nullopt;
}

inline std::optional<OtherUser> TheOtherUser() { return SystemUser("orvane-other"); }

// A third user whose primary group is the other user's own group, which lists no members.
inline std::optional<OtherUser> TheThirdUser()
{
    return TheOtherUser() ? SystemUser("orvane-third", "orvane-other") : std::nullopt;
}

// Runs what as the other user in a process of its own; true when it returned true.
inline bool AsOtherUser(const OtherUser& user, const std::function<bool()>& what)
{
    const auto saved = std::signal(SIGCHLD, SIG_DFL);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(2);
        _exit(what() ? 0 : 1);
    }
    const int status = Finish(pid, saved);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testutil
