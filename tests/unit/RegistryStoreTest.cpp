// The Linux registry store as the field meets it: other programs writing at the same time, a
// writer killed half-way, a root file that is a link or has its own mode and owner, a folder named
// relative to a current directory that the menu changes, files exported by the Windows registry
// editor, and files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TestProcesses.h"
#include "platform/posix/PosixRegistry.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

const std::string kMain = "Software\\Microsoft\\Internet Explorer\\Main";
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "]\n";

// A file as the registry editor exports it in UTF-16: its mark, then the text, which is ASCII but
// for marks of its own (UTF-8 EF BB BF, written as U+FEFF).
std::string Utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            out += "\xFF\xFE";
            i += 2;
            continue;
        }
        out += text[i];
        out += '\0';
    }
    return out;
}

long Write(PosixRegistry& reg, const std::string& name, const std::string& text)
{
    HKEY key = 0;
    const long opened = reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key);
    if (opened != kErrorSuccess) return opened;
    const long rc = reg.SetValue(key, name, kRegSz, reinterpret_cast<const std::uint8_t*>(text.c_str()), std::uint32_t(text.size() + 1));
    reg.CloseKey(key);
    return rc;
}

std::string ReadValue(PosixRegistry& reg, const std::string& name)
{
    HKEY key = 0;
    if (reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key) != kErrorSuccess) return "<no key>";
    std::uint8_t buf[256];
    std::uint32_t type = 0, size = sizeof buf;
    const long rc = reg.QueryValue(key, name, &type, buf, &size);
    reg.CloseKey(key);
    return rc == kErrorSuccess && size > 0 ? std::string(reinterpret_cast<char*>(buf), size - 1) : "<none>";
}

class RegistryStoreTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("orvane-store-" + std::to_string(::getpid()));
    fs::path file = dir / "HKEY_CURRENT_USER.reg";
    void SetUp() override
    {
        // The shell's tests leave SIGCHLD ignored, which would hide the writers' exit statuses.
        std::signal(SIGCHLD, SIG_DFL);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Put(file, kHeader + "\"Other\"=\"kept\"\n");
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    static void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Leftovers(const fs::path& folder)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename());
        return out;
    }
};

TEST_F(RegistryStoreTest, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int kWrites = 200;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            PosixRegistry reg(dir.string());
            int failed = 0;
            for (int i = 0; i < kWrites; ++i)
                failed += Write(reg, std::string(1, char('a' + w)) + std::to_string(i), "v" + std::to_string(i)) != kErrorSuccess;
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write reported success";
    }
    PosixRegistry reg(dir.string());
    int kept = ReadValue(reg, "Other") == "kept";
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i) kept += ReadValue(reg, std::string(1, char('a' + w)) + std::to_string(i)) == "v" + std::to_string(i);
    EXPECT_EQ(kept, 2 * kWrites + 1);
    EXPECT_TRUE(Leftovers(dir).empty());
}

// A writer that dies with its new file written but not yet in place.
class DyingRegistry : public PosixRegistry {
public:
    using PosixRegistry::PosixRegistry;

protected:
    void BeforeReplace() override { raise(SIGKILL); }
};

TEST_F(RegistryStoreTest, AWriteKeepsWhatAnotherProgramWroteSinceTheKeyWasOpened)
{
    PosixRegistry menu(dir.string());
    HKEY key = 0;
    ASSERT_EQ(menu.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key), kErrorSuccess);
    PosixRegistry other(dir.string());  // another program, between the menu's open and its write
    ASSERT_EQ(Write(other, "Written meanwhile", "yes"), kErrorSuccess);
    const std::string page = "http://www.example.com/";
    ASSERT_EQ(menu.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>(page.c_str()), std::uint32_t(page.size() + 1)),
              kErrorSuccess);
    menu.CloseKey(key);
    PosixRegistry reader(dir.string());
    EXPECT_EQ(ReadValue(reader, "Written meanwhile"), "yes");
    EXPECT_EQ(ReadValue(reader, "Start Page"), page);
}

// A store whose every save fails, as on a full or read-only disc.
class FailingStore : public MemoryRegistry {
protected:
    long Persist(HKEY) override { return kErrorAccessDenied; }
};

TEST(MemoryStore, AValueThatCannotBeSavedIsNotKept)
{
    FailingStore reg;
    reg.SetValueOf(kHkeyCurrentUser, kMain, "Start Page", kRegSz, {'o', 'l', 'd', 0});
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue | kKeyQueryValue, &key), kErrorSuccess);
    EXPECT_EQ(reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("new"), 4), kErrorAccessDenied);
    EXPECT_EQ(reg.SetValue(key, "Added", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2), kErrorAccessDenied);
    EXPECT_EQ(reg.FindValue(kHkeyCurrentUser, kMain, "Start Page")->data, (std::vector<std::uint8_t>{'o', 'l', 'd', 0}));
    EXPECT_EQ(reg.FindValue(kHkeyCurrentUser, kMain, "Added"), nullptr);
}

TEST_F(RegistryStoreTest, EveryRewriteIsSeenByTheNextLookup)
{
    PosixRegistry reg(dir.string());
    // Rewritten in place with the same size, and again through a new file, faster than the file
    // system's clock ticks: every version is read.
    for (const char* value : {"aaaa", "bbbb", "cccc"}) {
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << kHeader + "\"Other\"=\"" + value + "\"\n";
        EXPECT_EQ(ReadValue(reg, "Other"), value);
    }
    PosixRegistry other(dir.string());
    ASSERT_EQ(Write(other, "Other", "dddd"), kErrorSuccess);
    EXPECT_EQ(ReadValue(reg, "Other"), "dddd");
    // A file of the same size and times but another inode is another file.
    const fs::path copy = dir / "copy.reg";
    Put(copy, kHeader + "\"Other\"=\"eeee\"\n");
    fs::rename(copy, file);
    EXPECT_EQ(ReadValue(reg, "Other"), "eeee");
}

TEST_F(RegistryStoreTest, ALookupFindsItsKeyInABigFileAndNamesTheLineOfDamageInIt)
{
    std::string text = kHeader + "\"Other\"=\"kept\"\n";
    for (int i = 0; i < 20000; ++i) text += "[HKEY_CURRENT_USER\\Software\\Filler " + std::to_string(i) + "]\n@=\"x\"\n";
    text += "[HKEY_CURRENT_USER\\Software\\Quorvel]\n@=\"found\"\n\"Broken\"=\"unterminated\n";
    Put(file, text);
    PosixRegistry reg(dir.string());
    EXPECT_EQ(ReadValue(reg, "Other"), "kept");
    HKEY key = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, "Software\\Quorvel", kKeyRead, &key), kErrorRegistryCorrupt);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is damaged at line 40007: the value's data cannot be read"), std::string::npos) << said;
}

TEST_F(RegistryStoreTest, AWriterKilledHalfWayLeavesTheFileWholeAndTheNextWriteClearsUp)
{
    const std::string before = Get(file);
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DyingRegistry reg(dir.string());
            Write(reg, "Start Page", "http://dying.example/");
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    EXPECT_EQ(Get(file), before) << "the old file stays whole";
    EXPECT_EQ(Leftovers(dir).size(), 2u);
    PosixRegistry reg(dir.string());
    EXPECT_EQ(ReadValue(reg, "Start Page"), "<none>");
    ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    EXPECT_TRUE(Leftovers(dir).empty());
    EXPECT_EQ(ReadValue(reg, "Other"), "kept");
}

// A write clears what killed writers left, and nothing else: not the player's own files with
// names like the store's, not the new file of a writer that still runs. The store marks its new
// files until they are complete; a name alone proves nothing.
TEST_F(RegistryStoreTest, AWriteClearsOnlyLeftoversOfWritersThatAreGone)
{
    const std::string base = "HKEY_CURRENT_USER.reg";
    const struct {
        std::string name;
        bool marked, held, cleared;
    } cases[] = {
        {base + ".tmp-0123456789abcdef01234567", true, false, true},   // a killed writer's
        {base + ".tmp-0123456789abcdef0123456a", true, true, false},   // a running writer's
        {base + ".tmp-0123456789abcdef0123456b", false, false, false}, // the player's own
        {base + ".new.999999", false, false, false},                   // named as an earlier version named its files
        {base + ".tmp-0123456789abcdef012345678", true, false, false}, // not a name the store makes
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        Put(dir / c.name, "left\n");
        const int fd = open((dir / c.name).c_str(), O_RDONLY);
        if (c.marked) ASSERT_EQ(fsetxattr(fd, "user.orvane-menu.unfinished", "", 0, 0), 0);
        if (c.held) {
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            held.push_back(fd);
        } else {
            close(fd);
        }
    }
    PosixRegistry reg(dir.string());
    ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.cleared) << c.name;
    for (int fd : held) close(fd);
}

