// Preloaded into an SDL program by the process benchmark: the program ends as soon as its first
// frame is on the X server, so that its whole run is its start-up. The shipped menu knows
// nothing of this; it is measured as it is.
#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>

namespace {

template <class F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window)
{
    const int result = Real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface")(window);  // puts the image and syncs
    _exit(result == 0 ? 0 : 3);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    const int result = Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects")(window, rects, count);
    _exit(result == 0 ? 0 : 3);
}
