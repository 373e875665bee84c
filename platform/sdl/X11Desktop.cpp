#include "X11Desktop.h"

#include <algorithm>

#include <dlfcn.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include "X11Window.h"

namespace platform {

namespace {

Rect Intersection(const Rect& a, const Rect& b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Xinerama's heads; none when the server has no Xinerama or it is off. The library is loaded only
// here: a desktop without it still has SDL's list.
std::vector<Rect> XineramaHeads(Display* display)
{
    static void* library = dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return {};
    const auto isActive = reinterpret_cast<decltype(&::XineramaIsActive)>(dlsym(library, "XineramaIsActive"));
    const auto query = reinterpret_cast<decltype(&::XineramaQueryScreens)>(dlsym(library, "XineramaQueryScreens"));
    if (isActive == nullptr || query == nullptr || !isActive(display)) return {};
    int count = 0;
    XineramaScreenInfo* screens = query(display, &count);
    std::vector<Rect> heads;
    for (int i = 0; i < count; ++i) heads.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    if (screens != nullptr) XFree(screens);
    return heads;
}

// The desktop's work area (_NET_WORKAREA of the current desktop), when a window manager sets one.
std::optional<Rect> WorkArea(Display* display)
{
    const ::Window root = DefaultRootWindow(display);
    auto cardinals = [&](const char* name) {
        std::vector<long> values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, XInternAtom(display, name, False), 0, 1024, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            format == 32)
            values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
        if (data) XFree(data);
        return values;
    };
    const std::vector<long> areas = cardinals("_NET_WORKAREA");
    const std::vector<long> current = cardinals("_NET_CURRENT_DESKTOP");
    std::size_t desktop = current.empty() ? 0 : std::size_t(current[0]);
    if (4 * desktop + 4 > areas.size()) desktop = 0;
    if (areas.size() < 4) return std::nullopt;
    const long* a = areas.data() + 4 * desktop;
    return Rect{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
}

std::vector<Monitor> SdlMonitors()
{
    std::vector<Monitor> monitors;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r, usable;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = r;
        monitors.push_back({{r.x, r.y, r.w, r.h}, {usable.x, usable.y, usable.w, usable.h}});
    }
    return monitors;
}

}  // namespace

std::vector<Monitor> DesktopMonitors(SDL_Window* window)
{
    std::vector<Monitor> monitors = SdlMonitors();
    const XWindowOf w = X11Window(window);
    if (!w) return monitors;
    const std::vector<Rect> heads = XineramaHeads(w.display);
    if (heads.size() <= monitors.size()) return monitors;  // RandR knows them all
    const std::optional<Rect> area = WorkArea(w.display);
    monitors.clear();
    for (const Rect& head : heads) monitors.push_back({head, area ? Intersection(head, *area) : head});
    return monitors;
}

bool WindowStillExists(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    XWindowAttributes attributes;
    return !w || XGetWindowAttributes(w.display, w.window, &attributes) != 0;
}

void LetSdlForgetDestroyedWindow(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    if (!w) return;
    // The report it waits for, first in line; left there, SDL drops it as one of no window of its.
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = w.display;
    unmapped.xunmap.event = w.window;
    unmapped.xunmap.window = w.window;
    XPutBackEvent(w.display, &unmapped);
}

Rect ClientArea(SDL_Window* window)
{
    Rect r;
    SDL_GetWindowSize(window, &r.w, &r.h);
    const XWindowOf w = X11Window(window);
    ::Window child = 0;
    if (!w || !XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, &r.x, &r.y, &child))
        SDL_GetWindowPosition(window, &r.x, &r.y);
    return r;
}

void MoveFrameTo(SDL_Window* window, Point outer)
{
    Borders known;
    SDL_GetWindowBordersSize(window, &known.top, &known.left, &known.bottom, &known.right);
    const Point at = PositionToAsk(outer, known);
    SDL_SetWindowPosition(window, at.x, at.y);
}

}  // namespace platform
