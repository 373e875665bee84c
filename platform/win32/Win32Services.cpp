#include "Win32Services.h"

#include <windows.h>
#include <shellapi.h>

#include <utility>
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

namespace {

unsigned long StartProcess(const char* commandLine, int showCommand)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    std::string line(commandLine);  // CreateProcessA may write into its command line
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError();
    // As WinExec does: let the program come up before the menu goes on (or ends).
    WaitForInputIdle(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

std::intptr_t SystemShellExecute(const char* verb, const char* file, const char* parameters, const char* directory,
                                  int showCommand)
{
    return reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, verb, file, parameters, directory, showCommand));
}

bool IsFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

// The first word of a command line, quoted or not, and what follows it.
std::pair<std::string, std::string> SplitCommandLine(const std::string& line)
{
    std::size_t end;
    std::string program;
    if (!line.empty() && line[0] == '"') {
        end = line.find('"', 1);
        program = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        end = end == std::string::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(" \t");
        if (end == std::string::npos) end = line.size();
        program = line.substr(0, end);
    }
    const std::size_t rest = line.find_first_not_of(" \t", end);
    return {program, rest == std::string::npos ? std::string() : line.substr(rest)};
}

}  // namespace

ShellCalls SystemShellCalls()
{
    return {StartProcess, SystemShellExecute};
}

std::string FindProgram(const std::string& name)
{
    std::string module(MAX_PATH, '\0');
    for (;;) {
        const DWORD got = GetModuleFileNameA(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (got == 0) {
            module.clear();
            break;
        }
        if (got < module.size()) {
            module.resize(got);
            break;
        }
        module.resize(module.size() * 2);
    }
    const std::size_t slash = module.find_last_of("\\/");
    if (slash != std::string::npos && IsFile(module.substr(0, slash + 1) + name)) return module.substr(0, slash + 1) + name;
    if (const auto here = Win32Shell().GetCurrentDir(); here && IsFile(WithSeparator(*here) + name))
        return WithSeparator(*here) + name;
    char found[MAX_PATH];
    const DWORD length = SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr);
    if (length > 0 && length < MAX_PATH) return std::string(found, length);
    return name;
}

std::intptr_t Win32Shell::ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                       const std::string& directory, int showCommand)
{
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    return calls_.shellExecute(verb.c_str(), file.c_str(), orNull(parameters), orNull(directory), showCommand);
}

// WinExec's start and result, through CreateProcessA so that the reason of a failure is known.
// Today's Windows refuses to start a program that needs elevation (an installer, above all) this
// way; only the shell asks the user for it, so such a start is handed to the shell.
unsigned Win32Shell::WinExec(const std::string& commandLine, int showCommand)
{
    constexpr unsigned kStarted = 33;  // what WinExec returns for a started program
    const unsigned long error = calls_.startProcess(commandLine.c_str(), showCommand);
    if (error == 0) return kStarted;
    if (error == kErrorElevationRequired) {
        const auto [program, parameters] = SplitCommandLine(commandLine);
        const std::intptr_t shell = ShellExecute("open", FindProgram(program), parameters, "", showCommand);
        if (shell > 32) return kStarted;
        return shell >= 0 && shell < 32 ? static_cast<unsigned>(shell) : unsigned(ERROR_BAD_FORMAT);
    }
    // WinExec's own rule: an error code that would read as "started" becomes "bad format".
    return error < 32 ? static_cast<unsigned>(error) : unsigned(ERROR_BAD_FORMAT);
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

std::optional<ResourceBytes> Win32Resources::Find(const std::string& type, const std::string& name)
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
    return ResourceBytes{data, size};  // a module's resources stay mapped while it runs
}

}  // namespace platform
