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

    // A value written into it changes that value's lines alone.
    std::string written;
    ASSERT_TRUE(WriteRegValue(kSample, false, "HKEY_LOCAL_MACHINE", key, RegValue{"blob", kRegBinary, {4}}, written, error)) << error;
    std::string expected = kSample;
    const std::string blob = "\"Blob\"=hex:01,02,\\\n  03\n";
    expected.replace(expected.find(blob), blob.size(), "\"Blob\"=hex:04\n");
    EXPECT_EQ(written, expected);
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

// Strings kept as hex are the registry's own UTF-16 in a "Windows Registry Editor Version 5.00"
// file (whatever the file's own encoding) and narrow in a REGEDIT4 file; either way the store
// gives them narrow, as Windows' narrow functions do, and writes them back in the file's form.
TEST(RegFile, HexStringsAreUtf16InAVersion5FileAndNarrowInARegedit4File)
{
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n";
    const struct {
        const char* name;
        std::string text;
        std::uint32_t type;
        std::string narrow;
        std::string writtenBack;  // the value's line as the file's form writes it
    } cases[] = {
        {"expandable string, version 5", "Windows Registry Editor Version 5.00\n" + key + "@=hex(2):2f,00,6f,00,70,00,74,00,00,00\n",
         kRegExpandSz, std::string("/opt\0", 5), "@=hex(2):2f,00,6f,00,70,00,74,00,00,00\n"},
        {"expandable string, REGEDIT4", "REGEDIT4\n" + key + "@=hex(2):2f,6f,70,74,00\n", kRegExpandSz, std::string("/opt\0", 5),
         "@=hex(2):2f,6f,70,74,00\n"},
        {"string beyond ASCII, version 5", "Windows Registry Editor Version 5.00\n" + key + "@=hex(1):e9,00,00,d8,00,dc,00,00\n", kRegSz,
         std::string("\xC3\xA9\xF0\x90\x80\x80\0", 7), "@=\"\xC3\xA9\xF0\x90\x80\x80\"\n"},
        {"multi-string, version 5", "Windows Registry Editor Version 5.00\n" + key + "@=hex(7):61,00,00,00,62,00,00,00,00,00\n", kRegMultiSz,
         std::string("a\0b\0\0", 5), "@=hex(7):61,00,00,00,62,00,00,00,00,00\n"},
        {"lone low surrogates: one of a byte and one of no byte, version 5",
         "Windows Registry Editor Version 5.00\n" + key + "@=hex(1):80,dc,41,dc,00,00\n", kRegSz, std::string("\x80?\0", 3),
         "@=\"\x80?\"\n"},
        {"binary stays bytes, version 5", "Windows Registry Editor Version 5.00\n" + key + "@=hex:2f,00\n", kRegBinary, std::string("/\0", 2),
         "@=hex:2f,00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegRoot root;
        std::string error;
        ASSERT_TRUE(ParseRegFile(c.text, "HKEY_LOCAL_MACHINE", root, error)) << error;
        MemoryRegistry reg;
        reg.Root(kHkeyLocalMachine) = root;
        const RegValue* v = reg.FindValue(kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", "");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(std::string(v->data.begin(), v->data.end()), c.narrow);
        // Written back as it was read, it is written in the file's form.
        std::string written;
        ASSERT_TRUE(WriteRegValue(c.text, false, "HKEY_LOCAL_MACHINE", "Software\\Quorvel Games\\orvane", *v, written, error)) << error;
        EXPECT_EQ(written.substr(written.size() - c.writtenBack.size()), c.writtenBack) << written;
    }
}

// The first value of a file that does not exist yet, or holds blank lines only, goes under the
// version 5.00 header the write gives it: its strings as that header says (UTF-16 hex), so that
// each reads back as it was written, and the hex lines as the registry editor wraps them.
TEST(RegFile, AValueWrittenIntoAFileWithoutAHeaderReadsBackAsWritten)
{
    const std::string keyPath = "Software\\Quorvel Games\\orvane";
    const struct {
        const char* name;
        std::uint32_t type;
        std::string data;
        std::string line;  // the value's line as written
    } cases[] = {
        {"expandable string", kRegExpandSz, std::string("%H\0", 3), "@=hex(2):25,00,48,00,00,00\n"},
        {"multi-string", kRegMultiSz, std::string("a\0b\0\0", 5), "@=hex(7):61,00,00,00,62,00,00,00,00,00\n"},
        {"string with a line break", kRegSz, std::string("a\nb\0", 4), "@=hex(1):61,00,0a,00,62,00,00,00\n"},
        {"string with a NUL inside", kRegSz, std::string("a\0b\0", 4), "@=hex(1):61,00,00,00,62,00,00,00\n"},
        {"binary of 25 bytes, wrapped after 24", kRegBinary, std::string(25, '\x11'),
         "@=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n  11\n"},
    };
    for (const std::string before : {"", "\n\n"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + std::string(before.empty() ? ", no file" : ", blank lines"));
            const RegValue value{"", c.type, std::vector<std::uint8_t>(c.data.begin(), c.data.end())};
            std::string written, error;
            ASSERT_TRUE(WriteRegValue(before, false, "HKEY_LOCAL_MACHINE", keyPath, value, written, error)) << error;
            EXPECT_EQ(written, before + "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + keyPath + "]\n" + c.line);
            RegRoot root;
            ASSERT_TRUE(ParseRegFile(written, "HKEY_LOCAL_MACHINE", root, error)) << error;
            MemoryRegistry reg;
            reg.Root(kHkeyLocalMachine) = root;
            const RegValue* read = reg.FindValue(kHkeyLocalMachine, keyPath, "");
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->type, c.type);
            EXPECT_EQ(std::string(read->data.begin(), read->data.end()), c.data);
        }
    }
}

