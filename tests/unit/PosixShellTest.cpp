// Starting programs and opening documents on Linux, with stub programs that record what they got.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
        std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"$(basename \"$0\")\" \"$PWD\" \"$@\"; } > \"" << (dir / "log").string()
                            << ".$(basename \"$0\")\"\n";
        chmod(path.c_str(), 0755);
    }
    std::string Log(const std::string& program)
    {
        const fs::path file = dir / ("log." + program);
        for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

}  // namespace