TEST_F(RegistryStoreTest, AWriteKeepsModeAndLink)
{
    // The real file lives elsewhere; the registry folder holds a relative link to it.
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "user.reg";
    fs::rename(file, target);
    fs::create_symlink("elsewhere/user.reg", file);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    // The menu writes from a process of its own, as on the player's machine.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        PosixRegistry reg(dir.string());
        _exit(Write(reg, "Start Page", "http://www.example.com/") == kErrorSuccess ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::is_symlink(file)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(file), "elsewhere/user.reg");
    EXPECT_NE(Get(target).find("\"Start Page\"=\"http://www.example.com/\""), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(Leftovers(elsewhere).empty());
    EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(RegistryStoreTest, TheFolderStaysWhereItWasWhenTheCurrentDirectoryChanges)
{
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    fs::create_directories("relative/reg");
    Put(dir / "relative/reg/HKEY_CURRENT_USER.reg", kHeader + "\"Other\"=\"found\"\n");
    const char* saved = std::getenv("ORVANE_REGISTRY_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("ORVANE_REGISTRY_DIR", "relative/reg", 1);
    PosixRegistry reg(PosixRegistry::DefaultFolder());
    EXPECT_EQ(reg.Folder(), (dir / "relative/reg").string());
    fs::current_path("/");  // what a failed Play does: the menu now stands in the game's folder
    EXPECT_EQ(ReadValue(reg, "Other"), "found");
    PosixRegistry relative("relative/reg");  // also when given a relative folder directly
    EXPECT_EQ(relative.Folder(), "/relative/reg");
    if (saved) setenv("ORVANE_REGISTRY_DIR", savedValue.c_str(), 1);
    else unsetenv("ORVANE_REGISTRY_DIR");
    fs::current_path(home);
}

TEST_F(RegistryStoreTest, WithoutHomeTheFolderComesFromThePasswordDatabase)
{
    std::map<std::string, std::string> saved;
    for (const char* name : {"ORVANE_REGISTRY_DIR", "XDG_DATA_HOME", "HOME"}) {
        if (const char* v = std::getenv(name)) saved[name] = v;
        unsetenv(name);
    }
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(PosixRegistry::DefaultFolder(), std::string(me->pw_dir) + "/.local/share/orvane-menu/registry");
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

// Where the registry is, for each environment: a relative XDG_DATA_HOME is ignored (the base
// directory rules call it invalid), while ORVANE_REGISTRY_DIR, the menu's own, may be relative.
TEST_F(RegistryStoreTest, TheFolderFollowsTheEnvironment)
{
    std::map<std::string, std::string> saved;
    for (const char* name : {"ORVANE_REGISTRY_DIR", "XDG_DATA_HOME", "HOME"})
        if (const char* v = std::getenv(name)) saved[name] = v;
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    const struct {
        const char *registry, *data, *homeDir;
        std::string folder;
    } cases[] = {
        {"/reg", "/data", "/home/p", "/reg"},
        {"reg", "/data", "/home/p", (dir / "reg").string()},
        {nullptr, "/data", "/home/p", "/data/orvane-menu/registry"},
        {nullptr, "data", "/home/p", "/home/p/.local/share/orvane-menu/registry"},
        {"", "", "/home/p", "/home/p/.local/share/orvane-menu/registry"},
        {nullptr, nullptr, ".", std::string(getpwuid(getuid())->pw_dir) + "/.local/share/orvane-menu/registry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.registry ? c.registry : "-") + " " + (c.data ? c.data : "-") + " " + c.homeDir);
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"ORVANE_REGISTRY_DIR", c.registry},
                                          {"XDG_DATA_HOME", c.data}, {"HOME", c.homeDir}}) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        EXPECT_EQ(PosixRegistry::DefaultFolder(), c.folder);
    }
    fs::current_path(home);
    for (const char* name : {"ORVANE_REGISTRY_DIR", "XDG_DATA_HOME", "HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(RegistryStoreTest, ExportsOfTheRegistryEditorAreReadAndWrittenBackInTheirOwnForm)
{
    const std::string crlf = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + kMain + "]\r\n\"Other\"=\"kept\"\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string header;  // what the rewritten file starts with
    } cases[] = {
        {"UTF-16LE with a mark and CR LF", Utf16(crlf), Utf16("Windows Registry Editor Version 5.00\r\n")},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kHeader + "\"Other\"=\"kept\"\n", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"},
        {"UTF-8", kHeader + "\"Other\"=\"kept\"\n", "Windows Registry Editor Version 5.00\n"},
        {"REGEDIT4", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + kMain + "]\r\n\"Other\"=\"kept\"\r\n", "REGEDIT4\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, c.bytes);
        PosixRegistry reg(dir.string());
        EXPECT_EQ(ReadValue(reg, "Other"), "kept");
        ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
        const std::string written = Get(file);
        EXPECT_EQ(written.compare(0, c.header.size(), c.header), 0);
        PosixRegistry again(dir.string());
        EXPECT_EQ(ReadValue(again, "Start Page"), "http://www.example.com/");
        EXPECT_EQ(ReadValue(again, "Other"), "kept");
    }
}

// The encoding's own mark is dropped before the text is read, and the reader then takes one more
// at its start: a lookup, which reads only its key's lines, must see as many marks as the whole
// read does, or it reads a file that a write refuses (or the other way round).
TEST_F(RegistryStoreTest, ALookupAndAWholeReadAgreeOnMarksAtTheStart)
{
    const std::string mark = "\xEF\xBB\xBF", body = kHeader + "\"Other\"=\"kept\"\n";
    const std::string damaged = "damaged at line 1: the file does not begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"";
    const struct {
        const char* name;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"UTF-8, a second mark", mark + mark + body, true},
        {"UTF-8, a third mark", mark + mark + mark + body, false},
        {"UTF-16, a mark after its own", Utf16(mark + body), true},
        {"UTF-16, two marks after its own", Utf16(mark + mark + body), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, c.bytes);
        PosixRegistry reg(dir.string());
        testing::internal::CaptureStderr();
        const std::string looked = ReadValue(reg, "Other");
        const std::string lookupSaid = testing::internal::GetCapturedStderr();
        PosixRegistry writer(dir.string());  // a fresh store: damage is reported once a store
        testing::internal::CaptureStderr();
        const long wrote = Write(writer, "Start Page", "x");
        const std::string writeSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(looked, c.reads ? "kept" : "<no key>");
        EXPECT_EQ(wrote, c.reads ? kErrorSuccess : kErrorRegistryCorrupt);
        EXPECT_EQ(lookupSaid.find(damaged) != std::string::npos, !c.reads) << lookupSaid;
        EXPECT_EQ(writeSaid.find(damaged) != std::string::npos, !c.reads) << writeSaid;
        if (!c.reads) EXPECT_EQ(Get(file), c.bytes);
    }
}

// A lookup reads only its key's lines, in windows, from the file on disk; a write reads the file
// whole. Fed thousands of damaged files, the two must agree: whatever the whole read reads, the
// lookup reads alike, and damage that the lookup reports is damage of the whole file, at the same
// line or after the whole read's first.
TEST_F(RegistryStoreTest, ALookupReadsDamagedFilesAsTheWholeReadDoes)
{
    struct Seen {
        std::string said;
        long opened;
        std::map<std::string, std::string> values;
    };
    auto look = [&](std::uint32_t access) {
        PosixRegistry reg(dir.string());
        Seen seen;
        HKEY key = 0;
        testing::internal::CaptureStderr();
        seen.opened = reg.OpenKey(kHkeyCurrentUser, kMain, access, &key);
        if (seen.opened == kErrorSuccess) {
            for (const char* name : {"Other", "", "Start Page", "Blob"}) {
                std::uint8_t buf[256];
                std::uint32_t type = 0, size = sizeof buf;
                if (reg.QueryValue(key, name, &type, buf, &size) == kErrorSuccess)
                    seen.values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(buf), size);
            }
            reg.CloseKey(key);
        }
        seen.said = testing::internal::GetCapturedStderr();
        return seen;
    };
    auto lineOf = [](const std::string& said) {
        const auto at = said.find("damaged at line ");
        return at == std::string::npos ? 0 : std::atoi(said.c_str() + at + 16);
    };
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n@=\"x\"\r\n"
        "[HKEY_CURRENT_USER\\" + kMain + "]\r\n\"Other\"=\"kept\"\r\n@=dword:00000001\r\n\"Blob\"=hex:01,02,\\\r\n  03\r\n"
        "[HKEY_CURRENT_USER\\" + kMain + "\\Sub]\r\n\"Start Page\"=\"below\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\After]\r\n\"Start Page\"=\"other key\"\r\n";
    const std::string forms[] = {text, "\xEF\xBB\xBF" + text, Utf16(text)};
    std::mt19937 rng(7);
    int agreedReads = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string bytes = forms[i % 3];
        for (int edits = 1 + int(rng() % 3); edits > 0 && !bytes.empty(); --edits) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0: bytes[at] = "[]\\\"\r\n\xEF=@;x"[rng() % 11]; break;
            case 1: bytes.resize(at); break;
            case 2: bytes.insert(at, 1, bytes[at]); break;
            default: bytes.erase(at, 1); break;
            }
        }
        Put(file, bytes);
        const Seen lookup = look(kKeyRead), whole = look(kKeyRead | kKeySetValue);
        SCOPED_TRACE(testing::PrintToString(bytes) + "\nlookup: " + lookup.said + "whole: " + whole.said);
        if (whole.said.empty()) {
            ASSERT_EQ(lookup.said, "");
            ASSERT_EQ(lookup.opened, whole.opened);
            ASSERT_EQ(lookup.values, whole.values);
            agreedReads += whole.opened == kErrorSuccess;
        } else if (lookup.said.find(" is damaged") != std::string::npos) {
            ASSERT_NE(whole.said.find(" is damaged"), std::string::npos);
            ASSERT_LE(lineOf(whole.said), lineOf(lookup.said));
        }
    }
    EXPECT_GT(agreedReads, 100) << "enough damaged files still held the key to compare what was read";
}

TEST_F(RegistryStoreTest, AFileThatCannotBeReadIsReportedOnceAndNeverWritten)
{
    const struct {
        const char* name;
        std::function<void()> make;
        std::string says;
    } cases[] = {
        {"a folder", [&] { fs::remove(file); fs::create_directory(file); }, "cannot be read (Is a directory)"},
        {"damaged", [&] { Put(file, kHeader + "@=\"broken\n"); }, "is damaged at line 4: the value's data cannot be read"},
        {"UTF-16 cut short", [&] { Put(file, std::string("\xFF\xFE\x57", 3)); }, "is damaged: it is UTF-16 text with an odd number of bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::string before = fs::is_regular_file(file) ? Get(file) : "";
        PosixRegistry reg(dir.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorRegistryCorrupt);
        HKEY key = 0;
        EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key), kErrorRegistryCorrupt);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "orvane-menu: the registry file " + file.string() + " " + c.says +
                            "; it is read as empty and left unchanged\n");
        if (fs::is_regular_file(file)) EXPECT_EQ(Get(file), before);
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(file);
    }
}

}  // namespace

