#include "SdlWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "ErrorBox.h"
#include "SdlHandles.h"
#include "X11Link.h"
#include "platform/Placement.h"
#include "platform/vcl/Graphics.h"

namespace platform {

namespace {

[[noreturn]] void Fatal(const char* what)
{
    std::fprintf(stderr, "orvane-menu: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// The display the program was pointed at, for messages.
std::string DisplayName()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x) return "the display " + std::string(x);
    if (wayland && *wayland) return "the Wayland display " + std::string(wayland);
    return "a display (DISPLAY is not set)";
}

// Sets environment variables for a while and puts them back as they were, so that the programs
// the menu starts later see the environment it was given.
class EnvironmentFor {
public:
    void Set(const char* name, const char* value, bool onlyWhenUnset = false)
    {
        const char* old = std::getenv(name);
        if (onlyWhenUnset && old != nullptr) return;
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value, 1);
    }
    ~EnvironmentFor()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// SDL's drivers that draw into memory only: a menu nobody can see is no menu.
bool ShowsNothing(const char* driver)
{
    return driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

}  // namespace

SdlWindowSystem::SdlWindowSystem()
{
    // The plain software path: a GL-backed window surface costs twice the time and eight times
    // the memory for a 460 x 289 picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Our routing captures the pointer for a left press only; SDL would capture for any button.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // A click right after the focus changes must not be dropped.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x && *x) && !(wayland && *wayland)) {
        std::fprintf(stderr, "orvane-menu: cannot open a window: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)\n");
        std::exit(1);
    }
    // Without a Wayland display only X can show the window; asking Wayland anyway prints its own
    // complaints beside ours. A hint, not the environment: started programs see no change.
    if (!(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    int started;
    {
        // The menu takes no keyboard input, yet SDL opens an input method at start-up, and in
        // the user's locale the X input method reads that locale's whole compose table first; in
        // the C locale it reads none. Without a session bus SDL's input-method support would
        // start one; with no address set, it is told there is none. A third of SDL's start-up,
        // and nothing the menu uses.
        EnvironmentFor startUp;
        startUp.Set("LC_ALL", "C");
        startUp.Set("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
        started = SDL_Init(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        std::fprintf(stderr, "orvane-menu: cannot open a window on %s: %s\n", DisplayName().c_str(), SDL_GetError());
        std::exit(1);
    }
    if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
        std::fprintf(stderr, "orvane-menu: cannot open a window on %s: no display answers there\n", DisplayName().c_str());
        std::_Exit(1);  // nothing was shown; SDL's off-screen driver needs no goodbye
    }
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) KeepGoingOnXErrors(std::getenv("DISPLAY"));
}

SdlWindowSystem::~SdlWindowSystem()
{
    // No SDL_Quit: the process is ending, and closing the display would deliver late errors
    // about the destroyed window after SDL has put Xlib's own handler back, which turns a clean
    // end into exit code 1.
    DestroyMainWindow();
}

void SdlWindowSystem::CreateMainWindow(const MainWindowLook& look)
{
    // Not resizable: SDL gives the window equal minimum and maximum sizes, so window managers
    // offer no maximise.
    window_ = SDL_CreateWindow(look.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, look.clientWidth,
                               look.clientHeight, SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) Fatal("cannot create the window");
    vcl::TBitmap icon;
    if (!look.icon.empty() && icon.LoadFromIcon(look.icon.data(), look.icon.size())) {
        const SdlSurfaceHandle s(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Data()), icon.Width(),
                                                                    icon.Height(), 32, icon.Width() * 4, SDL_PIXELFORMAT_ARGB8888));
        if (s) SDL_SetWindowIcon(window_, s.get());
    }
}

void SdlWindowSystem::ShowMainWindow()
{
    // The bounding box of all displays; its origin is not added.
    int right = 0, bottom = 0, left = 0, top = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    int bt = 0, bl = 0, bb = 0, br = 0;
    auto place = [&] {
        const Point p = CentredOrigin(right - left, bottom - top, w + bl + br, h + bt + bb);
        SDL_SetWindowPosition(window_, p.x + bl, p.y + bt);  // SDL places the client area
    };
    place();
    SDL_ShowWindow(window_);
    // The frame is known only once the window is shown; place again with it, once.
    if (SDL_GetWindowBordersSize(window_, &bt, &bl, &bb, &br) == 0 && (bt | bl | bb | br) != 0) place();
    SDL_RaiseWindow(window_);
}

bool SdlWindowSystem::Translate(const SDL_Event& e, WindowEvent& out)
{
    using Kind = WindowEvent::Kind;
    switch (e.type) {
    case SDL_QUIT:
        out.kind = Kind::Close;
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(window_)) return false;
        // After any change of focus, crossing or showing, SDL may repeat an old pointer position.
        pointerInDoubt_ = true;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.kind = Kind::Close;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.kind = Kind::FocusIn;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The window system took the focus away during a press: the press is cancelled.
            if (!captured_) return false;
            out.kind = Kind::CancelMode;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            out.kind = Kind::Expose;
            return true;
        default:
            return false;
        }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        if (!captured_) {
            // SDL repeats the last position when the mouse focus comes back to the window, also
            // when the pointer is elsewhere by now; only movement over the client area counts.
            // Until a movement is known to be real, the X server is asked where the pointer is;
            // then SDL's own record of the pointer's window is enough, without a round trip.
            if (SDL_GetMouseFocus() != window_) return false;
            if (pointerInDoubt_) {
                const PointerPlace place = PointerOverClient(window_);
                if (place == PointerPlace::Outside) return false;
                pointerInDoubt_ = false;
            }
        }
        out.kind = Kind::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: out.button = MouseButton::Left; break;
        case SDL_BUTTON_RIGHT: out.button = MouseButton::Right; break;
        case SDL_BUTTON_MIDDLE: out.button = MouseButton::Middle; break;
        default: return false;  // only three buttons raise anything
        }
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseDown : Kind::MouseUp;
        out.x = e.button.x;
        out.y = e.button.y;
        // Every second click of a quick series is a double click, as on Windows.
        out.doubleClick = out.kind == Kind::MouseDown && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        return true;
    default:
        return false;
    }
}

