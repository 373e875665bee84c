// Starting programs and opening documents on Linux, with stub programs that record what they got.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "TestProcesses.h"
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
    // The stub writes its record under a name of its own and renames it into place, so that a
    // reader never sees it half written.
    void Stub(const fs::path& path, const std::string& = "")
    {
        const std::string log = (dir / "log").string() + ".$(basename \"$0\")";
        std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"$(basename \"$0\")\" \"$PWD\" \"$@\"; } > \"" << log
                            << ".tmp.$$\" && mv \"" << log << ".tmp.$$\" \"" << log << "\"\n";
        chmod(path.c_str(), 0755);
    }
    // What the stub of that name recorded, waiting for it (bounded: a stub that never ran gives
    // an empty record); the record is taken away, so that the next start is seen afresh.
    std::string Log(const std::string& program)
    {
        const fs::path file = dir / ("log." + program);
        for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        fs::remove(file);
        return s.str();
    }
};

TEST_F(PosixShellTest, StartsAnExecutableWithItsArgumentsInTheCurrentDirectory)
{
    PosixShell shell;
    ASSERT_TRUE(shell.SetCurrentDir(shell.GetCurrentDir().value() + "\\catalog cd\\"));
    EXPECT_GT(shell.ShellExecute("open", "Kestlow.exe", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + (dir / "catalog cd").string() + "\n");
    ASSERT_TRUE(shell.SetCurrentDir(dir.string()));  // as Play does with the installation folder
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

// A bare program name is looked for beside the menu's own program first, then in the current
// directory, as the system's program search does for WinExec.
TEST_F(PosixShellTest, WinExecLooksBesideTheMenuBeforeTheCurrentDirectory)
{
    const std::string name = "orvane-search-order-" + std::to_string(::getpid()) + ".exe";
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / name;
    // Each copy says where it lies; the record is renamed into place whole.
    auto sayWhere = [this](const fs::path& path, const std::string& where) {
        const std::string log = (dir / "log.where").string();
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' " << where << " > \"" << log << ".tmp.$$\" && mv \"" << log << ".tmp.$$\" \""
                            << log << "\"\n";
        chmod(path.c_str(), 0755);
    };
    struct Removed {
        fs::path path;
        ~Removed() { fs::remove(path); }
    } cleanUp{beside};
    sayWhere(dir / name, "current");
    sayWhere(beside, "beside");
    if (!fs::exists(beside)) GTEST_SKIP() << "the test program's folder " << beside.parent_path() << " cannot be written";
    PosixShell shell;
    EXPECT_GT(shell.WinExec(name, kSwShow), 31u);
    EXPECT_EQ(Log("where"), "beside\n") << "the copy beside the program comes first";
    fs::remove(beside);
    EXPECT_GT(shell.WinExec(name, kSwShow), 31u);
    EXPECT_EQ(Log("where"), "current\n") << "then the current directory's";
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
    // ... and SIGXFSZ, so that a write past the file-size limit fails instead of killing it.
    const auto savedXfsz = std::signal(SIGXFSZ, SIG_IGN);
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old);
    const fs::path report = dir / "probe.txt";
    const auto result = shell.ShellExecute("open", ORVANE_SIGNAL_PROBE, report.string(), "", kSwShowNormal);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGXFSZ, savedXfsz);
    ASSERT_GT(result, 32);
    // The probe renames its report into place when it is whole.
    for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line;
    std::ifstream in(report);
    std::getline(in, line);
    EXPECT_EQ(line, "SIGCHLD default, SIGXFSZ default, 0 blocked, child 3, ignored 0000000000000000");

    // Nothing the menu started stays behind as a zombie. Waited for until no child of the test
    // still runs (bounded), so that a probe that has not ended yet cannot pass for a reaped one;
    // one the system is reaping can show as a zombie for a moment, one nobody reaps stays.
    int zombies = -1, running = -1;
    for (int attempt = 0; attempt < 1000 && (running != 0 || zombies != 0); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = running = 0;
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
            if (parent == ::getpid()) ++(state == 'Z' ? zombies : running);
        }
    }
    EXPECT_EQ(running, 0) << "the probe ended";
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
    EXPECT_EQ(shell.ToPath("\\no\\such\\place\\"), "/no/such/place/");
    EXPECT_EQ(shell.ToPath("demki\\missing.chm"), "demki/missing.chm");
}