namespace {

// What a child process's store said on standard error, and whether the child's check held: the
// cases below run in a child under a time bound, so that a store that blocks fails the test
// instead of stalling the run.
struct ChildRun {
    bool held = false;
    std::string said;
};

ChildRun RunBounded(const fs::path& saidFile, const std::function<bool()>& check, int seconds = 20)
{
    ChildRun run;
    run.held = testutil::InChild(
        [&] {
            if (std::freopen(saidFile.c_str(), "w", stderr) == nullptr) return false;
            const bool held = check();
            std::fflush(stderr);
            return held;
        },
        seconds);
    std::ifstream in(saidFile);
    std::stringstream s;
    s << in.rdbuf();
    run.said = s.str();
    return run;
}

TEST_F(RegistryStoreTest, SpecialFilesAreReportedAsUnreadableAndNeverBlockTheMenu)
{
    const struct {
        const char* name;
        std::function<void()> make;
        std::string says;
    } cases[] = {
        {"a FIFO", [&] { fs::remove(file); ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "cannot be read (it is not a regular file)"},
        {"a link to an endless device", [&] { fs::remove(file); fs::create_symlink("/dev/zero", file); },
         "cannot be read (it is not a regular file)"},
        {"a file larger than any registry", [&] {
             Put(file, kHeader);
             fs::resize_file(file, PosixRegistry::kMaxFileSize + 1);
         },
         "cannot be read (it is larger than a registry file can be)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const ChildRun run = RunBounded(dir / "said", [&] {
            PosixRegistry reg(dir.string());
            HKEY key = 0;
            return reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key) == kErrorRegistryCorrupt &&
                   Write(reg, "Start Page", "x") == kErrorRegistryCorrupt;
        });
        EXPECT_TRUE(run.held) << "the lookup and the write failed at once, without blocking";
        EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() + " " + c.says + "; it is read as empty and left unchanged\n");
        fs::remove(file);
    }
}

TEST_F(RegistryStoreTest, ALockThatCannotBeHadFailsTheWriteInBoundedTime)
{
    const fs::path lock = dir / "registry.lock";
    const std::string before = Get(file);
    {
        SCOPED_TRACE("held by another program");
        const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const ChildRun run = RunBounded(dir / "said", [&] {
            PosixRegistry reg(dir.string());
            return Write(reg, "Start Page", "x") == kErrorAccessDenied;
        });
        close(held);
        EXPECT_TRUE(run.held);
        EXPECT_NE(run.said.find("cannot be written: its lock " + lock.string() + " cannot be had (another program holds it)"), std::string::npos)
            << run.said;
        fs::remove(lock);
    }
    {
        SCOPED_TRACE("a link, which is never followed");
        const fs::path victim = dir / "victim";
        fs::create_symlink(victim, lock);
        const ChildRun run = RunBounded(dir / "said", [&] {
            PosixRegistry reg(dir.string());
            return Write(reg, "Start Page", "x") == kErrorAccessDenied;
        });
        EXPECT_TRUE(run.held);
        EXPECT_NE(run.said.find("cannot be written: its lock " + lock.string() + " cannot be had (it is a symbolic link)"), std::string::npos)
            << run.said;
        EXPECT_FALSE(fs::exists(victim));
        fs::remove(lock);
    }
    {
        SCOPED_TRACE("a FIFO");
        // Root may write any FIFO; the writer is then the second user, in a folder of its own.
        const auto other = testutil::TheOtherUser();
        ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
        if (other) {
            chown(dir.c_str(), other->uid, other->gid);
            chown(file.c_str(), other->uid, other->gid);
            chown(lock.c_str(), other->uid, other->gid);
        }
        const ChildRun run = RunBounded(dir / "said", [&] {
            if (other && (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0)) return false;
            PosixRegistry reg(dir.string());
            return Write(reg, "Start Page", "x") == kErrorAccessDenied;
        });
        EXPECT_TRUE(run.held);
        EXPECT_NE(run.said.find("cannot be had (it is not a regular file)"), std::string::npos) << run.said;
    }
    EXPECT_EQ(Get(file), before);
}

// What another user's permissions refuse the player, said as its reason: run as a second user,
// since root may read and write everything.
TEST_F(RegistryStoreTest, WhatPermissionsRefuseIsSaidAsTheReason)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to make a second user whom the permissions refuse";
    const std::string lock = (dir / "registry.lock").string();
    const struct {
        const char* name;
        std::function<void()> make;  // as root; the folder and the file are root's
        long lookup, write;
        std::string says;
    } cases[] = {
        {"a file the user may not read, in a folder of its own",
         [&] {
             chown(dir.c_str(), other->uid, other->gid);
             chmod(file.c_str(), 0);
         },
         kErrorRegistryCorrupt, kErrorRegistryCorrupt,
         "the registry file " + file.string() + " cannot be read (Permission denied); it is read as empty and left unchanged"},
        {"a folder the user may not write, with no lock in it yet",
         [&] { chown(file.c_str(), other->uid, other->gid); },
         kErrorSuccess, kErrorAccessDenied,
         "the registry file " + file.string() + " cannot be written: its lock " + lock + " cannot be had (Permission denied)"},
        {"a file that every user may write, in a folder of its own",
         [&] {
             chown(dir.c_str(), other->uid, other->gid);
             chmod(file.c_str(), 0666);
         },
         kErrorFileNotFound, kErrorFileNotFound,
         "the registry file " + file.string() + " is not used: another user can change it, and another user could plant the game's "
         "folder there (it is shared: move the registry to a folder of the player's own)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, kHeader + "\"Other\"=\"kept\"\n");
        chown(dir.c_str(), 0, 0);
        c.make();
        const std::string before = Get(file);
        const ChildRun run = RunBounded(dir.parent_path() / ("orvane-said-" + std::to_string(getpid())), [&] {
            if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0) return false;
            PosixRegistry reg(dir.string());
            HKEY key = 0;
            return reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key) == c.lookup && Write(reg, "Start Page", "x") == c.write;
        });
        fs::remove(dir.parent_path() / ("orvane-said-" + std::to_string(getpid())));
        EXPECT_TRUE(run.held) << run.said;
        EXPECT_EQ(run.said, "orvane-menu: " + c.says + "\n");
        EXPECT_EQ(Get(file), before);
        EXPECT_TRUE(Leftovers(dir).empty());
        fs::remove(file);
        fs::remove(lock);
    }
}

TEST_F(RegistryStoreTest, AFileItsOwnerMadeReadOnlyIsNotWritten)
{
    const std::string before = Get(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    PosixRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() + " cannot be written (it is read-only)\n");
    EXPECT_EQ(Get(file), before);
    EXPECT_EQ(ReadValue(reg, "Start Page"), "<none>");
    EXPECT_TRUE(Leftovers(dir).empty());
}

// Two registry folders whose files link to one real file: the writers of both share the lock
// beside that file, and neither clears the other's new file.
TEST_F(RegistryStoreTest, WritersThroughLinksToOneFileLoseNothing)
{
    const fs::path real = dir / "shared", first = dir / "first", second = dir / "second";
    for (const auto& folder : {real, first, second}) fs::create_directories(folder);
    fs::rename(file, real / "user.reg");
    fs::create_symlink("../shared/user.reg", first / "HKEY_CURRENT_USER.reg");
    fs::create_symlink(real / "user.reg", second / "HKEY_CURRENT_USER.reg");
    constexpr int kWrites = 150;
    bool allWritten[2] = {false, false};
    pid_t pids[2];
    const auto savedChld = std::signal(SIGCHLD, SIG_DFL);
    for (int w = 0; w < 2; ++w) {
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            PosixRegistry reg((w == 0 ? first : second).string());
            int failed = 0;
            for (int i = 0; i < kWrites; ++i)
                failed += Write(reg, std::string(1, char('a' + w)) + std::to_string(i), "v") != kErrorSuccess;
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (int w = 0; w < 2; ++w) {
        const int status = testutil::Finish(pids[w], SIG_DFL);
        allWritten[w] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    testutil::Restore(savedChld);
    EXPECT_TRUE(allWritten[0] && allWritten[1]) << "every write reported success";
    PosixRegistry reg(first.string());
    int kept = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i) kept += ReadValue(reg, std::string(1, char('a' + w)) + std::to_string(i)) == "v";
    EXPECT_EQ(kept, 2 * kWrites) << "every write that reported success was kept";
    EXPECT_EQ(ReadValue(reg, "Other"), "kept");
    EXPECT_TRUE(fs::is_symlink(first / "HKEY_CURRENT_USER.reg") && fs::is_symlink(second / "HKEY_CURRENT_USER.reg"));
    EXPECT_TRUE(Leftovers(real).empty());
}

TEST_F(RegistryStoreTest, AWritePastTheFileSizeLimitFailsAndTheMenuLives)
{
    const std::string before = Get(file);
    const ChildRun run = RunBounded(dir / "said", [&] {
        PosixRegistry reg(dir.string());  // the menu's store ignores SIGXFSZ
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        return Write(reg, "Start Page", std::string(8192, 'x')) == kErrorAccessDenied;
    });
    EXPECT_TRUE(run.held) << "the write failed, and the process was not killed";
    EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() + " cannot be written (File too large)\n");
    EXPECT_EQ(Get(file), before);
    EXPECT_TRUE(Leftovers(dir).empty());
}

