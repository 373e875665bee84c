// The floor the menu's start-up is measured against: a bare SDL2 program that opens a 460 x 289
// window on the software framebuffer, as the menu does, and presents one frame. It then waits
// for the window to be closed, so that it can be measured idle too.
#include <SDL.h>

int main()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Floor SDL2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 460, 289, 0);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x33, 0x55, 0x77));
    SDL_UpdateWindowSurface(window);
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
