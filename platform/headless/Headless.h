// The headless backend: an offscreen frame, a scripted event queue, an in-memory registry with
// fault injection, recorded launches with results chosen by the test, recorded error boxes.
// Implements every service; shows nothing and starts nothing.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/EmbeddedResources.h"
#include "platform/MemoryRegistry.h"
#include "platform/Platform.h"

namespace headless {

using platform::WindowEvent;

// Registry writes and shell calls in the one order they happened.
using Journal = std::vector<std::string>;

class Registry : public platform::MemoryRegistry {
public:
    Journal* journal = nullptr;
    struct Open {
        platform::HKEY root;
        std::string path;
        std::uint32_t access;
        long result;
    };
    std::vector<Open> opens;
    std::vector<std::string> writes;  // value names, in order
    bool failDataQuery = false;       // the second query of a lookup fails
    bool refuseAllAccess = false;     // opens that ask for more than reading and setting fail
    bool damaged = false;             // every open fails, as over a damaged file of the Linux store

    long OpenKey(platform::HKEY root, const std::string& subKey, std::uint32_t access, platform::HKEY* key) override;
    long QueryValue(platform::HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                    std::uint32_t* size) override;
    long SetValue(platform::HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
};

struct Call {
    std::string kind;  // "ShellExecute", "WinExec", "SetCurrentDir", "GetCurrentDir"
    std::string verb, file, parameters, directory;
    int show = 0;
    std::string cwd;  // the current directory when the call was made
    // "ShellExecute open|file|parameters|directory|1 @cwd", "SetCurrentDir dir @cwd", ...
    std::string Describe() const;
};

class Shell : public platform::ShellService {
public:
    Journal* journal = nullptr;
    std::vector<Call> calls;
    std::string cwd = "D:\\";
    std::set<std::string> directories;       // those that exist, compared without case or trailing '\'
    bool cwdUnreadable = false;
    std::deque<std::intptr_t> shellResults;  // next results; defaultShellResult when empty
    std::deque<unsigned> execResults;        // next results; defaultExecResult when empty
    std::intptr_t defaultShellResult = 42;
    unsigned defaultExecResult = 33;

    std::intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand) override;
    unsigned WinExec(const std::string& commandLine, int showCommand) override;
    std::optional<std::string> GetCurrentDir() override;
    bool SetCurrentDir(const std::string& directory) override;

private:
    void Note(const Call& call);
};

class Resources : public platform::EmbeddedResourceService {
public:
    // Replaces a resource ("BITMAP/BITMAP_3"); an empty optional removes it.
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> overrides;
    std::optional<std::vector<std::uint8_t>> Find(const std::string& type, const std::string& name) override;
};

class Windows : public platform::WindowSystem {
public:
    std::deque<WindowEvent> script;
    platform::MainWindowLook look;
    bool created = false, shown = false, destroyed = false, captured = false;
    bool focusOnShow = true;  // the first showing gives the window the focus, as SW_SHOWNORMAL does
    std::vector<std::uint32_t> screen;  // the last presented frame
    int screenWidth = 0, screenHeight = 0, presents = 0;
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> errorBoxes;
    // Called while an error box is up, as if the user looked at it before pressing OK.
    std::function<void(const Box&)> onErrorBox;

    void CreateMainWindow(const platform::MainWindowLook& s) override;
    void ShowMainWindow() override;
    bool NextEvent(WindowEvent& event) override;
    void Present(const std::uint32_t* pixels, int width, int height) override;
    void SetCapture(bool on) override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void DestroyMainWindow() override;
};

struct State {
    Journal journal;
    Registry registry;
    Shell shell;
    Resources resources;
    Windows windows;
};

State& Get();
// A fresh backend: empty registry, no calls, no script.
void Reset();

}  // namespace headless