// The address space the process uses now, in bytes; 0 when it cannot be told.
std::size_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "VmSize:") == 0) return std::size_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// How many files the process has open.
std::size_t OpenFiles()
{
    std::size_t count = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

// A file within the size limit, one long line of it, under a memory limit (ulimit -v) that cannot
// hold it: the lookup and the write fail and say why, and the menu lives on. The write meets it
// either at its open or, when the file grew after the open, at its own read.
TEST_F(RegistryStoreTest, AFileLargerThanTheMemoryLimitLeavesIsReportedAndTheMenuLives)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit would leave";
#endif
    const fs::path big = dir / "big";
    Put(big, kHeader + "\"Other\"=\"");
    fs::resize_file(big, PosixRegistry::kMaxFileSize / 4);  // no line end in the rest
    const std::string small = Get(file);
    auto limited = [&] {
        const std::size_t used = AddressSpace();
        const rlimit limit{used + (std::size_t(24) << 20), used + (std::size_t(24) << 20)};
        return used != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    };
    {
        SCOPED_TRACE("at the open");
        fs::copy_file(big, file, fs::copy_options::overwrite_existing);
        const ChildRun run = RunBounded(dir / "said", [&] {
            if (!limited()) return false;
            PosixRegistry reg(dir.string());
            HKEY key = 0;
            const std::size_t open = OpenFiles();
            return reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key) == kErrorRegistryCorrupt &&
                   Write(reg, "Start Page", "x") == kErrorRegistryCorrupt && OpenFiles() == open;
        });
        EXPECT_TRUE(run.held) << "the lookup and the write failed, closed what they opened, and the process was not ended: " << run.said;
        EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() +
                                " cannot be read (there is not enough memory to read it); it is read as empty and left unchanged\n");
        EXPECT_EQ(fs::file_size(file), fs::file_size(big));
    }
    {
        SCOPED_TRACE("at the write's own read");
        Put(file, small);
        const ChildRun run = RunBounded(dir / "said", [&] {
            if (!limited()) return false;
            PosixRegistry reg(dir.string());
            HKEY key = 0;
            if (reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key) != kErrorSuccess) return false;
            fs::rename(big, file);  // another program's change, after the open
            return reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2) == kErrorAccessDenied;
        });
        EXPECT_TRUE(run.held) << "the write failed, and the process was not ended: " << run.said;
        EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() +
                                " cannot be written (there is not enough memory to read and write it)\n");
        EXPECT_EQ(fs::file_size(file), PosixRegistry::kMaxFileSize / 4);
    }
    EXPECT_TRUE(Leftovers(dir).empty());
}

// Without HOME and without an entry in the password database the user has no folder of its
// own; a shared one (/tmp) would let another user choose the game that Play starts.
TEST(RegistryFolder, WithoutAnyHomeThereIsNoFolderAndEveryOpenSaysWhy)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user that the password database does not know";
    uid_t stranger = 54321;
    while (getpwuid(stranger) != nullptr) ++stranger;
    const fs::path said = fs::temp_directory_path() / ("orvane-nohome-" + std::to_string(getpid()));
    const ChildRun run = RunBounded(said, [&] {
        for (const char* name : {"ORVANE_REGISTRY_DIR", "XDG_DATA_HOME", "HOME"}) unsetenv(name);
        if (setgroups(0, nullptr) != 0 || setgid(stranger) != 0 || setuid(stranger) != 0) return false;
        const std::string folder = PosixRegistry::DefaultFolder();
        if (!folder.empty()) {
            std::fprintf(stderr, "folder %s\n", folder.c_str());
            return false;
        }
        PosixRegistry reg(folder);
        HKEY key = 0;
        return reg.OpenKey(kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", kKeyRead, &key) == kErrorAccessDenied &&
               reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key) == kErrorAccessDenied;
    });
    fs::remove(said);
    EXPECT_TRUE(run.held) << run.said;
    EXPECT_EQ(run.said, "orvane-menu: there is no registry folder: HOME is not set and this user has no home in the password "
                        "database (set ORVANE_REGISTRY_DIR to a folder of the user's own)\n");
}

}  // namespace

namespace {

// A UTF-16 file holds only text: a value that is not UTF-8 goes into it as the registry's own
// UTF-16 (hex(1), each stray byte a lone surrogate) and reads back as it was; a name that is not
// UTF-8 cannot go in at all, and the write says so.
TEST_F(RegistryStoreTest, AValueThatIsNotUtf8GoesIntoAUtf16FileAsHexAndANameIsRefused)
{
    Put(file, Utf16(kHeader + "\"Other\"=\"kept\"\n"));
    const std::string before = Get(file);
    PosixRegistry reg(dir.string());
    // Overlong and surrogate forms are not UTF-8 either: a lenient decoder would take them for
    // U+0000 and U+D800 and write something else.
    for (const std::string value : {"caf\xE9", "\xE0\x80\x80", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        SCOPED_TRACE(testing::PrintToString(value));
        ASSERT_EQ(Write(reg, "Start Page", value), kErrorSuccess);
        PosixRegistry again(dir.string());
        EXPECT_EQ(ReadValue(again, "Start Page"), value);
        EXPECT_EQ(ReadValue(again, "Other"), "kept");
    }
    Put(file, before);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Caf\xE9", "x"), kErrorBadFormat);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " cannot be written (a value's name or key is not UTF-8 text, which a UTF-16 file must hold)\n");
    EXPECT_EQ(Get(file), before);
}

// Files of several read windows, in each encoding: the key is found after lines that cross the
// windows' edges, and damage in it is named by the line of the file.
TEST_F(RegistryStoreTest, ALookupReadsFilesOfManyWindowsInEitherEncoding)
{
    std::string filler;
    for (int i = 0; filler.size() < (std::size_t(5) << 20); ++i)
        filler += "[HKEY_CURRENT_USER\\Software\\Filler " + std::to_string(i) + "]\n@=\"" + std::string(std::size_t(i % 97), 'x') + "\"\n";
    const int fillerLines = int(std::count(filler.begin(), filler.end(), '\n'));
    const std::string text = "Windows Registry Editor Version 5.00\n\n" + filler + "[HKEY_CURRENT_USER\\" + kMain +
                             "]\n\"Other\"=\"found\"\n[HKEY_CURRENT_USER\\Software\\Quorvel]\n\"Broken\"=\"open\n";
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        Put(file, utf16 ? Utf16(text) : text);
        PosixRegistry reg(dir.string());
        EXPECT_EQ(ReadValue(reg, "Other"), "found");
        HKEY key = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, "Software\\Quorvel", kKeyRead, &key), kErrorRegistryCorrupt);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("is damaged at line " + std::to_string(fillerLines + 6) + ": the value's data cannot be read"), std::string::npos) << said;
    }
}

// Another program shortens the file in place (an editor saving without a rename) between the
// size the lookup learned and its read: the lookup reads it again, it does not crash.
class ShorteningRegistry : public PosixRegistry {
public:
    ShorteningRegistry(const std::string& folder, fs::path file) : PosixRegistry(folder), file_(std::move(file)) {}

protected:
    int Status(int fd, struct stat& st) override
    {
        const int rc = PosixRegistry::Status(fd, st);
        if (!cut_) return rc;
        cut_ = false;
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << kHeader << "\"Other\"=\"short\"\n";
        return rc;
    }

private:
    fs::path file_;
    bool cut_ = true;
};

TEST_F(RegistryStoreTest, AFileShortenedUnderALookupIsReadAgain)
{
    std::string text = kHeader + "\"Other\"=\"long\"\n";
    while (text.size() < (std::size_t(3) << 20)) text += "; padding that the editor takes away again\n";
    Put(file, text);
    EXPECT_TRUE(testutil::InChild([&] {
        ShorteningRegistry reg(dir.string(), file);
        return ReadValue(reg, "Other") == "short";
    }));
}

// Another program replaces the file by a new one, with more lines before the same damage, just
// after the lookup opened the old one.
class ReplacingRegistry : public PosixRegistry {
public:
    ReplacingRegistry(const std::string& folder, fs::path file, std::string text)
        : PosixRegistry(folder), file_(std::move(file)), text_(std::move(text))
    {
    }

protected:
    int Status(int fd, struct stat& st) override
    {
        if (!text_.empty()) {
            const fs::path next = file_.string() + ".next";
            std::ofstream(next, std::ios::binary) << text_;
            fs::rename(next, file_);
            text_.clear();
        }
        return PosixRegistry::Status(fd, st);
    }

private:
    fs::path file_;
    std::string text_;
};

TEST_F(RegistryStoreTest, TheLineOfDamageIsTheLineOfTheFileThatWasRead)
{
    const std::string damage = "\"Broken\"=\"unterminated\n";
    Put(file, kHeader + damage);
    ReplacingRegistry reg(dir.string(), file, std::string(10, '\n') + kHeader + damage);
    HKEY key = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key), kErrorRegistryCorrupt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " is damaged at line 4: the value's data cannot be read; it is read "
                                                          "as empty and left unchanged\n");
}

}  // namespace

namespace {

long StatusKilobytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(field), field) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// A UTF-16 file is scanned a window at a time, as a UTF-8 one is: a lookup in a big export holds
// a few windows, never the file or its decoded text.
TEST_F(RegistryStoreTest, ALookupInABigUtf16FileHoldsOnlyAFewWindows)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    for (int i = 0; text.size() < (std::size_t(24) << 20); ++i) text += "[HKEY_CURRENT_USER\\Software\\Filler " + std::to_string(i) + "]\n@=\"x\"\n";
    text += "[HKEY_CURRENT_USER\\" + kMain + "]\n\"Other\"=\"found\"\n";
    Put(file, Utf16(text));
    text.clear();
    text.shrink_to_fit();
    const fs::path said = dir / "said";
    EXPECT_TRUE(testutil::InChild([&] {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
        const long before = StatusKilobytes("VmRSS:");
        PosixRegistry reg(dir.string());
        const bool found = ReadValue(reg, "Other") == "found";
        const long grown = StatusKilobytes("VmHWM:") - before;
        std::ofstream(said) << grown;
        return found && before > 0 && grown < 16 * 1024;  // the file is 48 MB, its text 24 MB
    })) << "grew by " << Get(said) << " kB";
}

}  // namespace