// Another user who can write to an ancestor of the disc folder (here a shared folder like /tmp)
// plants a folder whose name is the disc's path with backslashes: the menu's separators stay
// separators, so neither the shop nor the art book comes from there.
TEST_F(PosixShellTest, AFolderPlantedByAnotherUserIsNeverTakenForTheDiscs)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to make a second user who plants the folder";
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    const fs::path disc = shared / "x" / "share" / "disc";
    fs::create_directories(disc / "catalog cd");
    Stub(disc / "catalog cd" / "Kestlow.exe");
    std::ofstream(disc / "Art Book.pdf") << "%PDF-1.4\n";
    const fs::path planted = shared / "x\\share\\disc";
    const std::string trap = "#!/bin/sh\ntouch " + (dir / "planted-ran").string() + "\n";
    ASSERT_TRUE(testutil::AsOtherUser(*other, [&] {
        std::error_code ec;
        fs::create_directories(shared / "x\\share\\disc\\catalog cd", ec);
        std::ofstream(shared / "x\\share\\disc\\catalog cd" / "Kestlow.exe") << trap;
        std::ofstream(planted / "Art Book.pdf") << "%PDF-1.4 planted\n";
        return chmod((shared / "x\\share\\disc\\catalog cd" / "Kestlow.exe").c_str(), 0755) == 0 && !ec;
    }));
    fs::current_path(disc);

    PosixShell shell;
    const std::string here = shell.GetCurrentDir().value();  // what the shop's release does
    ASSERT_TRUE(shell.SetCurrentDir(here + "\\catalog cd\\"));
    EXPECT_EQ(fs::current_path(), disc / "catalog cd");
    EXPECT_GT(shell.ShellExecute("open", "Kestlow.exe", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + (disc / "catalog cd").string() + "\n");
    ASSERT_TRUE(shell.SetCurrentDir(here));
    EXPECT_GT(shell.ShellExecute("open", "Art Book.pdf", "", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("xdg-open"), "xdg-open\n" + disc.string() + "\n" + (disc / "Art Book.pdf").string() + "\n");
    EXPECT_EQ(shell.ToPath(here + "\\catalog cd\\Kestlow.exe"), (disc / "catalog cd" / "Kestlow.exe").string());
    EXPECT_FALSE(fs::exists(dir / "planted-ran"));
}

// A disc copied deep into a folder tree: the names the menu builds from its directory are
// mapped in time linear in their length (a mapping that tries every split of a path into names
// takes minutes for this one).
TEST_F(PosixShellTest, ADeepDiscFolderIsMappedWithoutDelay)
{
    fs::path deep = dir;
    while (deep.string().size() < 4000) deep /= "d\\e";
    fs::create_directories(deep / "catalog cd");
    Stub(deep / "catalog cd" / "Kestlow.exe");
    fs::current_path(deep);
    // In a child of its own: the old mapping needed minutes here, and a bound that catches it
    // is generous for a busy machine.
    EXPECT_TRUE(testutil::InChild([&] {
        PosixShell shell;
        const std::string here = shell.GetCurrentDir().value();
        if (!shell.SetCurrentDir(here + "\\catalog cd\\")) return false;
        if (shell.ShellExecute("open", "Kestlow.exe", "", "", kSwShowNormal) <= 32) return false;
        std::string manyParts, path = deep.string();
        for (int i = 0; i < 2000; ++i) {
            manyParts += "\\p";
            path += "/p";
        }
        return shell.ToPath(here + manyParts) == path;
    }, 10));
    EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + (deep / "catalog cd").string() + "\n");
}

// A disc file that cannot even be opened (a loop of links, a file the player may not read) is
// refused with its reason, as a program that may not be run is.
TEST_F(PosixShellTest, AFileThatCannotBeOpenedIsRefusedWithItsReason)
{
    fs::create_symlink("loop", dir / "loop");
    PosixShell shell;
    const struct {
        const char* name;
        std::function<long()> start;
        long refused;
    } cases[] = {
        {"opened", [&] { return long(shell.ShellExecute("open", "loop", "", "", kSwShowNormal)); }, kErrorAccessDenied},
        {"run", [&] { return long(shell.WinExec("loop", kSwShow)); }, kErrorBadFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.start(), c.refused);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("loop cannot be opened (Too many levels of symbolic links)"), std::string::npos) << said;
    }
}

// Whether a file is a program is told by what it holds: a disc shows file modes that say
// nothing (ISO 9660 without Rock Ridge and FUSE images mark every file executable, udisks mounts
// mark none). A program that may not be run is refused with its reason, never opened.
TEST_F(PosixShellTest, ProgramsAndDocumentsAreToldApartOnEveryKindOfDiscMount)
{
    const struct {
        const char* mount;
        mode_t program, document;
        bool startable;
    } mounts[] = {
        {"Rock Ridge modes", 0755, 0644, true},
        {"every file executable", 0555, 0555, true},
        {"no file executable", 0444, 0444, false},
    };
    Stub(dir / "setup.exe");
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.mount);
        chmod((dir / "catalog cd" / "Kestlow.exe").c_str(), m.program);
        chmod((dir / "setup.exe").c_str(), m.program);
        chmod((dir / "Art Book.pdf").c_str(), m.document);
        PosixShell shell;
        EXPECT_GT(shell.ShellExecute("open", "Art Book.pdf", "", "", kSwShowNormal), 32);
        EXPECT_EQ(Log("xdg-open"), "xdg-open\n" + dir.string() + "\n" + (dir / "Art Book.pdf").string() + "\n");
        testing::internal::CaptureStderr();
        const auto shop = shell.ShellExecute("open", "catalog cd\\Kestlow.exe", "", "", kSwShowNormal);
        const auto setup = shell.WinExec("setup.exe", kSwShow);
        const std::string said = testing::internal::GetCapturedStderr();
        if (m.startable) {
            EXPECT_GT(shop, 32);
            EXPECT_GT(setup, 31u);
            EXPECT_EQ(Log("Kestlow.exe"), "Kestlow.exe\n" + dir.string() + "\n");
            EXPECT_EQ(Log("setup.exe"), "setup.exe\n" + dir.string() + "\n");
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(shop, kErrorAccessDenied);
            EXPECT_EQ(setup, unsigned(kErrorAccessDenied));
            EXPECT_NE(said.find("catalog cd/Kestlow.exe is a program but cannot be started"), std::string::npos) << said;
            EXPECT_NE(said.find("setup.exe is a program but cannot be started"), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(dir / "log.xdg-open")) << "a program is never opened as a document";
        }
    }
}