bool SdlWindowSystem::NextEvent(WindowEvent& event)
{
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (Translate(e, event)) return true;
    }
    Fatal("the window system stopped delivering events");
}

void SdlWindowSystem::Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed)
{
    // The window's surface keeps what it shows, so only the changed parts are converted into it.
    SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr) return;
    const int w = std::min(width, surface->w), h = std::min(height, surface->h);
    std::vector<SDL_Rect> shown;
    for (const PixelRect& r : changed) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int partWidth = std::min(r.right, w) - left, partHeight = std::min(r.bottom, h) - top;
        if (partWidth <= 0 || partHeight <= 0) continue;
        SDL_ConvertPixels(partWidth, partHeight, SDL_PIXELFORMAT_RGB888, pixels + std::size_t(top) * std::size_t(width) + std::size_t(left),
                          width * 4, surface->format->format,
                          static_cast<Uint8*>(surface->pixels) + std::size_t(top) * std::size_t(surface->pitch) +
                              std::size_t(left) * surface->format->BytesPerPixel,
                          surface->pitch);
        shown.push_back({left, top, partWidth, partHeight});
    }
    if (!shown.empty()) SDL_UpdateWindowSurfaceRects(window_, shown.data(), int(shown.size()));
}

void SdlWindowSystem::ShowAgain()
{
    if (window_ != nullptr && SDL_GetWindowSurface(window_) != nullptr) SDL_UpdateWindowSurface(window_);
}

void SdlWindowSystem::SetCapture(bool captured)
{
    captured_ = captured;
    pointerInDoubt_ = true;
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowSystem::ErrorBox(const std::string& caption, const std::string& text)
{
    RunErrorBox(window_, caption, text, [this] { ShowAgain(); });
    pointerInDoubt_ = true;
}

void SdlWindowSystem::DestroyMainWindow()
{
    if (window_ == nullptr) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_PumpEvents();  // takes in what the server says of the destroyed window while we listen
}

}  // namespace platform
