// Starting programs and opening documents on Linux, with stub programs that record what they got.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/PosixShell.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class PosixShellTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("orvane-shell-" + std::to_string(::getpid()));
    fs::path home;
    std::string oldPath;
    void SetUp() override
    {
        home = fs::current_path();
        fs::create_directories(dir / "catalog cd");
        fs::current_path(dir);
        // A recording stub: its arguments and working directory, one per line.
        Stub(dir / "record.sh", "");
        Stub(dir / "catalog cd" / "Kestlow.exe", "");
        Stub(dir / "xdg-open", "");
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        std::ofstream(dir / "Art Book.pdf") << "%PDF-1.4\n";
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        fs::current_path(home);
        fs::remove_all(dir);
    }
    void Stub(const fs::path& path, const std::string&)
    {
        // The log appears whole or not at all: written under a temporary name, then renamed, so
        // a reader never sees the file that the redirection has made but not yet filled.
        const std::string log = (dir / "log").string() + ".$(basename \"$0\")";
        std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"$(basename \"$0\")\" \"$PWD\" \"$@\"; } > \"" << log
                            << ".tmp.$$\" && mv \"" << log << ".tmp.$$\" \"" << log << "\"\n";
        chmod(path.c_str(), 0755);
    }
    std::string Log(const std::string& program)
    {
        const fs::path file = dir / ("log." + program);
        // Bounded only to turn a stub that never ran into a failure, not a hang.
        for (int i = 0; i < 3000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PosixShellTest, StartsAnExecutableWithItsArgumentsInTheCurrentDirectory)
{
    PosixShell shell;
    ASSERT_TRUE(shell.SetCurrentDir(shell.GetCurrentDir().value() + "\\catalog cd\\"));
    EXPECT_GT(shell.ShellExecute("open", "Kestlow.exe", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + (dir / "catalog cd").string() + "\n");
    fs::current_path(dir);
    EXPECT_GT(shell.ShellExecute("open", dir.string() + "\\record.sh", "-dev:hal", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("record.sh"), "record.sh\n" + dir.string() + "\n-dev:hal\n");
}

TEST_F(PosixShellTest, OpensADocumentWithXdgOpenAsOneArgument)
{
    PosixShell shell;
    EXPECT_GT(shell.ShellExecute("open", "Art Book.pdf", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("xdg-open"), "xdg-open\n" + dir.string() + "\n" + (dir / "Art Book.pdf").string() + "\n");
}

TEST_F(PosixShellTest, ReportsMissingFilesAndNamesThatNoShellInterprets)
{
    PosixShell shell;
    EXPECT_EQ(shell.ShellExecute("open", "demki\\index.chm", "", "", kSwShowNormal), kErrorFileNotFound);
    EXPECT_EQ(shell.ShellExecute("open", "x; touch pwned", "", "", kSwShowNormal), kErrorFileNotFound);
    EXPECT_EQ(shell.WinExec("setup.exe", kSwShow), unsigned(kErrorFileNotFound));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    std::ofstream(dir / "setup.exe") << "not a program";
    EXPECT_EQ(shell.WinExec("setup.exe", kSwShow), unsigned(kErrorBadFormat));
}

TEST_F(PosixShellTest, WinExecFindsTheProgramInTheCurrentDirectory)
{
    PosixShell shell;
    Stub(dir / "setup.exe", "");
    EXPECT_GT(shell.WinExec("setup.exe", kSwShow), 31u);
    EXPECT_EQ(Log("setup.exe"), "setup.exe\n" + dir.string() + "\n");
}

TEST_F(PosixShellTest, TheDirectoryUsesBackslashesAboveThisLayer)
{
    PosixShell shell;
    const std::string here = shell.GetCurrentDir().value();
    EXPECT_EQ(here.find('/'), std::string::npos);
    EXPECT_EQ(here.front(), '\\');
    EXPECT_FALSE(shell.SetCurrentDir(""));
    EXPECT_FALSE(shell.SetCurrentDir(here + "\\missing\\"));
    EXPECT_EQ(shell.GetCurrentDir().value(), here);
    EXPECT_EQ(PosixShell::SplitCommandLine("a \"b c\"  d"), (std::vector<std::string>{"a", "b c", "d"}));
}

TEST_F(PosixShellTest, StartedProgramsGetDefaultSignalsAndLeaveNoZombies)
{
    PosixShell shell;  // the menu ignores SIGCHLD so that the system reaps what it starts
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old);
    const fs::path report = dir / "probe.txt";
    const auto result = shell.ShellExecute("open", ORVANE_SIGNAL_PROBE, report.string(), "", kSwShowNormal);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_GT(result, 32);
    std::string line;
    for (int i = 0; i < 300 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "SIGCHLD default, 0 blocked, child 3");

    // Nothing the menu started stays behind as a zombie.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int zombies = -1;
    for (int attempt = 0; attempt < 50 && zombies != 0; ++attempt) {
        zombies = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            if (!std::getline(stat, text)) continue;
            const auto close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid() && state == 'Z') ++zombies;
        }
        if (zombies != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(zombies, 0);
}

TEST_F(PosixShellTest, ABackslashInAFoldersOwnNameIsKept)
{
    // A disc copied to a folder whose name holds a backslash, and a game installed in another.
    const fs::path disc = dir / "discs\\one";
    fs::create_directories(disc / "catalog cd");
    fs::create_directories(disc / "demki");
    Stub(disc / "catalog cd" / "Kestlow.exe", "");
    std::ofstream(disc / "demki" / "index.chm") << "ITSF";
    const fs::path game = dir / "Games\\Orvane";
    fs::create_directories(game);
    Stub(game / "orvane.exe", "");
    fs::current_path(disc);

    PosixShell shell;
    const std::string here = shell.GetCurrentDir().value();
    ASSERT_TRUE(shell.SetCurrentDir(here + "\\catalog cd\\"));
    EXPECT_EQ(fs::current_path(), disc / "catalog cd");
    EXPECT_GT(shell.ShellExecute("open", "Kestlow.exe", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + (disc / "catalog cd").string() + "\n");
    ASSERT_TRUE(shell.SetCurrentDir(here + "\\"));
    EXPECT_EQ(fs::current_path(), disc);
    EXPECT_GT(shell.ShellExecute("open", "demki\\index.chm", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("xdg-open"), "xdg-open\n" + disc.string() + "\n" + (disc / "demki" / "index.chm").string() + "\n");
    // Play: the installation folder as the registry holds it, then the menu's own separator.
    ASSERT_TRUE(shell.SetCurrentDir(game.string()));
    EXPECT_GT(shell.ShellExecute("open", game.string() + "\\orvane.exe", "-dev:hal", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("orvane.exe"), "orvane.exe\n" + game.string() + "\n-dev:hal\n");
    // Where no name holds the backslash, it stays a separator.
    EXPECT_EQ(PosixShell::ToPath("\\no\\such\\place\\"), "/no/such/place/");
    EXPECT_EQ(PosixShell::ToPath("demki\\missing.chm"), "demki/missing.chm");
}

}  // namespace
