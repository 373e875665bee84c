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

// What the menu asked of the registry and the shell, in the one order it happened.
struct Entry {
    std::string kind;  // "OpenKey", "SetValue", "ShellExecute", "WinExec", "SetCurrentDir", "GetCurrentDir"
    platform::HKEY root = 0;     // OpenKey
    std::uint32_t access = 0;    // OpenKey
    long result = 0;             // OpenKey
    std::string verb, file, parameters, directory;  // file: the key's path, the value's name,
    int show = 0;                                   // the program, the folder
    std::string cwd;  // the shell's current directory when the call was made
    // "ShellExecute open|file|parameters|directory|1 @cwd", "SetValue Start Page", ...
    std::string Describe() const;
};

class Journal : public std::vector<Entry> {
public:
    // The entries of the given kinds, in order.
    std::vector<Entry> Of(std::initializer_list<const char*> kinds) const;
    std::vector<std::string> Described(std::initializer_list<const char*> kinds) const;
    // The shell's calls and the registry's writes: what the menu does to the system.
    std::vector<std::string> Actions() const
    {
        return Described({"SetValue", "ShellExecute", "WinExec", "SetCurrentDir", "GetCurrentDir"});
    }
};

class Registry : public platform::MemoryRegistry {
public:
    Journal* journal = nullptr;
    bool failDataQuery = false;       // the second query of a lookup fails
    bool refuseAllAccess = false;     // opens that ask for more than reading and setting fail
    bool damaged = false;             // every open fails, as over a damaged file of the Linux store

    long OpenKey(platform::HKEY root, const std::string& subKey, std::uint32_t access, platform::HKEY* key) override;
    long QueryValue(platform::HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                    std::uint32_t* size) override;
    long SetValue(platform::HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
};

class Shell : public platform::ShellService {
public:
    Journal* journal = nullptr;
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
    void Note(Entry entry);
};

class Resources : public platform::EmbeddedResourceService {
public:
    // Replaces a resource ("BITMAP/BITMAP_3"); an empty optional removes it. Set before the menu
    // reads it: a sheet is read in place for the whole run.
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> overrides;
    std::optional<platform::ResourceBytes> Find(const std::string& type, const std::string& name) override;
};

class Windows : public platform::WindowSystem {
public:
    std::deque<WindowEvent> script;
    platform::MainWindowLook look;
    bool created = false, shown = false, destroyed = false, captured = false;
    bool focusOnShow = true;  // the first showing gives the window the focus, as SW_SHOWNORMAL does
    // Where the pointer is now, as the window system would answer: nothing is outside the window.
    std::optional<platform::Point> pointer;
    std::vector<std::uint32_t> screen;  // what the presents put on the screen, part by part
    std::vector<platform::PixelRect> lastChanged;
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
    void Present(const std::uint32_t* pixels, int width, int height, const std::vector<platform::PixelRect>& changed) override;
    void SetCapture(bool on) override;
    std::optional<platform::Point> PointerPosition() override { return pointer; }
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
// Puts another registry in the headless one's place (the Linux file store, for benchmarks);
// nullptr puts the headless one back. Lasts until the next Reset.
void UseRegistry(platform::RegistryService* registry);

}  // namespace headless
