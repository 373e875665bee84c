#include "Win32Services.h"

#include <windows.h>
#include <shellapi.h>
#undef ShellExecute  // our service's method, not the system's macro

namespace platform {

namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }

}  // namespace

namespace {

long __stdcall Open(void* root, const char* sub, unsigned long options, unsigned long access, void** key)
{
    return RegOpenKeyExA(static_cast<::HKEY>(root), sub, options, access, reinterpret_cast<::HKEY*>(key));
}
long __stdcall Query(void* key, const char* name, unsigned long* reserved, unsigned long* type, unsigned char* data,
                     unsigned long* size)
{
    return RegQueryValueExA(static_cast<::HKEY>(key), name, reserved, type, data, size);
}
long __stdcall Set(void* key, const char* name, unsigned long reserved, unsigned long type, const unsigned char* data,
                   unsigned long size)
{
    return RegSetValueExA(static_cast<::HKEY>(key), name, reserved, type, data, size);
}
long __stdcall Close(void* key) { return RegCloseKey(static_cast<::HKEY>(key)); }

}  // namespace

RegistryCalls SystemRegistryCalls()
{
    return {Open, Query, Set, Close};
}

long Win32Registry::OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key)
{
    void* opened = nullptr;
    const long rc = calls_.open(Native(root), subKey.c_str(), 0, access, &opened);
    if (rc == ERROR_SUCCESS) *key = reinterpret_cast<HKEY>(opened);
    return rc;
}

long Win32Registry::QueryValue(HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size)
{
    unsigned long t = 0, s = size ? *size : 0;
    const long rc = calls_.query(Native(key), name.c_str(), nullptr, &t, data, size ? &s : nullptr);
    if (type) *type = t;
    if (size) *size = s;
    return rc;
}

long Win32Registry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    return calls_.set(Native(key), name.c_str(), 0, type, data, size);
}

long Win32Registry::CloseKey(HKEY key)
{
    return calls_.close(Native(key));
}

std::intptr_t Win32Shell::ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                       const std::string& directory, int showCommand)
{
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, verb.c_str(), file.c_str(), orNull(parameters), orNull(directory), showCommand));
}

unsigned Win32Shell::WinExec(const std::string& commandLine, int showCommand)
{
    return ::WinExec(commandLine.c_str(), static_cast<UINT>(showCommand));
}

std::optional<std::string> Win32Shell::GetCurrentDir()
{
    // Read whole, however long: ask for the size first, and again if it grew meanwhile.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed = GetCurrentDirectoryA(0, nullptr);
        if (needed == 0) return std::nullopt;
        std::string dir(needed, '\0');
        const DWORD got = GetCurrentDirectoryA(needed, dir.data());
        if (got == 0) return std::nullopt;
        if (got < needed) {
            dir.resize(got);
            return dir;
        }
    }
    return std::nullopt;
}

bool Win32Shell::SetCurrentDir(const std::string& directory)
{
    return SetCurrentDirectoryA(directory.c_str()) != 0;
}

std::optional<std::vector<std::uint8_t>> Win32Resources::Find(const std::string& type, const std::string& name)
{
    LPCSTR rt = type == "BITMAP" ? RT_BITMAP : type == "RCDATA" ? RT_RCDATA : nullptr;
    if (rt == nullptr) return std::nullopt;  // the icon reaches the window class directly
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name.c_str(), rt);
    if (info == nullptr) return std::nullopt;
    HGLOBAL handle = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    const auto* data = static_cast<const std::uint8_t*>(handle ? LockResource(handle) : nullptr);
    if (data == nullptr) return std::nullopt;
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace platform