namespace {

// A store whose file status and clock the test sets: the file's stamp stays the same whatever
// is written, as on a file system with a coarse clock.
class StampedRegistry : public PosixRegistry {
public:
    // The file's times are 1000 s (its modification time modified, as touch can set it).
    StampedRegistry(const std::string& folder, long clockSeconds, long modified = 1000)
        : PosixRegistry(folder), clock_(clockSeconds), modified_(modified)
    {
    }

protected:
    int Status(int fd, struct stat& st) override
    {
        const int rc = PosixRegistry::Status(fd, st);
        st.st_ino = 7;
        st.st_ctim = timespec{1000, 0};
        st.st_mtim = timespec{modified_, 0};
        return rc;
    }
    timespec Now() override { return timespec{clock_, 0}; }

private:
    long clock_, modified_;
};

TEST_F(RegistryStoreTest, AnUnchangedFileIsReadAgainUntilItIsSettledAndThenOnlyForItsOwnKey)
{
    const std::string other = "Software\\Quorvel";
    auto put = [&](const char* value) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << kHeader << "\"Other\"=\"" << value << "\"\n[HKEY_CURRENT_USER\\" << other << "]\n@=\"" << value << "\"\n";
    };
    auto defaultOf = [&](PosixRegistry& reg) {
        HKEY key = 0;
        if (reg.OpenKey(kHkeyCurrentUser, other, kKeyRead, &key) != kErrorSuccess) return std::string("<no key>");
        std::uint8_t buf[64];
        std::uint32_t type = 0, size = sizeof buf;
        const long rc = reg.QueryValue(key, "", &type, buf, &size);
        reg.CloseKey(key);
        return rc == kErrorSuccess ? std::string(reinterpret_cast<char*>(buf), size - 1) : std::string("<none>");
    };
    {
        SCOPED_TRACE("within the clock's tick of the file's times");
        StampedRegistry reg(dir.string(), 1001);
        put("aaaa");
        EXPECT_EQ(ReadValue(reg, "Other"), "aaaa");
        put("bbbb");  // same size, same stamp
        EXPECT_EQ(ReadValue(reg, "Other"), "bbbb");
    }
    {
        SCOPED_TRACE("changed long ago, but modified within the tick (a time set by hand)");
        StampedRegistry reg(dir.string(), 5000, 4999);
        put("eeee");
        EXPECT_EQ(ReadValue(reg, "Other"), "eeee");
        put("ffff");
        EXPECT_EQ(ReadValue(reg, "Other"), "ffff");
    }
    {
        SCOPED_TRACE("settled");
        StampedRegistry reg(dir.string(), 5000);
        put("cccc");
        EXPECT_EQ(ReadValue(reg, "Other"), "cccc");
        put("dddd");  // only a stamp that lies could hide this; it shows that the read was reused
        EXPECT_EQ(ReadValue(reg, "Other"), "cccc");
        EXPECT_EQ(defaultOf(reg), "dddd") << "another key is read afresh";
    }
}

// A store whose new file's name the test chooses, so that it can plant something there.
class NamedTemporaryRegistry : public PosixRegistry {
public:
    using PosixRegistry::PosixRegistry;

protected:
    std::string TemporaryName(const std::string& base) override { return base + ".tmp-planted"; }
};

TEST_F(RegistryStoreTest, AWriteNeverFollowsOrReusesANamePlantedWhereItsNewFileGoes)
{
    const fs::path victim = dir / "victim";
    Put(victim, "the victim's own text\n");
    const std::string before = Get(file);
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link to another file" : "a file");
        if (link) fs::create_symlink(victim, dir / "HKEY_CURRENT_USER.reg.tmp-planted");
        else Put(dir / "HKEY_CURRENT_USER.reg.tmp-planted", "planted\n");
        NamedTemporaryRegistry reg(dir.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorAccessDenied);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be written (File exists)"), std::string::npos);
        EXPECT_EQ(Get(victim), "the victim's own text\n");
        EXPECT_EQ(Get(file), before);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        fs::remove(dir / "HKEY_CURRENT_USER.reg.tmp-planted");
    }
}

TEST_F(RegistryStoreTest, AWriteKeepsTheGroupWhenOnlyTheGroupDiffers)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file a group the writer is not in";
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "no second user could be made, whose group the file could have";
    ASSERT_EQ(chown(file.c_str(), geteuid(), other->gid), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    PosixRegistry reg(dir.string());
    ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, other->gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Exports from Windows write the standard keys in capitals; names differ from the menu's at
// their last character only in letter case.
TEST_F(RegistryStoreTest, ALookupFindsAKeyWrittenInCapitals)
{
    const fs::path machine = dir / "HKEY_LOCAL_MACHINE.reg";
    Put(machine, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel Games\\ORVANE]\r\n@=\"/opt/orvane\"\r\n");
    PosixRegistry reg(dir.string());
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", kKeyRead, &key), kErrorSuccess);
    std::uint8_t buf[64];
    std::uint32_t type = 0, size = sizeof buf;
    ASSERT_EQ(reg.QueryValue(key, "", &type, buf, &size), kErrorSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("/opt/orvane\0", 12));
    reg.CloseKey(key);
}

}  // namespace

namespace {

// The status of an opened file cannot be had (an I/O error): reported as the store's other
// errors are, never taken for an empty file.
class BlindRegistry : public PosixRegistry {
public:
    using PosixRegistry::PosixRegistry;

protected:
    int Status(int, struct stat&) override
    {
        errno = EIO;
        return -1;
    }
};

TEST_F(RegistryStoreTest, AStatusThatCannotBeHadIsReported)
{
    BlindRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    HKEY key = 0;
    EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key), kErrorRegistryCorrupt);
    EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorRegistryCorrupt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " cannot be read (Input/output error); it is read as empty and left unchanged\n");
}

}  // namespace

namespace {

// Files as players and the registry editor leave them: a write changes the lines of the value it
// writes and nothing else, byte for byte (comments, other values in their own form, line ends,
// encoding). The values read as text elsewhere are not UTF-8 here: C0 80 is an overlong form,
// FF no character at all, which a write that re-encoded them would change or refuse.
TEST_F(RegistryStoreTest, AWriteChangesOnlyTheLinesOfTheValueItWrites)
{
    const std::string key = "[HKEY_CURRENT_USER\\" + kMain + "]";
    const std::string odd = "\"Other\"=hex(1):c0,dc,80,dc,41,00,00,00\n\"Lone\"=hex(1):ff,dc,41,00,00,00\n";
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"hand-edited, with comments",
         "; the player's own notes\n\nWindows Registry Editor Version 5.00\n\n; the browser\n" + key + "\n  \"Other\"=hex:01,02,\\\n    03\n"
         "\"Start Page\"=\"http://old.example/\"\n; left here on purpose\n\n[HKEY_CURRENT_USER\\Software\\After]\n@=\"x\"\n",
         "; the player's own notes\n\nWindows Registry Editor Version 5.00\n\n; the browser\n" + key + "\n  \"Other\"=hex:01,02,\\\n    03\n"
         "\"Start Page\"=\"http://www.example.com/\"\n; left here on purpose\n\n[HKEY_CURRENT_USER\\Software\\After]\n@=\"x\"\n"},
        {"UTF-16 with strings as hex that are not UTF-8", Utf16(kHeader + odd),
         Utf16(kHeader + odd + "\"Start Page\"=\"http://www.example.com/\"\n")},
        {"UTF-16 with a comment beyond ASCII before the value", Utf16(kHeader + "; caf\xE9 \xFC\n\"Start Page\"=\"old\"\n; after\n"),
         Utf16(kHeader + "; caf\xE9 \xFC\n\"Start Page\"=\"http://www.example.com/\"\n; after\n")},
        {"UTF-16 with a comment beyond ASCII before the value, which is the file's last line",
         Utf16(kHeader + "; caf\xE9 \xFC\n\"Start Page\"=\"old\"\n"), Utf16(kHeader + "; caf\xE9 \xFC\n\"Start Page\"=\"http://www.example.com/\"\n")},
        {"REGEDIT4 with CR LF, the value in capitals",
         "REGEDIT4\r\n\r\n" + key + "\r\n\"Path\"=hex(2):25,53,00\r\n\"START PAGE\"=\"old\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\After]\r\n@=\"x\"",
         "REGEDIT4\r\n\r\n" + key + "\r\n\"Path\"=hex(2):25,53,00\r\n\"START PAGE\"=\"http://www.example.com/\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\After]\r\n@=\"x\""},
        {"the key only below another, the last line with its end",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "\\WindowsSearch]\n@=\"x\"\n",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "\\WindowsSearch]\n@=\"x\"\n\n" + key +
         "\n\"Start Page\"=\"http://www.example.com/\"\n"},
        {"the key only below another, the last line without its end",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "\\WindowsSearch]\n@=\"x\"",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "\\WindowsSearch]\n@=\"x\"\n\n" + key +
         "\n\"Start Page\"=\"http://www.example.com/\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, c.before);
        PosixRegistry reg(dir.string());
        ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
        EXPECT_EQ(Get(file), c.after);
    }
}

