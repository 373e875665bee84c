// What the Linux program needs of Xlib beyond SDL.
//
// Errors: Xlib's own handler ends the program on any protocol error, such as one about a window
// that another program, or the error box, has just destroyed; a disc menu should not vanish for
// that, so other errors are reported and the menu goes on. A lost connection to the display is
// the opposite: the menu ends at once, says so, and runs no clean-up that would talk to the dead
// server again (which is how the default handler's exit turned into a busy loop).
//
// The pointer: SDL's own global pointer position is a cache that stops following the pointer
// after some focus changes; the menu asks the server instead.
#pragma once

struct SDL_Window;

namespace platform {

void KeepGoingOnXErrors(const char* displayName);

enum class PointerPlace { Inside, Outside, Unknown };
// Whether the pointer lies over the client area of window now; Unknown when the window does not
// live on an X display.
PointerPlace PointerOverClient(SDL_Window* window);

}  // namespace platform
