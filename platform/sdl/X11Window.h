// The X display and window behind an SDL window: shared by the files that talk to Xlib directly,
// kept out of X11Link.h so that the rest of the backend needs no Xlib header.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

struct XWindowOf {
    Display* display = nullptr;
    ::Window window = 0;
    explicit operator bool() const { return display != nullptr; }
};

// Nothing when window is null or does not live on an X display (Wayland).
inline XWindowOf X11Window(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

}  // namespace platform