// Play starts the program in the folder the registry names. When another user made that folder
// (it did not exist yet, under a shared folder like /tmp), or may write it, or planted a link on
// the way, the program is theirs: it is never started, and one line says why. A folder of the
// player's own (root's here) beside them is started as ever.
TEST_F(PosixShellTest, AGameFolderAnotherUserCanChangeIsNeverStartedFrom)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to make a second user who makes the game's folder";
    const fs::path shared = dir / "shared", ran = dir / "theirs-ran";
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    const std::string trap = "#!/bin/sh\ntouch " + ran.string() + "\n";
    auto plant = [&](const fs::path& folder) {
        return testutil::AsOtherUser(*other, [&] {
            fs::create_directories(folder);
            std::ofstream(folder / "orvane.exe") << trap;
            return chmod((folder / "orvane.exe").c_str(), 0755) == 0;
        });
    };
    const fs::path theirs = shared / "Orvane", writable = dir / "writable", linked = shared / "link";
    const struct {
        const char* name;
        std::function<bool()> make;
        fs::path folder;
        std::string says;
    } cases[] = {
        {"a folder another user made", [&] { return plant(theirs); }, theirs,
         "another user can change the folder " + theirs.string() + " (it is another user's: move the game to a folder of the player's own)"},
        {"a folder of the player's that every user may write",
         [&] {
             fs::create_directories(writable);
             Stub(writable / "orvane.exe");
             return chmod(writable.c_str(), 0777) == 0;
         },
         writable, "another user can change the folder " + writable.string() + " (make it writable by the player alone: chmod go-w " + writable.string() + ")"},
        {"a link another user made to the player's folder",
         [&] {
             fs::create_directories(dir / "mine");
             Stub(dir / "mine" / "orvane.exe");
             return testutil::AsOtherUser(*other, [&] { return symlink((dir / "mine").c_str(), linked.c_str()) == 0; });
         },
         linked, "another user can change the symbolic link " + linked.string() + " (remove the link)"},
        // Another user may not replace a program of root's in /tmp, but may put their own beside it.
        {"the game straight in a shared folder, the program root's", [&] { return Stub(shared / "orvane.exe"), true; }, shared,
         "another user can change the folder " + shared.string() + " (it is shared: move the game to a folder of the player's own)"},
    };
    PosixShell shell;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const std::string program = (c.folder / "orvane.exe").string();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(shell.SetCurrentDir(c.folder.string()));  // what Play does before it starts the game
        EXPECT_EQ(shell.ShellExecute("open", program, "-dev:hal", "", kSwShowNormal), kErrorAccessDenied);
        EXPECT_EQ(shell.WinExec(program, kSwShow), unsigned(kErrorAccessDenied));
        const std::string line = "orvane-menu: " + program + " is not started: " + c.says + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
        fs::current_path(dir);
    }
    fs::create_directories(dir / "Orvane");
    Stub(dir / "Orvane" / "orvane.exe");
    EXPECT_GT(shell.ShellExecute("open", (dir / "Orvane" / "orvane.exe").string(), "-dev:hal", "", kSwShowNormal), 32);
    EXPECT_EQ(Log("orvane.exe"), "orvane.exe\n" + dir.string() + "\n-dev:hal\n");
    EXPECT_FALSE(fs::exists(ran)) << "a program of another user's ran";
    EXPECT_FALSE(fs::exists(dir / "log.orvane.exe")) << "a refused program ran";
}

// An installer that is a FIFO, or no program at all, starts nothing, at once, and says why.
TEST_F(PosixShellTest, AnInstallerThatIsNoProgramIsSaidNotToStart)
{
    ASSERT_EQ(mkfifo((dir / "setup.exe").c_str(), 0755), 0);
    std::ofstream(dir / "readme.exe") << "just text\n";
    PosixShell shell;
    for (const char* name : {"setup.exe", "readme.exe"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(shell.WinExec(name, kSwShow), unsigned(kErrorBadFormat));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: ./" + std::string(name) + " cannot be started (it is not a program)\n");
    }
}

}  // namespace
