// Started by the shell tests: reports the signal state it was started with, and what it learns of
// a child of its own, into the file named by its argument.
//   signal_probe FILE
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/wait.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    struct sigaction chld{};
    sigaction(SIGCHLD, nullptr, &chld);
    struct sigaction xfsz{};
    sigaction(SIGXFSZ, nullptr, &xfsz);
    auto disposition = [](const struct sigaction& a) { return a.sa_handler == SIG_IGN ? "ignored" : a.sa_handler == SIG_DFL ? "default" : "handled"; };
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    int blocked = 0;
    for (int s = 1; s < NSIG; ++s) blocked += sigismember(&mask, s) == 1;
    // Every ignored signal, the C library's own (32, 33) among them, which its sigaction refuses
    // to tell.
    std::string ignored = "?";
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::string(line).compare(0, 7, "SigIgn:") == 0) ignored = std::string(line + 7, std::strcspn(line + 7, "\n")).substr(std::strspn(line + 7, " \t"));
        std::fclose(status);
    }
    const int status = std::system("exit 3");
    // Written under a name of its own and renamed into place, so that a reader never sees half.
    const std::string part = std::string(argv[1]) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "SIGCHLD %s, SIGXFSZ %s, %d blocked, child %d, ignored %s\n", disposition(chld), disposition(xfsz), blocked,
                 status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -2, ignored.c_str());
    if (std::fclose(out) != 0) return 1;
    return std::rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
