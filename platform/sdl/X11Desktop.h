// What the Linux program asks of the desktop about its monitors and its windows, beyond what SDL
// tells.
//
// Monitors: SDL counts them through RandR only, and a server that has only Xinerama (Xephyr or
// Xorg with several screens joined) shows it the first head alone; there Xinerama's heads are
// taken instead, so the menu is centred on the whole desktop as under RandR.
#pragma once

#include <optional>
#include <vector>

#include "platform/Desktop.h"

struct SDL_Window;

namespace platform {

// The monitors of the display window lives on, with their work areas; SDL's own list off X.
std::vector<Monitor> DesktopMonitors(SDL_Window* window);

// Whether window still exists on its X display: another program may have destroyed it. True off
// X, where no other program can.
bool WindowStillExists(SDL_Window* window);

// Readies SDL to free window, which another program has destroyed: SDL hides a window before it
// destroys it and, when the server's answer (for a window it knows no more) leaves it taken for
// mapped, waits for the server to report it unmapped, which it never does again.
void LetSdlForgetDestroyedWindow(SDL_Window* window);

// The client area of window on the screen, as the X server has it (SDL's own record may not yet
// follow a window manager's move); SDL's record off X.
Rect ClientArea(SDL_Window* window);

// Asks for window's frame to stand with its top left corner at outer. SDL places the client area
// and subtracts the borders it has learned, so those are added back.
void MoveFrameTo(SDL_Window* window, Point outer);

}  // namespace platform
