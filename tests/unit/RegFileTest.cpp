// The .reg files of the Linux registry store: reading, writing back, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/PosixRegistry.h"
#include "platform/posix/RegFile.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

const char* kSample =
    "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
    "\n"
    "; written by the installer\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n"
    "@=\"C:\\\\Games\\\\Orvane \\\"Gold\\\"\"\n"
    "\"Version\"=dword:00000102\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03\n"
    "\"Path\"=hex(2):25,00\n"
    "\"Empty\"=hex(1):\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Empty Key]\n";

TEST(RegFile, ReadsEveryValueForm)
{
    RegRoot root;
    std::string error;
    ASSERT_TRUE(ParseRegFile(kSample, "HKEY_LOCAL_MACHINE", root, error)) << error;
    MemoryRegistry reg;
    reg.Root(kHkeyLocalMachine) = root;
    const std::string key = "software\\QUORVEL GAMES\\Orvane";
    const RegValue* v = reg.FindValue(kHkeyLocalMachine, key, "");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, kRegSz);
    EXPECT_EQ(std::string(v->data.begin(), v->data.end()), std::string("C:\\Games\\Orvane \"Gold\"") + '\0');
    EXPECT_EQ(reg.FindValue(kHkeyLocalMachine, key, "version")->data, (std::vector<std::uint8_t>{2, 1, 0, 0}));
    EXPECT_EQ(reg.FindValue(kHkeyLocalMachine, key, "Blob")->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(reg.FindValue(kHkeyLocalMachine, key, "Path")->type, kRegExpandSz);
    EXPECT_EQ(reg.FindValue(kHkeyLocalMachine, key, "Empty")->data.size(), 0u);
    EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, "Software\\Empty Key"));
    EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, "Software"));

    // Written back, it reads the same.
    RegRoot again;
    ASSERT_TRUE(ParseRegFile(FormatRegFile(root, "HKEY_LOCAL_MACHINE"), "HKEY_LOCAL_MACHINE", again, error)) << error;
    EXPECT_EQ(FormatRegFile(again, "HKEY_LOCAL_MACHINE"), FormatRegFile(root, "HKEY_LOCAL_MACHINE"));
}

TEST(RegFile, RefusesDamagedTextAndNamesTheLine)
{
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n", "line 1: the file does not begin with"},
        {"other root", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "line 2: the key HKEY_CURRENT_USER\\A is not under"},
        {"value first", "REGEDIT4\n@=\"x\"\n", "line 2: a value before the first key"},
        {"open string", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=\"x\n", "line 3: the value's data"},
        {"bad escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=\"C:\\Games\"\n", "line 3"},
        {"long dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=dword:123456789\n", "line 3"},
        {"bad hex", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=hex:1,zz\n", "line 3"},
        {"dangling continuation", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=hex:01,\\\n", "the file ends inside a value"},
        {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "line 2: a key line must end with ]"},
        {"no name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nfoo=1\n", "line 3: a value name"},
        {"binary junk", std::string("REGEDIT4\n\0\xff\x01", 12), "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegRoot root;
        root["kept"].path = "Kept";
        std::string error;
        EXPECT_FALSE(ParseRegFile(c.text, "HKEY_LOCAL_MACHINE", root, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(root.count("kept"), 1u) << "left as it was";
    }
}

class PosixRegistryTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("orvane-reg-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const char* file, const std::string& text) { std::ofstream(dir / file, std::ios::binary) << text; }
    std::string Read(const char* file)
    {
        std::ifstream in(dir / file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PosixRegistryTest, ReadsChangesMadeByOthersAtTheNextOpen)
{
    PosixRegistry reg(dir.string());
    HKEY key = 0;
    EXPECT_EQ(reg.OpenKey(kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", kKeyRead, &key), kErrorFileNotFound);
    Write("HKEY_LOCAL_MACHINE.reg", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n@=\"/opt/orvane\"\n");
    ASSERT_EQ(reg.OpenKey(kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", kKeyRead, &key), kErrorSuccess);
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(reg.QueryValue(key, "", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(size, 12u);
    reg.CloseKey(key);
}

TEST_F(PosixRegistryTest, WritesReplaceTheFileAndNeverTouchADamagedOne)
{
    PosixRegistry reg(dir.string());
    Write("HKEY_CURRENT_USER.reg", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n\"Other\"=\"kept\"\n");
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", kKeySetValue, &key), kErrorSuccess);
    const std::string page = "http://www.example.com/";
    EXPECT_EQ(reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>(page.c_str()), std::uint32_t(page.size() + 1)), kErrorSuccess);
    const std::string text = Read("HKEY_CURRENT_USER.reg");
    EXPECT_NE(text.find("\"Start Page\"=\"http://www.example.com/\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Other\"=\"kept\""), std::string::npos);
    reg.CloseKey(key);

    // A key opened for reading cannot be written.
    ASSERT_EQ(reg.OpenKey(kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", kKeyRead, &key), kErrorSuccess);
    EXPECT_EQ(reg.SetValue(key, "Start Page", kRegSz, reinterpret_cast<const std::uint8_t*>("x"), 2), kErrorAccessDenied);
    reg.CloseKey(key);

    const std::string damaged = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n@=\"broken\n";
    Write("HKEY_CURRENT_USER.reg", damaged);
    EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", kKeySetValue, &key), kErrorRegistryCorrupt);
    EXPECT_EQ(Read("HKEY_CURRENT_USER.reg"), damaged);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "HKEY_CURRENT_USER.reg" || entry.path().filename() == "registry.lock")
            << "no temporary file left: " << entry.path();
}

}  // namespace