// A key exists when a key below it is listed, whatever its siblings are called ("Main Extra"
// sorts between "Main" and "Main\WindowsSearch").
TEST_F(RegistryStoreTest, AKeyListedOnlyBelowItExistsWhateverItsSiblingsAreCalled)
{
    Put(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kMain + "\\WindowsSearch]\n@=\"x\"\n"
              "[HKEY_CURRENT_USER\\" + kMain + " Extra]\n@=\"y\"\n");
    PosixRegistry reg(dir.string());
    EXPECT_EQ(ReadValue(reg, "Other"), "<none>") << "the key opens";
    ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    PosixRegistry again(dir.string());
    EXPECT_EQ(ReadValue(again, "Start Page"), "http://www.example.com/");
}

// A key line of many separators before its path (valid: they name nothing) is read at once; a
// reader that took them off one at a time took minutes, and the bound below ends it.
TEST_F(RegistryStoreTest, AKeyLineOfMillionsOfSeparatorsIsReadInOnePass)
{
    Put(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" + std::string(4000000, '\\') + kMain + "]\n\"Other\"=\"found\"\n");
    EXPECT_TRUE(testutil::InChild([&] {
        PosixRegistry reg(dir.string());
        return ReadValue(reg, "Other") == "found" && Write(reg, "Start Page", "x") == kErrorSuccess;
    }, 60));
}

// The access ACL as the kernel keeps it (system.posix_acl_access): the owner rw, one more user
// r, the group r, the mask r, others r.
std::string ReadOnlyAclFor(uid_t user)
{
    std::string acl;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // the version
    for (const auto& [tag, perm, id] : {std::tuple<int, int, std::uint32_t>{0x01, 6, ~0u}, {0x02, 4, user}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}}) {
        put(std::uint32_t(tag), 2);
        put(std::uint32_t(perm), 2);
        put(id, 4);
    }
    return acl;
}

std::string Attribute(const fs::path& path, const char* name)
{
    char buf[256];
    const ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, std::size_t(n));
}

// The file is shared with one more user for reading (an ACL) and carries a note of its own: the
// new file keeps both, the mode stays 0644 (the ACL's mask never becomes group write), and its
// text changes in the value's line alone.
TEST_F(RegistryStoreTest, AWriteKeepsTheAclAndTheExtendedAttributes)
{
    const std::string acl = ReadOnlyAclFor(54321);
    const std::string text = kHeader + "\"Other\"=\"kept\"\n\"Start Page\"=\"old\"\n";
    Put(file, text);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(file.c_str(), "user.note", "shared", 6, 0) != 0)
        GTEST_SKIP() << "the file system keeps no ACL or extended attributes here: " << std::strerror(errno);
    PosixRegistry reg(dir.string());
    ASSERT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    EXPECT_EQ(Get(file), kHeader + "\"Other\"=\"kept\"\n\"Start Page\"=\"http://www.example.com/\"\n");
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(file, "user.note"), "shared");
    EXPECT_EQ(Attribute(file, "user.orvane-menu.unfinished"), "<none>");
}

// Anyone who can open the lock can hold it and stop every write: it is the user's alone, also one
// an earlier version made readable by all.
TEST_F(RegistryStoreTest, TheLockCanBeOpenedByTheUserAlone)
{
    const fs::path lock = dir / "registry.lock";
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "made readable by all" : "made by the write");
        fs::remove(lock);
        if (earlier) {
            Put(lock, "");
            ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
        }
        PosixRegistry reg(dir.string());
        ASSERT_EQ(Write(reg, "Start Page", "x"), kErrorSuccess);
        struct stat st{};
        ASSERT_EQ(stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// A file with two names would lose one to the replacement, which would keep the old value.
TEST_F(RegistryStoreTest, AFileWithOtherNamesIsNotWritten)
{
    const fs::path other = dir / "backup.reg";
    fs::create_hard_link(file, other);
    const std::string before = Get(file);
    PosixRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " cannot be written (it has other names (hard links), which a new file in its "
                                                          "place would part from it: make it a file of its own, or a symbolic link)\n");
    EXPECT_EQ(Get(file), before);
    EXPECT_TRUE(fs::equivalent(file, other));
}

// A link whose target is gone by the time of the write: a write never creates a file through it.
TEST_F(RegistryStoreTest, AWriteNeverCreatesAFileThroughALink)
{
    const fs::path target = dir / "elsewhere.reg";
    fs::rename(file, target);
    fs::create_symlink(target, file);
    PosixRegistry reg(dir.string());
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key), kErrorSuccess);
    fs::remove(target);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2), kErrorAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " cannot be written (it is a symbolic link to a file that does not exist, and a "
                                                          "write never creates a file through a link: create the file it names, or remove the link)\n");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(file));
}

// The folder's sync after the rename fails: the file holds the new value, so the write is done,
// and the failure is told on standard error.
class UnsyncedRegistry : public PosixRegistry {
public:
    using PosixRegistry::PosixRegistry;

protected:
    int SyncFolder(const std::string&) override { return EIO; }
};

TEST_F(RegistryStoreTest, AWriteWhoseFolderCannotBeSyncedIsDoneAndSaysSo)
{
    UnsyncedRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "http://www.example.com/"), kErrorSuccess);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() + " was written, but its folder " +
                                                          dir.string() + " cannot be synced (Input/output error): a crash of the machine "
                                                          "could still lose the change\n");
    PosixRegistry again(dir.string());
    EXPECT_EQ(ReadValue(again, "Start Page"), "http://www.example.com/");
}

// A damaged line of megabytes is named, not printed.
TEST_F(RegistryStoreTest, AMessageQuotesAFewWordsOfALongDamagedLine)
{
    Put(file, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE" + std::string(10000000, 'x') + "]\n");
    PosixRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorRegistryCorrupt);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is damaged at line 3: the key HKEY_LOCAL_MACHINExxx"), std::string::npos) << said.substr(0, 300);
    EXPECT_LT(said.size(), 400u);
}

// A writer that takes the lock again as soon as it lets it go, holding it 2 ms each time: a
// write that waits in the kernel is let in at one of its moments; one that polled never was.
TEST_F(RegistryStoreTest, ABusyWriterDoesNotStarveTheMenu)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t busy = fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
        const int fd = open((dir / "registry.lock").c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) {
            usleep(2000);
            flock(fd, LOCK_UN);
            flock(fd, LOCK_EX);
        }
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const ChildRun run = RunBounded(dir / "said", [&] {
        PosixRegistry reg(dir.string());
        for (int i = 0; i < 5; ++i)
            if (Write(reg, "Start Page", "http://www.example.com/" + std::to_string(i)) != kErrorSuccess) return false;
        return true;
    });
    kill(busy, SIGKILL);
    testutil::Finish(busy, SIG_DFL);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(run.held) << run.said;
}

}  // namespace

namespace {

uid_t Nobody()
{
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// Another user shares the registry folder. With the sticky bit (as /tmp has) they may add names
// but not replace the player's: they flip a link of their own between the player's file
// elsewhere (a login script) and a file of theirs, while the player writes 5,000 times. A shared
// folder is never the registry's, so nothing is ever replaced, and nothing of theirs is read.
TEST_F(RegistryStoreTest, LinksAnotherUserSwapsInASharedFolderAreNeverFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user who swaps the links";
    const fs::path shared = dir / "shared", home = dir / "home", victim = home / ".bashrc", theirs = shared / "theirs.reg";
    fs::create_directories(shared);
    fs::create_directories(home);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    Put(victim, "# the player's login script\n");
    const std::string script = Get(victim);
    struct stat before{};
    ASSERT_EQ(stat(victim.c_str(), &before), 0);
    const uid_t other = Nobody();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0) _exit(2);
        {
            std::ofstream(theirs) << kHeader << "\"Other\"=\"$(touch /tmp/owned)\"\n";
        }
        const std::string name = (shared / "HKEY_CURRENT_USER.reg").string(), next = (shared / "next").string();
        symlink(theirs.c_str(), name.c_str());
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (int i = 0;; ++i) {
            unlink(next.c_str());
            symlink(i % 2 ? victim.c_str() : theirs.c_str(), next.c_str());
            rename(next.c_str(), name.c_str());
        }
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::string theirText = Get(theirs);
    PosixRegistry reg(shared.string());
    int written = 0, seen = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5000; ++i) {
        written += Write(reg, "Other", "http://www.example.com/") == kErrorSuccess;
        seen += ReadValue(reg, "Other") != "<no key>";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    kill(swapper, SIGKILL);
    testutil::Finish(swapper, SIG_DFL);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(seen, 0);
    EXPECT_NE(said.find("is not used: another user can change the folder " + shared.string() + ", and another user could plant the "
                        "game's folder there (make it writable by the player alone: chmod go-w " + shared.string() + ")"),
              std::string::npos)
        << said.substr(0, 500);
    struct stat after{};
    ASSERT_EQ(stat(victim.c_str(), &after), 0);
    EXPECT_EQ(Get(victim), script);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Get(theirs), theirText);
    EXPECT_TRUE(Leftovers(shared).empty() && Leftovers(home).empty());
}

