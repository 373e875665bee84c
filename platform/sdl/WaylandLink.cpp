#include "WaylandLink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <link.h>

namespace platform {

namespace {

// libwayland-client, as SDL has loaded it: only SDL's own connection is asked, never a new one.
using GetError = int (*)(struct wl_display*);

GetError DisplayGetError()
{
    static const GetError found = []() -> GetError {
        void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<GetError>(dlsym(library, "wl_display_get_error")) : nullptr;
    }();
    return found;
}

int Rounded(double v) { return std::max(1, int(std::floor(v + 0.5))); }

// libdecor's plugins live in a folder of their own, and libdecor loads one when SDL starts it.
int FindDecorationPlugin(struct dl_phdr_info* info, size_t, void* found)
{
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/libdecor/plugins") != nullptr) {
        *static_cast<const char**>(found) = info->dlpi_name;
        return 1;
    }
    return 0;
}

}  // namespace

bool WaylandConnectionLost(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    const GetError getError = DisplayGetError();
    return getError != nullptr && info.info.wl.display != nullptr && getError(info.info.wl.display) != 0;
}

int WaylandWindowScale(SDL_Window* window)
{
    int points = 0, height = 0, pixels = 0;
    SDL_GetWindowSize(window, &points, &height);
    SDL_GetWindowSizeInPixels(window, &pixels, &height);
    return points > 0 ? Rounded(double(pixels) / points) : 1;
}

int WaylandDisplayScale(int displayIndex)
{
    SDL_DisplayMode desktop{}, largest{};
    if (displayIndex < 0 || SDL_GetDesktopDisplayMode(displayIndex, &desktop) != 0 || SDL_GetDisplayMode(displayIndex, 0, &largest) != 0 ||
        desktop.w <= 0)
        return 1;
    return Rounded(double(largest.w) / desktop.w);
}

int WaylandLargestDisplayScale()
{
    int largest = 1;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) largest = std::max(largest, WaylandDisplayScale(i));
    return largest;
}

int WaylandTitleBarHeight()
{
    const char* plugin = nullptr;
    dl_iterate_phdr(FindDecorationPlugin, &plugin);
    // The plugin Debian ships draws a bar of 24 points above the window and nothing beside it;
    // another is taken to draw one of the same height.
    return plugin != nullptr ? 24 : 0;
}

}  // namespace platform
