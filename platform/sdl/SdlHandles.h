// Owners of SDL and SDL_ttf handles: each is freed on every way out of the scope that made it.
#pragma once

#include <memory>

#include <SDL.h>
#include <SDL_ttf.h>

namespace platform {

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const { Free(handle); }
};

using SdlWindowHandle = std::unique_ptr<SDL_Window, FreeWith<SDL_DestroyWindow>>;
using SdlSurfaceHandle = std::unique_ptr<SDL_Surface, FreeWith<SDL_FreeSurface>>;
using TtfFontHandle = std::unique_ptr<TTF_Font, FreeWith<TTF_CloseFont>>;

}  // namespace platform