// Folders and files that another user can change are not used at all: a lookup finds nothing
// and a write is refused, each saying why and what to change.
TEST_F(RegistryStoreTest, FoldersAndFilesAnotherUserCanChangeAreNotUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder another user's group";
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "no second user could be made";
    const fs::path elsewhere = dir / "elsewhere";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string says;
    } cases[] = {
        {"a folder shared with a group (2775)", [&] { chown(dir.c_str(), 0, other->gid); chmod(dir.c_str(), 02775); },
         "is not used: another user can change the folder " + dir.string() + ", and another user could plant the game's folder there "
         "(make it writable by the player alone: chmod go-w " + dir.string() + ")"},
        {"a file every user may write", [&] { chmod(file.c_str(), 0666); },
         "is not used: another user can change it, and another user could plant the game's folder there (make it writable by the "
         "player alone: chmod go-w " + file.string() + ")"},
        {"a file every user may write, with the sticky bit", [&] { chmod(file.c_str(), 01666); },
         "is not used: another user can change it, and another user could plant the game's folder there (make it writable by the "
         "player alone: chmod go-w " + file.string() + ")"},
        {"a folder of another user's", [&] { chown(dir.c_str(), other->uid, other->gid); },
         "is not used: another user can change the folder " + dir.string() + ", and another user could plant the game's folder there "
         "(it is another user's: move the registry to a folder of the player's own)"},
        {"a file of another user's", [&] { chown(file.c_str(), other->uid, other->gid); },
         "is not used: another user can change it, and another user could plant the game's folder there (it is another user's: move "
         "the registry to a folder of the player's own)"},
        {"a link into a folder every user may write",
         [&] {
             fs::create_directories(elsewhere);
             chmod(elsewhere.c_str(), 0777);
             fs::rename(file, elsewhere / "user.reg");
             fs::create_symlink(elsewhere / "user.reg", file);
         },
         "is not used: another user can change the folder " + elsewhere.string() + ", and another user could plant the game's "
         "folder there (make it writable by the player alone: chmod go-w " + elsewhere.string() + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(elsewhere);
        fs::remove(file);
        Put(file, kHeader + "\"Other\"=\"kept\"\n");
        chown(dir.c_str(), 0, 0);
        chmod(dir.c_str(), 0755);
        c.make();
        PosixRegistry reg(dir.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadValue(reg, "Other"), "<no key>");
        EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorFileNotFound);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() + " " + c.says + "\n");
        EXPECT_EQ(Get(file), kHeader + "\"Other\"=\"kept\"\n");
    }
    chown(dir.c_str(), 0, 0);
    chmod(dir.c_str(), 0755);
}

// The player's file has a group the player is not in: the write says that, not that the owner
// cannot be kept.
TEST_F(RegistryStoreTest, AGroupThatCannotBeKeptIsSaidToBeTheGroup)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to be a player whose file has a group the player is not in";
    ASSERT_EQ(chown(dir.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(chown(file.c_str(), other->uid, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const ChildRun run = RunBounded(dir.parent_path() / ("orvane-said-" + std::to_string(getpid())), [&] {
        if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0) return false;
        PosixRegistry reg(dir.string());
        return Write(reg, "Start Page", "x") == kErrorAccessDenied;
    });
    fs::remove(dir.parent_path() / ("orvane-said-" + std::to_string(getpid())));
    EXPECT_TRUE(run.held) << run.said;
    EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() + " cannot be written (its group " + getgrgid(0)->gr_name +
                            " cannot be kept, as this user is not in it: Operation not permitted)\n");
    chown(dir.c_str(), 0, 0);
}

// An access ACL of (tag, permissions, id) entries, as the kernel keeps it.
std::string AclOf(std::initializer_list<std::tuple<int, int, std::uint32_t>> entries)
{
    std::string acl;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // the version
    for (const auto& [tag, perm, id] : entries) {
        put(std::uint32_t(tag), 2);
        put(std::uint32_t(perm), 2);
        put(id, 4);
    }
    return acl;
}
constexpr int kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOthers = 0x20;
constexpr std::uint32_t kNoId = ~0u;

bool SetAcl(const fs::path& path, const std::string& acl, const char* name = "system.posix_acl_access")
{
    return setxattr(path.c_str(), name, acl.data(), acl.size(), 0) == 0;
}

// The player (the second user here) keeps the registry in a folder of its own. A third user may
// write the file or the folder, through an ACL entry or through the player's own group, which
// lists no members but is the third user's primary group: the third user rewrites the game's
// folder in a process of its own, and the player's store uses nothing there, saying what to
// change. An ACL entry that lets another user write counts whatever its mask shows.
TEST_F(RegistryStoreTest, AFileOrFolderAThirdUserCanWriteByAclOrGroupIsNotUsed)
{
    const auto player = testutil::TheOtherUser();
    const auto third = testutil::TheThirdUser();
    if (!player || !third) GTEST_SKIP() << "needs root, to make a player and a third user whose primary group is the player's";
    const std::string planted = kHeader + "@=\"/tmp/theirs\"\n";
    auto rewriteFile = [&] {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        return bool(out << planted);
    };
    auto replaceFile = [&] {
        std::ofstream(dir / "theirs") << planted;
        return rename((dir / "theirs").c_str(), file.c_str()) == 0;
    };
    const std::string fileAcl = "another user can change it, and another user could plant the game's folder there (remove the ACL "
                                "entries that let others write it: setfacl -b " + file.string() + ")";
    const struct {
        const char* name;
        mode_t folderMode, fileMode;  // before the ACL
        std::string folderAcl, acl;
        std::function<bool()> attack;  // as the third user; none where the mask keeps it out for now
        std::string says;
    } cases[] = {
        {"a file with an ACL entry for the third user", 0755, 0644, "",
         AclOf({{kUserObj, 6, kNoId}, {kNamedUser, 6, third->uid}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOthers, 4, kNoId}}),
         rewriteFile, fileAcl},
        {"a file with an ACL entry for the third user that the mask holds back", 0755, 0644, "",
         AclOf({{kUserObj, 6, kNoId}, {kNamedUser, 6, third->uid}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOthers, 4, kNoId}}),
         nullptr, fileAcl},
        {"a folder with an ACL entry for the third user", 0755, 0644,
         AclOf({{kUserObj, 7, kNoId}, {kNamedUser, 7, third->uid}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOthers, 5, kNoId}}), "",
         replaceFile,
         "another user can change the folder " + dir.string() + ", and another user could plant the game's folder there (remove the "
         "ACL entries that let others write it: setfacl -b " + dir.string() + ")"},
        {"a file the player's group may write", 0755, 0664, "", "", rewriteFile,
         "another user can change it, and another user could plant the game's folder there (make it writable by the player alone: "
         "chmod go-w " + file.string() + ")"},
        {"a folder the player's group may write", 0775, 0644, "", "", replaceFile,
         "another user can change the folder " + dir.string() + ", and another user could plant the game's folder there (make it "
         "writable by the player alone: chmod go-w " + dir.string() + ")"},
    };
    const fs::path said = dir.parent_path() / ("orvane-said-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        Put(file, kHeader + "\"Other\"=\"kept\"\n");
        ASSERT_EQ(chown(dir.c_str(), player->uid, player->gid), 0);
        ASSERT_EQ(chown(file.c_str(), player->uid, player->gid), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        removexattr(dir.c_str(), "system.posix_acl_access");
        if ((!c.folderAcl.empty() && !SetAcl(dir, c.folderAcl)) || (!c.acl.empty() && !SetAcl(file, c.acl)))
            GTEST_SKIP() << "the file system keeps no ACL here: " << std::strerror(errno);
        if (c.attack) ASSERT_TRUE(testutil::AsOtherUser(*third, c.attack)) << "the third user could not write";
        const std::string before = Get(file);
        const ChildRun run = RunBounded(said, [&] {
            if (setgroups(0, nullptr) != 0 || setgid(player->gid) != 0 || setuid(player->uid) != 0) return false;
            PosixRegistry reg(dir.string());
            return ReadValue(reg, "") == "<no key>" && Write(reg, "Start Page", "x") == kErrorFileNotFound;
        });
        EXPECT_TRUE(run.held) << run.said;
        EXPECT_EQ(run.said, "orvane-menu: the registry file " + file.string() + " is not used: " + c.says + "\n");
        EXPECT_EQ(Get(file), before);
    }
    fs::remove(said);
    removexattr(dir.c_str(), "system.posix_acl_access");
    chmod(dir.c_str(), 0755);
    chown(dir.c_str(), 0, 0);
}

// A registry folder shared with the sticky bit (root's, 1777, as /tmp) holds the lock, which
// another user keeps replacing with a fresh file of theirs while the player writes: the writes
// are refused, as the folder is not the player's, and none is reported done and then lost.
TEST_F(RegistryStoreTest, AWriteInAFolderWhereAnotherUserReplacesTheLockIsRefused)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to make a second user who replaces the lock";
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const std::string before = Get(file);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t breaker = fork();
    ASSERT_GE(breaker, 0);
    if (breaker == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0) _exit(2);
        const std::string lock = (dir / "registry.lock").string(), fresh = (dir / "fresh").string();
        for (int i = 0;; ++i) {
            close(open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            rename(fresh.c_str(), lock.c_str());
            if (i == 0 && write(ready[1], "x", 1) != 1) _exit(1);
        }
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    PosixRegistry reg(dir.string());
    std::vector<std::string> done;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i)
        if (Write(reg, "Value " + std::to_string(i), "x") == kErrorSuccess) done.push_back("Value " + std::to_string(i));
    const std::string said = testing::internal::GetCapturedStderr();
    kill(breaker, SIGKILL);
    testutil::Finish(breaker, SIG_DFL);
    close(ready[0]);
    close(ready[1]);
    chmod(dir.c_str(), 0755);
    PosixRegistry again(dir.string());
    for (const auto& name : done) EXPECT_EQ(ReadValue(again, name), "x") << name << " was reported written and is lost";
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(said, "orvane-menu: the registry file " + file.string() + " is not used: another user can change the folder " + dir.string() +
                        ", and another user could plant the game's folder there (make it writable by the player alone: chmod go-w " +
                        dir.string() + ")\n");
    EXPECT_EQ(Get(file), before);
}

// Whether a process is blocked waiting for a flock (the kernel lists its wait in /proc/locks).
bool WaitsForALock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos) return true;
    return false;
}

