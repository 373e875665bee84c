// Programs, documents and the current directory on Linux. The menu's names use backslashes;
// they become paths with slashes here and nowhere else. A program (an ELF file or a script with
// a #! line) is started directly with an argument vector, any other file is handed to xdg-open;
// nothing waits for what it started, and no shell ever sees a command string.
//
// Which backslash is a separator is decided from the strings alone, never from what exists on
// disk: a folder that another user can write (an ancestor of the disc folder, /tmp) must not be
// able to plant a name that turns the menu's separators into part of a folder's name. The
// folders the menu was handed (the current directory it read, the installation folder it was
// told) are remembered with their real paths; the rest of a name after one of them is the menu's
// own, whose backslashes are separators.
#pragma once

#include <string>
#include <utility>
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

    // The path a name of the menu's stands for: after the longest folder the menu was handed
    // that begins it, every backslash is a separator; a name that begins with none of them is a
    // Linux path when it holds a slash (its backslashes belong to its names, but for trailing
    // ones), and otherwise a Windows-style name whose backslashes are all separators. Linear in
    // the name's length.
    std::string ToPath(const std::string& name) const;
    // Splits a command line into words; double quotes group words with spaces.
    static std::vector<std::string> SplitCommandLine(const std::string& line);

private:
    void Remember(const std::string& name, const std::string& path);
    std::vector<std::pair<std::string, std::string>> handed_;  // name as the menu has it, real path; newest last
};

}  // namespace platform
