// Programs, documents and the current directory on Linux. The menu's names use backslashes;
// they become paths with slashes here and nowhere else. A file with the execute bit is started
// directly with an argument vector, any other file is handed to xdg-open; nothing waits for
// what it started, and no shell ever sees a command string.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class PosixShell : public ShellService {
public:
    PosixShell();
    std::intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand) override;
    unsigned WinExec(const std::string& commandLine, int showCommand) override;
    std::optional<std::string> GetCurrentDir() override;
    bool SetCurrentDir(const std::string& directory) override;

    static std::string ToPath(const std::string& name);
    // Splits a command line into words; double quotes group words with spaces.
    static std::vector<std::string> SplitCommandLine(const std::string& line);
};

}  // namespace platform