// The player's own program removes and makes the lock anew while a write waits for it: the
// write then holds a lock that no longer has the name, and another writer could take the new
// one at the same time; so it is refused, saying why.
TEST_F(RegistryStoreTest, AWriteWhoseLockWasReplacedWhileItWaitedIsRefused)
{
    const fs::path lock = dir / "registry.lock", said = dir.parent_path() / ("orvane-said-" + std::to_string(getpid()));
    const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string before = Get(file);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(held);  // the lock stays the parent's alone
        if (std::freopen(said.c_str(), "w", stderr) == nullptr) _exit(2);
        PosixRegistry reg(dir.string());
        const long rc = Write(reg, "Start Page", "x");
        std::fflush(stderr);
        _exit(rc == kErrorAccessDenied ? 0 : 1);
    }
    for (int i = 0; i < 20000 && !WaitsForALock(writer); ++i) usleep(1000);
    EXPECT_TRUE(WaitsForALock(writer));
    Put(dir / "fresh", "");
    ASSERT_EQ(rename((dir / "fresh").c_str(), lock.c_str()), 0);
    close(held);
    const int status = testutil::Finish(writer, SIG_DFL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Get(said), "orvane-menu: the registry file " + file.string() + " cannot be written: its lock " + lock.string() +
                             " cannot be had (it was removed or replaced while it was waited for)\n");
    EXPECT_EQ(Get(file), before);
    fs::remove(said);
}

// A replaced file has the old file's group and ACL, not what its folder gives a new file: a
// setgid folder's group, or a default ACL's entries for a file that had no ACL.
TEST_F(RegistryStoreTest, AReplacedFileKeepsItsGroupAndAclWhateverItsFolderGivesNewFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder a group the file does not have";
    const gid_t folderGroup = 54321;
    const std::string defaultAcl =
        AclOf({{kUserObj, 7, kNoId}, {kNamedUser, 6, 54321}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOthers, 5, kNoId}});
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"a setgid folder of another group", [&] { return chown(dir.c_str(), 0, folderGroup) == 0 && chmod(dir.c_str(), 02755) == 0; }},
        {"a folder with a default ACL", [&] { return SetAcl(dir, defaultAcl, "system.posix_acl_default"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, kHeader + "\"Other\"=\"kept\"\n");
        ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        if (!c.make()) GTEST_SKIP() << "the file system keeps no default ACL here: " << std::strerror(errno);
        PosixRegistry reg(dir.string());
        ASSERT_EQ(Write(reg, "Start Page", "x"), kErrorSuccess);
        struct stat st{};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), "<none>");
        chown(dir.c_str(), 0, 0);
        chmod(dir.c_str(), 0755);
        removexattr(dir.c_str(), "system.posix_acl_default");
    }
}

// Links another user made are never followed, wherever they are on the way: the registry folder
// named through one, or a root file's link (the player's) to one.
TEST_F(RegistryStoreTest, ALinkAnotherUserMadeOnTheWayIsNeverFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another user";
    const uid_t stranger = 54321;
    const fs::path shared = dir / "shared", real = dir / "real", mine = dir / "mine";
    fs::create_directories(shared);
    fs::create_directories(real);
    fs::create_directories(mine);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    Put(real / "HKEY_CURRENT_USER.reg", kHeader + "\"Other\"=\"kept\"\n");
    fs::create_symlink(real, shared / "folder");
    fs::create_symlink(real / "HKEY_CURRENT_USER.reg", shared / "hop");
    fs::create_symlink(shared / "hop", mine / "HKEY_CURRENT_USER.reg");
    ASSERT_EQ(lchown((shared / "folder").c_str(), stranger, stranger), 0);
    ASSERT_EQ(lchown((shared / "hop").c_str(), stranger, stranger), 0);
    const struct {
        fs::path folder, link;
    } cases[] = {{shared / "folder", shared / "folder"}, {mine, shared / "hop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        PosixRegistry reg(c.folder.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadValue(reg, "Other"), "<no key>");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + (c.folder / "HKEY_CURRENT_USER.reg").string() +
                                                              " is not used: the symbolic link " + c.link.string() + " on its way is one "
                                                              "that another user made, and another user could plant the game's folder "
                                                              "there (remove the link)\n");
    }
}

// A write whose registry folder is gone by then (the player removed it after the key was
// opened, and made its parent read-only) and cannot be made again says so; no lock is made
// anywhere else.
TEST_F(RegistryStoreTest, AWriteWhoseFolderIsGoneAndCannotBeMadeSaysSo)
{
    const auto other = testutil::TheOtherUser();
    if (!other) GTEST_SKIP() << "needs root, to make a player who may not make the folder again";
    const fs::path folder = dir / "registry", said = dir.parent_path() / ("orvane-said-" + std::to_string(getpid()));
    fs::create_directories(folder);
    Put(folder / "HKEY_CURRENT_USER.reg", kHeader + "\"Other\"=\"kept\"\n");
    for (const auto& path : {dir, folder, folder / "HKEY_CURRENT_USER.reg"}) ASSERT_EQ(chown(path.c_str(), other->uid, other->gid), 0);
    const ChildRun run = RunBounded(said, [&] {
        if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0) return false;
        PosixRegistry reg(folder.string());
        HKEY key = 0;
        if (reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key) != kErrorSuccess) return false;
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (ec || chmod(dir.c_str(), 0555) != 0) return false;
        return reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2) == kErrorAccessDenied;
    });
    fs::remove(said);
    EXPECT_TRUE(run.held) << run.said;
    EXPECT_EQ(run.said, "orvane-menu: the registry file " + (folder / "HKEY_CURRENT_USER.reg").string() + " cannot be written (its folder " +
                            folder.string() + " does not exist and cannot be made)\n");
    EXPECT_FALSE(fs::exists(folder));
    chown(dir.c_str(), 0, 0);
}

// The file is gone by the time of the write (the key was opened before): the write makes it
// anew, the player's alone to write under a umask of 002 too (a file others may write would not
// be used), with the values' strings in the form its header says, and they read back as written.
TEST_F(RegistryStoreTest, StringValuesWrittenIntoANewFileReadBackAsWritten)
{
    const struct {
        const char* name;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"expandable string", kRegExpandSz, std::string("%HOME%/x\0", 9)},
        {"multi-string", kRegMultiSz, std::string("a\0b\0\0", 5)},
        {"string with a line break", kRegSz, std::string("a\nb\0", 4)},
        {"string with a NUL inside", kRegSz, std::string("a\0b\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file, kHeader);
        PosixRegistry reg(dir.string());
        HKEY key = 0;
        ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key), kErrorSuccess);
        fs::remove(file);
        const mode_t mask = umask(002);  // a user-private-group umask
        const long written = reg.SetValue(key, "Value", c.type, reinterpret_cast<const std::uint8_t*>(c.data.data()), std::uint32_t(c.data.size()));
        umask(mask);
        ASSERT_EQ(written, kErrorSuccess);
        struct stat st{};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "the player's alone to write, whatever the umask";
        PosixRegistry again(dir.string());
        ASSERT_EQ(again.OpenKey(kHkeyCurrentUser, kMain, kKeyRead, &key), kErrorSuccess);
        std::uint8_t buf[64];
        std::uint32_t type = 0, size = sizeof buf;
        ASSERT_EQ(again.QueryValue(key, "Value", &type, buf, &size), kErrorSuccess);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), c.data);
    }
}

// The root's file is a link, pointed at another file while the write copies: the new file would
// replace the file the link no longer names, and the write's value would be in no file the
// registry reads. The write is refused, and neither file changes.
class RepointingRegistry : public PosixRegistry {
public:
    RepointingRegistry(const std::string& folder, fs::path link, fs::path to) : PosixRegistry(folder), link_(std::move(link)), to_(std::move(to)) {}

protected:
    std::string TemporaryName(const std::string& base) override
    {
        fs::remove(link_);
        fs::create_symlink(to_, link_);
        return PosixRegistry::TemporaryName(base);
    }

private:
    fs::path link_, to_;
};

TEST_F(RegistryStoreTest, AWriteWhoseLinkIsPointedElsewhereMeanwhileIsRefused)
{
    const fs::path first = dir / "first.reg", second = dir / "second.reg";
    Put(first, kHeader + "\"Other\"=\"first\"\n");
    Put(second, kHeader + "\"Other\"=\"second\"\n");
    fs::remove(file);
    fs::create_symlink(first, file);
    RepointingRegistry reg(dir.string(), file, second);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane-menu: the registry file " + first.string() + " cannot be written (its name now leads to another file)\n");
    EXPECT_EQ(Get(first), kHeader + "\"Other\"=\"first\"\n");
    EXPECT_EQ(Get(second), kHeader + "\"Other\"=\"second\"\n");
    EXPECT_TRUE(Leftovers(dir).empty());
}

// The new file's content cannot be made to last (fsync fails, as on a full or failing disk): it
// never replaces the old file, which a crash could then leave empty.
class UnsyncedFileRegistry : public PosixRegistry {
public:
    using PosixRegistry::PosixRegistry;

protected:
    int SyncFile(int) override { return EIO; }
};

TEST_F(RegistryStoreTest, AWriteWhoseNewFileCannotBeSyncedIsRefused)
{
    const std::string before = Get(file);
    UnsyncedFileRegistry reg(dir.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write(reg, "Start Page", "x"), kErrorAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() + " cannot be written (Input/output error)\n");
    EXPECT_EQ(Get(file), before);
    EXPECT_TRUE(Leftovers(dir).empty());
}

// A file that grew past the limit after the key was opened is not read, nor written.
TEST_F(RegistryStoreTest, AFileThatGrewPastTheLimitIsNotWritten)
{
    PosixRegistry reg(dir.string());
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, kMain, kKeySetValue, &key), kErrorSuccess);
    fs::resize_file(file, PosixRegistry::kMaxFileSize + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2), kErrorRegistryCorrupt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane-menu: the registry file " + file.string() +
                                                          " cannot be read (it is larger than a registry file can be); it is read as "
                                                          "empty and left unchanged\n");
    EXPECT_EQ(fs::file_size(file), std::uintmax_t(PosixRegistry::kMaxFileSize + 1));
}

}  // namespace
