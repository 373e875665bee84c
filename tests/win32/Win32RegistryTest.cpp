// The Win32 registry service asks advapi32 for what the menu asks of it, and no more access.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/Win32Services.h"

namespace {

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kKeyRead;
using platform::kKeySetValue;
using platform::kRegSz;
using platform::RegistryCalls;
using platform::SystemRegistryCalls;
using platform::Win32Registry;
using platform::Win32Shell;

struct Recorded {
    void* root = nullptr;
    std::string subKey;
    unsigned long access = 0;
} g_open;

long __stdcall RecordOpen(void* root, const char* sub, unsigned long, unsigned long access, void** key)
{
    g_open = {root, sub, access};
    *key = nullptr;
    return ERROR_ACCESS_DENIED;
}

RegistryCalls Recorder()
{
    RegistryCalls calls = SystemRegistryCalls();
    calls.open = RecordOpen;
    return calls;
}

TEST(Win32Registry, PassesTheAccessMaskItIsGiven)
{
    Win32Registry registry(Recorder());
    platform::HKEY key = 0;
    const struct {
        platform::HKEY root;
        const char* path;
        std::uint32_t access;
    } cases[] = {{kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", kKeyRead},
                 {kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", kKeySetValue}};
    for (const auto& c : cases) {
        EXPECT_EQ(registry.OpenKey(c.root, c.path, c.access, &key), ERROR_ACCESS_DENIED);
        EXPECT_EQ(g_open.root, reinterpret_cast<void*>(c.root));
        EXPECT_EQ(g_open.subKey, c.path);
        EXPECT_EQ(g_open.access, c.access);
    }
    EXPECT_EQ(kKeyRead, std::uint32_t(KEY_READ));
    EXPECT_EQ(kKeySetValue, std::uint32_t(KEY_SET_VALUE));
}

// The predefined keys are negative numbers widened to a pointer: in a 64-bit program the upper
// half is all ones, and a zero-extended number names no key at all.
TEST(Win32Registry, PredefinedKeysAreWindowsOwnAtEveryWidth)
{
    EXPECT_EQ(kHkeyLocalMachine, reinterpret_cast<platform::HKEY>(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(kHkeyCurrentUser, reinterpret_cast<platform::HKEY>(HKEY_CURRENT_USER));
    Win32Registry registry;
    platform::HKEY key = 0;
    ASSERT_EQ(registry.OpenKey(kHkeyCurrentUser, "Software", kKeyRead, &key), ERROR_SUCCESS);
    registry.CloseKey(key);
}

TEST(Win32Registry, ReadsTheRealRegistryInTwoSteps)
{
    Win32Registry registry;
    ::HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr), ERROR_SUCCESS);
    RegSetValueExA(made, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\G"), 5);
    RegCloseKey(made);
    platform::HKEY key = 0;
    ASSERT_EQ(registry.OpenKey(kHkeyCurrentUser, "Software\\Orvane Test", kKeyRead, &key), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(registry.QueryValue(key, "", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    std::uint8_t small[2];
    std::uint32_t smallSize = 2;
    EXPECT_EQ(registry.QueryValue(key, "", &type, small, &smallSize), ERROR_MORE_DATA);
    std::uint8_t buf[5];
    EXPECT_EQ(registry.QueryValue(key, "", &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, kRegSz);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "C:\\G");
    EXPECT_NE(registry.SetValue(key, "x", kRegSz, buf, 5), ERROR_SUCCESS) << "opened for reading only";
    registry.CloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orvane Test");
}

TEST(Win32Shell, ReadsTheCurrentDirectoryWhole)
{
    Win32Shell shell;
    const auto dir = shell.GetCurrentDir();
    ASSERT_TRUE(dir.has_value());
    char buf[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, buf);
    EXPECT_EQ(*dir, buf);
    EXPECT_FALSE(shell.SetCurrentDir("Z:\\no\\such\\folder\\"));
}

}  // namespace
