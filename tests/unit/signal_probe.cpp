// Started by the shell tests: reports the signal state it was started with, and what it learns of
// a child of its own, into the file named by its argument.
//   signal_probe FILE
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    struct sigaction chld{};
    sigaction(SIGCHLD, nullptr, &chld);
    const char* disposition = chld.sa_handler == SIG_IGN ? "ignored" : chld.sa_handler == SIG_DFL ? "default" : "handled";
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    int blocked = 0;
    for (int s = 1; s < NSIG; ++s) blocked += sigismember(&mask, s) == 1;
    const int status = std::system("exit 3");
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "SIGCHLD %s, %d blocked, child %d\n", disposition, blocked,
                 status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -2);
    std::fclose(out);
    return 0;
}
