// The narrow layer between the menu and the system it runs on. Each backend (win32, sdl+posix,
// headless) provides one implementation of every service; the rest of the program reaches them
// only through ThePlatform(), so nothing above this header knows which backend is linked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Placement.h"

namespace platform {

// Registry: the same numbers as the Windows API, so the Win32 backend passes them straight on.
using HKEY = std::uintptr_t;
// Windows defines the predefined keys as negative 32-bit numbers widened to a pointer: a 64-bit
// HKEY_LOCAL_MACHINE is 0xFFFFFFFF80000002, not 0x80000002.
constexpr HKEY PredefinedKey(std::int32_t value) { return static_cast<HKEY>(static_cast<std::intptr_t>(value)); }
constexpr HKEY kHkeyCurrentUser = PredefinedKey(INT32_MIN + 1);   // 0x80000001
constexpr HKEY kHkeyLocalMachine = PredefinedKey(INT32_MIN + 2);  // 0x80000002

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;

constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorBadFormat = 11;
constexpr long kErrorMoreData = 234;
constexpr long kErrorRegistryCorrupt = 1015;

// Show commands.
constexpr int kSwShowNormal = 1;
constexpr int kSwShow = 5;

class RegistryService {
public:
    virtual ~RegistryService() = default;
    // Opens an existing key; never creates one. Returns a Windows error code.
    virtual long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) = 0;
    // With data == nullptr: type and size only. Otherwise *size is the buffer's size on entry and
    // the data's size on return; a buffer too small gives kErrorMoreData.
    virtual long QueryValue(HKEY key, const std::string& name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* size) = 0;
    virtual long SetValue(HKEY key, const std::string& name, std::uint32_t type,
                          const std::uint8_t* data, std::uint32_t size) = 0;
    virtual long CloseKey(HKEY key) = 0;
};

// Programs, documents and the current directory. Names use backslashes as the menu forms them;
// a backend converts them to its own paths.
class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a document or starts a program; above 32 means started. Never waits.
    virtual std::intptr_t ShellExecute(const std::string& verb, const std::string& file,
                                       const std::string& parameters, const std::string& directory,
                                       int showCommand) = 0;
    // Starts a program from a command line; above 31 means started. Never waits.
    virtual unsigned WinExec(const std::string& commandLine, int showCommand) = 0;
    // The whole current directory, or nothing when it cannot be read.
    virtual std::optional<std::string> GetCurrentDir() = 0;
    virtual bool SetCurrentDir(const std::string& directory) = 0;
};

// The bytes of a resource where the module keeps them: read in place, never copied.
struct ResourceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Named resources of the program's own module.
class ResourceService {
public:
    virtual ~ResourceService() = default;
    // type is "BITMAP", "ICON" or "RCDATA"; nothing when the module has no such resource. The
    // bytes stay valid as long as the program runs.
    virtual std::optional<ResourceBytes> Find(const std::string& type, const std::string& name) = 0;
};

enum class MouseButton { Left, Right, Middle };

struct WindowEvent {
    enum class Kind {
        FocusIn,     // the keyboard focus entered the main window
        MouseMove,   // client coordinates
        MouseDown,
        MouseUp,
        CancelMode,  // the window system cancelled a mode (lost capture, focus taken away)
        Close,       // close box, Alt+F4, session end
        Expose,      // the window's contents must be shown again
    };
    Kind kind = Kind::Expose;
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::Left;
    bool doubleClick = false;
};

// A rectangle of the client area; right and bottom are the first column and row outside it.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct MainWindowLook {
    std::string caption;
    int clientWidth = 0;
    int clientHeight = 0;
    bool minimiseBox = true;
    std::vector<std::uint8_t> icon;  // an .ico file, possibly empty
};

// Brings a kept copy of the client area up to date with a present's changed parts; a copy of
// another size is taken whole. For backends that keep what they were given.
inline void KeepChanged(std::vector<std::uint32_t>& kept, int& keptWidth, int& keptHeight, const std::uint32_t* pixels,
                        int width, int height, const std::vector<PixelRect>& changed)
{
    if (keptWidth != width || keptHeight != height || kept.size() != std::size_t(width) * std::size_t(height)) {
        kept.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
        keptWidth = width;
        keptHeight = height;
        return;
    }
    for (const PixelRect& r : changed) {
        const int left = std::max(r.left, 0), right = std::min(r.right, width);
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height) && left < right; ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(left);
            std::copy(pixels + at, pixels + at + (right - left), kept.begin() + std::ptrdiff_t(at));
        }
    }
}

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Creates the main window, hidden.
    virtual void CreateMainWindow(const MainWindowLook& look) = 0;
    // The first showing: centred on the virtual desktop, active. A backend whose start-up show
    // command asks for a minimised start may show nothing yet.
    virtual void ShowMainWindow() = 0;
    // Blocks until the next event; false when no event will ever come (headless script ended).
    virtual bool NextEvent(WindowEvent& event) = 0;
    // Puts the parts of the composed client area that changed on the screen; the rest of pixels
    // is what the last present gave (the first present changes the whole area).
    virtual void Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed) = 0;
    virtual void SetCapture(bool captured) = 0;
    // Where the pointer is now, asked of the window system, in client coordinates; nothing when
    // it lies outside the client area or the window system cannot tell.
    virtual std::optional<Point> PointerPosition() = 0;
    // Modal: returns when the user has closed the box.
    virtual void ErrorBox(const std::string& caption, const std::string& text) = 0;
    virtual void DestroyMainWindow() = 0;
};

struct Platform {
    RegistryService& registry;
    ShellService& shell;
    ResourceService& resources;
    WindowSystem& windows;
};

// Provided by the linked backend.
Platform& ThePlatform();

}  // namespace platform
