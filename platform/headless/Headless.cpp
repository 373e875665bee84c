#include "Headless.h"

#include <memory>

namespace headless {

namespace {

std::unique_ptr<State> g_state;
std::unique_ptr<platform::Platform> g_platform;

std::string DirKey(std::string d)
{
    while (d.size() > 1 && d.back() == '\\') d.pop_back();
    return platform::LowerAscii(d);
}

}  // namespace

State& Get()
{
    if (!g_state) Reset();
    return *g_state;
}

void Reset()
{
    g_state = std::make_unique<State>();
    g_state->registry.journal = &g_state->journal;
    g_state->shell.journal = &g_state->journal;
    g_platform.reset(new platform::Platform{g_state->registry, g_state->shell, g_state->resources, g_state->windows});
}

std::vector<Entry> Journal::Of(std::initializer_list<const char*> kinds) const
{
    std::vector<Entry> out;
    for (const auto& e : *this)
        for (const char* k : kinds)
            if (e.kind == k) out.push_back(e);
    return out;
}

std::vector<std::string> Journal::Described(std::initializer_list<const char*> kinds) const
{
    std::vector<std::string> out;
    for (const auto& e : Of(kinds)) out.push_back(e.Describe());
    return out;
}

std::string Entry::Describe() const
{
    std::string s = kind;
    if (kind == "ShellExecute") return s + " " + verb + "|" + file + "|" + parameters + "|" + directory + "|" + std::to_string(show) + " @" + cwd;
    if (kind == "WinExec") return s + " " + file + "|" + std::to_string(show) + " @" + cwd;
    if (kind == "SetCurrentDir") return s + " " + file + " @" + cwd;
    if (kind == "GetCurrentDir") return s + " @" + cwd;
    if (kind == "OpenKey") return s + " " + file;
    return s + " " + file;  // SetValue
}

void UseRegistry(platform::RegistryService* registry)
{
    State& s = Get();
    g_platform.reset(new platform::Platform{registry ? *registry : s.registry, s.shell, s.resources, s.windows});
}

long Registry::OpenKey(platform::HKEY root, const std::string& subKey, std::uint32_t access, platform::HKEY* key)
{
    long result = damaged ? platform::kErrorRegistryCorrupt : platform::kErrorAccessDenied;
    if (!damaged && (!refuseAllAccess || (access & ~(platform::kKeyRead | platform::kKeySetValue)) == 0))
        result = MemoryRegistry::OpenKey(root, subKey, access, key);
    if (journal) {
        Entry e;
        e.kind = "OpenKey";
        e.root = root;
        e.file = subKey;
        e.access = access;
        e.result = result;
        journal->push_back(e);
    }
    return result;
}

long Registry::QueryValue(platform::HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* size)
{
    if (data != nullptr && failDataQuery) return platform::kErrorMoreData;
    return MemoryRegistry::QueryValue(key, name, type, data, size);
}

long Registry::SetValue(platform::HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                        std::uint32_t size)
{
    if (journal) {
        Entry e;
        e.kind = "SetValue";
        e.file = name;
        journal->push_back(e);
    }
    return MemoryRegistry::SetValue(key, name, type, data, size);
}

void Shell::Note(Entry entry)
{
    entry.cwd = cwd;
    if (journal) journal->push_back(std::move(entry));
}

std::intptr_t Shell::ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                  const std::string& directory, int showCommand)
{
    Note({"ShellExecute", 0, 0, 0, verb, file, parameters, directory, showCommand, ""});
    if (shellResults.empty()) return defaultShellResult;
    const auto r = shellResults.front();
    shellResults.pop_front();
    return r;
}

unsigned Shell::WinExec(const std::string& commandLine, int showCommand)
{
    Note({"WinExec", 0, 0, 0, "", commandLine, "", "", showCommand, ""});
    if (execResults.empty()) return defaultExecResult;
    const auto r = execResults.front();
    execResults.pop_front();
    return r;
}

std::optional<std::string> Shell::GetCurrentDir()
{
    Note({"GetCurrentDir", 0, 0, 0, "", "", "", "", 0, ""});
    if (cwdUnreadable) return std::nullopt;
    return cwd;
}

bool Shell::SetCurrentDir(const std::string& directory)
{
    Note({"SetCurrentDir", 0, 0, 0, "", directory, "", "", 0, ""});
    if (directory.empty()) return false;
    for (const auto& d : directories) {
        if (DirKey(d) == DirKey(directory)) {
            cwd = directory;
            return true;
        }
    }
    return false;
}

std::optional<platform::ResourceBytes> Resources::Find(const std::string& type, const std::string& name)
{
    const auto it = overrides.find(type + "/" + name);
    if (it == overrides.end()) return EmbeddedResourceService::Find(type, name);
    if (!it->second) return std::nullopt;
    return platform::ResourceBytes{it->second->data(), it->second->size()};
}

void Windows::CreateMainWindow(const platform::MainWindowLook& s)
{
    look = s;
    created = true;
}

void Windows::ShowMainWindow()
{
    shown = true;
    // Shown with SW_SHOWNORMAL: the window becomes active and the focus enters it at once.
    if (focusOnShow) script.push_front({WindowEvent::Kind::FocusIn});
}

bool Windows::NextEvent(WindowEvent& event)
{
    if (script.empty()) return false;
    event = script.front();
    script.pop_front();
    return true;
}

void Windows::Present(const std::uint32_t* pixels, int width, int height, const std::vector<platform::PixelRect>& changed)
{
    // Only the changed parts reach the screen, so a part left out shows as a wrong frame.
    platform::KeepChanged(screen, screenWidth, screenHeight, pixels, width, height, changed);
    lastChanged = changed;
    ++presents;
}

void Windows::SetCapture(bool on)
{
    captured = on;
}

void Windows::ErrorBox(const std::string& caption, const std::string& text)
{
    errorBoxes.push_back({caption, text});
    if (onErrorBox) onErrorBox(errorBoxes.back());
}

void Windows::DestroyMainWindow()
{
    destroyed = true;
}

}  // namespace headless

platform::Platform& platform::ThePlatform()
{
    headless::Get();
    return *headless::g_platform;
}
