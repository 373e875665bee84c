// Owners of SDL handles: each is freed on every way out of the scope that made it. (Fonts are
// owned where SDL_ttf is loaded, in the error box.)
#pragma once

#include <memory>

#include <SDL.h>

namespace platform {

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const { Free(handle); }
};

using SdlWindowHandle = std::unique_ptr<SDL_Window, FreeWith<SDL_DestroyWindow>>;
using SdlSurfaceHandle = std::unique_ptr<SDL_Surface, FreeWith<SDL_FreeSurface>>;

}  // namespace platform