// A lookup's text comes in blocks that may end anywhere: wherever the one split falls (a key line
// at a block's very start included), the key reads as from the whole text. Each block lies in
// memory of its own, after a byte that is no line end, as a window of the file does.
TEST(RegFile, ALookupReadsItsKeyWhereverItsBlocksEnd)
{
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"A\"=\"[x]\"\r\n"
                             "\"B\"=hex:01,\\\r\n  02\r\n[HKEY_LOCAL_MACHINE\\Software\\Wanted]\r\n@=\"found\"\r\n  [HKEY_LOCAL_MACHINE\\Software\\"
                             "Other 2]\r\n@=\"no\"\r\n[HKEY_LOCAL_MACHINE\\Software\\Wanted\\Below]\r\n\"C\"=dword:00000001\r\n";
    const std::string only = "Software\\Wanted";
    RegRoot whole;
    std::string error;
    ASSERT_TRUE(ParseRegFile(text, "HKEY_LOCAL_MACHINE", whole, error, &only)) << error;
    ASSERT_EQ(whole.count("software\\wanted"), 1u);
    ASSERT_EQ(whole.count("software\\wanted\\below"), 1u);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(split);
        RegLoader loader("HKEY_LOCAL_MACHINE", &only);
        const std::string first = "x" + text.substr(0, split), second = "x" + text.substr(split);
        ASSERT_TRUE(loader.Feed(first.data() + 1, split) && loader.Feed(second.data() + 1, text.size() - split) && loader.Finish())
            << loader.Error();
        EXPECT_EQ(loader.Root(), whole);
    }
}

// A lookup reads only its key's lines, with the reader's own grammar: whenever the whole file
// reads, the key's lines read and give the key as the whole file has it; damage in the key's
// lines (or before them) is damage for both, at the same line; another key's damage is not the
// lookup's to see.
TEST(RegFile, TheKeyScannerAndTheReaderAgree)
{
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n";
    const struct {
        const char* name;
        std::string text;
        bool reads;
        std::string partError;  // what the key's lines say; empty: they read
    } cases[] = {
        {"a lone backslash before the header", "\\\nWindows Registry Editor Version 5.00\n\n" + key + "@=\"/opt/orvane\"\n", false,
         "line 1: the file does not begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
        {"a value going on into a key line", "REGEDIT4\n" + key + "\"a\"=\"x\\\n[y]\"\n@=\"/opt/orvane\"\n", false,
         "line 3: a value goes on into a key line"},
        {"hex going on over lines", "REGEDIT4\n" + key + "\"a\"=hex:01,\\\n  02\n@=\"/opt/orvane\"\n", true, ""},
        {"comments and blanks before the header", "; note\n\n  \nREGEDIT4\n" + key + "@=\"/opt/orvane\"\n", true, ""},
        {"capitals, as Windows exports them", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel Games\\ORVANE]\n@=\"/opt/orvane\"\n", true, ""},
        {"a mark, then a comment before the header", "\xEF\xBB\xBF; exported\nREGEDIT4\n" + key + "@=\"/opt/orvane\"\n", true, ""},
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF; exported\nREGEDIT4\n" + key + "@=\"/opt/orvane\"\n", false,
         "line 1: the file does not begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
        {"a lone carriage return", "\r", true, ""},
        {"blank lines alone", "\r\n\n", true, ""},
        {"another key's damage", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Other]\n@=\"broken\n" + key + "@=\"/opt/orvane\"\n", false, ""},
        {"the key's own damage", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Other]\n@=\"fine\"\n" + key + "@=\"/opt/orvane\n", false,
         "line 5: the value's data cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegRoot whole, part;
        std::string error;
        const bool read = ParseRegFile(c.text, "HKEY_LOCAL_MACHINE", whole, error);
        EXPECT_EQ(read, c.reads) << error;
        const std::string only = "Software\\Quorvel Games\\orvane";
        std::string partError;
        const bool readPart = ParseRegFile(c.text, "HKEY_LOCAL_MACHINE", part, partError, &only);
        EXPECT_EQ(partError, c.partError);
        if (!read) {
            if (!readPart) EXPECT_EQ(error.substr(0, error.find(':')), partError.substr(0, partError.find(':')));
            continue;
        }
        ASSERT_TRUE(readPart) << partError;
        const std::string key = "software\\quorvel games\\orvane";
        ASSERT_EQ(part.count(key), whole.count(key));
        if (whole.count(key)) EXPECT_TRUE(part[key] == whole[key]);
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
