// The Windows program's services over the real system calls: the registry (advapi32), programs
// and documents (ShellExecuteA, WinExec), the current directory, the module's own resources.
#pragma once

#include "platform/Platform.h"

namespace platform {

// The advapi32 calls the registry service makes; a test may put recorders in their place.
struct RegistryCalls {
    long(__stdcall* open)(void* root, const char* subKey, unsigned long options, unsigned long access, void** key);
    long(__stdcall* query)(void* key, const char* name, unsigned long* reserved, unsigned long* type, unsigned char* data,
                           unsigned long* size);
    long(__stdcall* set)(void* key, const char* name, unsigned long reserved, unsigned long type, const unsigned char* data,
                         unsigned long size);
    long(__stdcall* close)(void* key);
};
RegistryCalls SystemRegistryCalls();

class Win32Registry : public RegistryService {
public:
    explicit Win32Registry(RegistryCalls calls = SystemRegistryCalls()) : calls_(calls) {}
    long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) override;
    long QueryValue(HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override;
    long SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size) override;
    long CloseKey(HKEY key) override;

private:
    RegistryCalls calls_;
};

// The calls the shell service makes to start programs; a test may put recorders in their place.
struct ShellCalls {
    // Starts a command line as WinExec does (CreateProcessA: the program's folder, then the
    // current directory; the show command in the start-up information). 0 when started, else the
    // system's error code.
    unsigned long (*startProcess)(const char* commandLine, int showCommand);
    // ShellExecuteA with no owner window; the result as the system gives it.
    std::intptr_t (*shellExecute)(const char* verb, const char* file, const char* parameters, const char* directory,
                                  int showCommand);
};
ShellCalls SystemShellCalls();

constexpr unsigned long kErrorElevationRequired = 740;

class Win32Shell : public ShellService {
public:
    explicit Win32Shell(ShellCalls calls = SystemShellCalls()) : calls_(calls) {}
    std::intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand) override;
    unsigned WinExec(const std::string& commandLine, int showCommand) override;
    std::optional<std::string> GetCurrentDir() override;
    bool SetCurrentDir(const std::string& directory) override;

private:
    ShellCalls calls_;
};

// Where a start by command line finds its program: the menu program's folder, then the current
// directory, then the system's own search; the bare name when none has it.
std::string FindProgram(const std::string& name);

class Win32Resources : public ResourceService {
public:
    std::optional<ResourceBytes> Find(const std::string& type, const std::string& name) override;
};

}  // namespace platform
