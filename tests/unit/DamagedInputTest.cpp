// Everything that reads outside input, fed thousands of damaged copies of good input: it either
// reads it or refuses it with its own error, and never reads past what it was given (the
// sanitizer build checks that).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/MemoryRegistry.h"
#include "platform/posix/RegFile.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/FormDescription.h"
#include "platform/vcl/Graphics.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& name)
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A damaged copy: bytes changed, cut off, doubled or dropped.
std::vector<std::uint8_t> Damage(std::vector<std::uint8_t> data, std::mt19937& rng)
{
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits && !data.empty(); ++i) {
        const std::size_t at = rng() % data.size();
        switch (rng() % 4) {
        case 0: data[at] = std::uint8_t(rng()); break;
        case 1: data.resize(at); break;
        case 2: data.insert(data.begin() + long(at), data[at]); break;
        default: data.erase(data.begin() + long(at)); break;
        }
    }
    return data;
}

std::vector<std::uint8_t> Header(std::vector<std::uint8_t> v, std::size_t keep)
{
    v.resize(std::min(v.size(), keep));
    return v;
}

TEST(DamagedInput, BitmapsAndIconsAreReadOrRefused)
{
    auto sheet = ReadFile("res/BITMAP_1.bmp");
    sheet.erase(sheet.begin(), sheet.begin() + 14);
    // Damage near the header, where the sizes are, more often than in the pixels.
    const auto head = Header(sheet, 200);
    const auto icon = ReadFile("res/MAINICON.ico");
    std::mt19937 rng(1);
    for (int i = 0; i < 3000; ++i) {
        auto damaged = Damage(head, rng);
        damaged.resize(damaged.size() + (rng() % 2 ? 0 : sheet.size() - head.size()), 0);
        vcl::TBitmap b;
        if (b.LoadFromDib(damaged.data(), damaged.size())) {
            ASSERT_GT(b.Width(), 0);
        }
        const auto badIcon = Damage(icon, rng);
        vcl::TBitmap ib;
        if (ib.LoadFromIcon(badIcon.data(), badIcon.size())) {
            ASSERT_GT(ib.Width(), 0);
        }
    }
}

TEST(DamagedInput, WindowDescriptionsAreReadOrRefusedWithTheirError)
{
    const auto text = ReadFile("res/TFORM1.dfm");
    std::mt19937 rng(2);
    for (int i = 0; i < 3000; ++i) {
        const auto damaged = Damage(text, rng);
        try {
            vcl::ParseFormDescription(std::string(damaged.begin(), damaged.end()), "TFORM1");
        } catch (const vcl::EFormError&) {
        }
    }
}

// A value written into a text that reads: the text reads back as the registry with that value
// set, and every line but the value's own is as it was.
void ExpectWriteKeepsTheRest(const std::string& text, const platform::RegRoot& root, const char* rootName, const std::string& keyPath)
{
    platform::RegValue value{"Written", platform::kRegSz, {'n', 'e', 'w', 0}};
    std::string written, error;
    ASSERT_TRUE(platform::WriteRegValue(text, false, rootName, keyPath, value, written, error)) << error;
    platform::RegRoot again, expected = root;
    ASSERT_TRUE(platform::ParseRegFile(written, rootName, again, error)) << error << "\n" << written;
    platform::MemoryRegistry reg;
    reg.Root(1) = root;
    reg.SetValueOf(1, keyPath, value.name, value.type, value.data);
    ASSERT_TRUE(reg.Root(1) == again) << written;
    // Without the value's line, it is the text as it was, or that text with the key added at its end.
    std::string rest = written;
    const std::size_t line = rest.find("\"Written\"=\"new\"\n");
    ASSERT_NE(line, std::string::npos) << written;
    rest.erase(line, 16);
    if (rest == text) return;
    ASSERT_EQ(rest.compare(0, text.size(), text), 0) << written;
    const std::string key = std::string("[") + rootName + "\\" + keyPath + "]\n", header = "Windows Registry Editor Version 5.00\n";
    const std::string tail = rest.substr(text.size());
    EXPECT_TRUE(tail == "\n" || tail == "\n" + key || tail == "\n\n" + key || tail == header + "\n" + key || tail == "\n" + header + "\n" + key) << written;
}

TEST(DamagedInput, RegistryFilesAreReadOrRefusedAndLeftAloneAndWhatIsReadWritesBack)
{
    const std::string good =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n"
        "@=\"C:\\\\Games\\\\Orvane\"\n\"Version\"=dword:00000102\n\"Blob\"=hex:01,02,\\\n  03\n\"Path\"=hex(2):25,00\n"
        "[HKEY_LOCAL_MACHINE\\A\\]\n\"N\\\\a\\\"me\"=hex(1):41,00\n\"\"=\"\"\n";
    {
        platform::RegRoot root;
        std::string error;
        ASSERT_TRUE(platform::ParseRegFile(good, "HKEY_LOCAL_MACHINE", root, error)) << error;
        ExpectWriteKeepsTheRest(good, root, "HKEY_LOCAL_MACHINE", "Software\\Quorvel Games\\orvane");
    }
    std::mt19937 rng(3);
    int read = 0;
    for (int i = 0; i < 5000; ++i) {
        const auto damaged = Damage(std::vector<std::uint8_t>(good.begin(), good.end()), rng);
        platform::RegRoot root;
        root["kept"].path = "Kept";
        std::string error;
        if (!platform::ParseRegFile(std::string(damaged.begin(), damaged.end()), "HKEY_LOCAL_MACHINE", root, error)) {
            ASSERT_FALSE(error.empty());
            ASSERT_EQ(root.count("kept"), 1u);
        } else {
            ++read;
            const std::string text(damaged.begin(), damaged.end());
            ExpectWriteKeepsTheRest(text, root, "HKEY_LOCAL_MACHINE", "Software\\Quorvel Games\\orvane");
            // A lookup reads only its key's lines, and finds the key as the whole file has it.
            const std::string key = "Software\\Quorvel Games\\orvane";
            platform::RegRoot part;
            ASSERT_TRUE(platform::ParseRegFile(text, "HKEY_LOCAL_MACHINE", part, error, &key)) << error;
            const auto whole = root.find("software\\quorvel games\\orvane");
            const auto found = part.find("software\\quorvel games\\orvane");
            ASSERT_EQ(whole == root.end(), found == part.end());
            if (found != part.end()) ASSERT_TRUE(whole->second == found->second);
        }
    }
    EXPECT_GT(read, 100) << "enough damaged files were still readable to test the round trip";
}

TEST(DamagedInput, KeyLinesWithStraySeparatorsWriteBackAsTheyRead)
{
    for (const char* line : {"[HKEY_CURRENT_USER\\\\]", "[HKEY_CURRENT_USER\\\\Software\\]", "[HKEY_CURRENT_USER\\A\\\\]"}) {
        SCOPED_TRACE(line);
        platform::RegRoot root;
        std::string error;
        const std::string text = std::string("REGEDIT4\n") + line + "\n@=\"x\"\n";
        if (platform::ParseRegFile(text, "HKEY_CURRENT_USER", root, error))
            ExpectWriteKeepsTheRest(text, root, "HKEY_CURRENT_USER", "Software");
        else
            EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

}  // namespace
