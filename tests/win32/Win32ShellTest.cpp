// Starting the installer on today's Windows: a start refused for want of elevation goes to the
// shell, which asks the user; every other failure stays a failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/Win32Services.h"

namespace {

using platform::kErrorElevationRequired;
using platform::ShellCalls;
using platform::Win32Shell;

struct Call {
    std::string what, file, parameters;
    int show;
};
std::vector<Call> g_calls;
unsigned long g_startError = 0;
std::intptr_t g_shellResult = 42;

unsigned long RecordStart(const char* line, int show)
{
    g_calls.push_back({"start", line, "", show});
    return g_startError;
}

std::intptr_t RecordShell(const char* verb, const char* file, const char* parameters, const char*, int show)
{
    g_calls.push_back({verb, file, parameters ? parameters : "", show});
    return g_shellResult;
}

class Win32ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "orvane-shell-test";
        CreateDirectoryA(folder_.c_str(), nullptr);
        GetCurrentDirectoryA(MAX_PATH, temp);
        saved_ = temp;
        SetCurrentDirectoryA(folder_.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(saved_.c_str());
        for (const auto& f : made_) DeleteFileA(f.c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    void Make(const std::string& path)
    {
        if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
        made_.push_back(path);
    }
    std::string ModuleFolder()
    {
        char path[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string s(path, n);
        return s.substr(0, s.find_last_of('\\') + 1);
    }
    Win32Shell shell_{ShellCalls{RecordStart, RecordShell}};
    std::string folder_, saved_;
    std::vector<std::string> made_;
};

TEST_F(Win32ShellTest, ElevationRequiredGoesToTheShellWithTheSameProgramAndShowCommand)
{
    Make(folder_ + "\\setup.exe");
    g_startError = kErrorElevationRequired;
    const struct {
        std::intptr_t shellResult;
        unsigned expected;
    } cases[] = {{42, 33u}, {SE_ERR_ACCESSDENIED, 5u}, {32, unsigned(ERROR_BAD_FORMAT)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shellResult);
        g_calls.clear();
        g_shellResult = c.shellResult;
        EXPECT_EQ(shell_.WinExec("setup.exe", SW_SHOW), c.expected);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].what, "start");
        EXPECT_EQ(g_calls[0].file, "setup.exe");
        EXPECT_EQ(g_calls[0].show, SW_SHOW);
        EXPECT_EQ(g_calls[1].what, "open");
        EXPECT_EQ(g_calls[1].file, folder_ + "\\setup.exe") << "found in the current directory";
        EXPECT_EQ(g_calls[1].parameters, "");
        EXPECT_EQ(g_calls[1].show, SW_SHOW);
    }
}

TEST_F(Win32ShellTest, TheFallbackFindsTheProgramBesideTheMenuFirst)
{
    const std::string name = "orvane-elevation-probe.exe";
    Make(folder_ + "\\" + name);
    Make(ModuleFolder() + name);
    g_startError = kErrorElevationRequired;
    g_shellResult = 42;
    EXPECT_EQ(shell_.WinExec(name + " /quiet", SW_SHOW), 33u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].file, ModuleFolder() + name);
    EXPECT_EQ(g_calls[1].parameters, "/quiet");
}

TEST_F(Win32ShellTest, OtherFailuresAreNotHandedToTheShell)
{
    g_shellResult = 42;
    const struct {
        unsigned long error;
        unsigned expected;
    } cases[] = {{ERROR_FILE_NOT_FOUND, 2u}, {ERROR_ACCESS_DENIED, 5u}, {ERROR_BAD_EXE_FORMAT, unsigned(ERROR_BAD_FORMAT)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        g_calls.clear();
        g_startError = c.error;
        EXPECT_EQ(shell_.WinExec("setup.exe", SW_SHOW), c.expected);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].what, "start");
    }
    g_calls.clear();
    g_startError = 0;
    EXPECT_EQ(shell_.WinExec("setup.exe", SW_SHOW), 33u);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Win32ShellTest, TheRealStartReportsAMissingProgram)
{
    Win32Shell real;
    EXPECT_EQ(real.WinExec("orvane-no-such-program.exe", SW_SHOW), unsigned(ERROR_FILE_NOT_FOUND));
}

}  // namespace
