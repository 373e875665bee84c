#include "X11Link.h"

#include <cstdio>
#include <string>

#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

std::string g_display;

int KeepGoing(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow)
        std::fprintf(stderr, "orvane-menu: the X server refused request %d (error %d)\n", error->request_code, error->error_code);
    return 0;
}

int ConnectionLost(Display*)
{
    std::fprintf(stderr, "orvane-menu: lost the connection to the display %s; the menu ends\n", g_display.c_str());
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

void KeepGoingOnXErrors(const char* displayName)
{
    g_display = displayName ? displayName : "";
    XSetErrorHandler(KeepGoing);
    XSetIOErrorHandler(ConnectionLost);
}

PointerPlace PointerOverClient(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return PointerPlace::Unknown;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &mask))
        return PointerPlace::Outside;  // on another screen
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return x >= 0 && y >= 0 && x < w && y < h ? PointerPlace::Inside : PointerPlace::Outside;
}

}  // namespace platform
