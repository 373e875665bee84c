#include "SdlWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// SDL's drivers that draw into memory only: a menu nobody can see is no menu.
bool ShowsNothing(const char* driver)
{
    return driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "evdev") == 0;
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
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
            const PointerPlace place = PointerOverClient(window_);
            if (place == PointerPlace::Outside) return false;
            if (place == PointerPlace::Unknown && SDL_GetMouseFocus() != window_) return false;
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
    const bool whole = lastWidth_ != width || lastHeight_ != height;
    KeepChanged(last_, lastWidth_, lastHeight_, pixels, width, height, changed);
    PresentLast(whole ? nullptr : &changed);
}

void SdlWindowSystem::PresentLast(const std::vector<PixelRect>* changed)
{
    SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr || last_.empty()) return;
    const int width = std::min(lastWidth_, surface->w), height = std::min(lastHeight_, surface->h);
    const std::vector<PixelRect> all{{0, 0, width, height}};
    std::vector<SDL_Rect> shown;
    for (const PixelRect& r : changed ? *changed : all) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int w = std::min(r.right, width) - left, h = std::min(r.bottom, height) - top;
        if (w <= 0 || h <= 0) continue;
        const int bytes = surface->format->BytesPerPixel;
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, last_.data() + std::size_t(top) * std::size_t(lastWidth_) + std::size_t(left),
                          lastWidth_ * 4, surface->format->format,
                          static_cast<Uint8*>(surface->pixels) + std::size_t(top) * std::size_t(surface->pitch) + std::size_t(left) * std::size_t(bytes),
                          surface->pitch);
        shown.push_back({left, top, w, h});
    }
    if (!shown.empty()) SDL_UpdateWindowSurfaceRects(window_, shown.data(), int(shown.size()));
}

void SdlWindowSystem::SetCapture(bool captured)
{
    captured_ = captured;
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowSystem::ErrorBox(const std::string& caption, const std::string& text)
{
    RunErrorBox(window_, caption, text, [this] { PresentLast(); });
}

void SdlWindowSystem::DestroyMainWindow()
{
    if (window_ == nullptr) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_PumpEvents();  // takes in what the server says of the destroyed window while we listen
}

}  // namespace platform
