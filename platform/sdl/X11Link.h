// What the Linux program needs of Xlib beyond SDL.
//
// Errors: Xlib's own handler ends the program on any protocol error, such as one about a window
// that another program, or the error box, has just destroyed; a disc menu should not vanish for
// that, so other errors are reported and the menu goes on. A lost connection to the display is
// the opposite: the menu ends at once and says so.
//
// The pointer: SDL's own global pointer position is a cache that stops following the pointer
// after some focus changes; the menu asks the server instead.
#pragma once

#include <optional>

#include "platform/Desktop.h"
#include "platform/Placement.h"

struct SDL_Window;
struct SDL_SysWMmsg;

namespace platform {

void KeepGoingOnXErrors(const char* displayName);

enum class PointerPlace { Inside, Outside, Unknown };
// Whether the pointer lies over the client area of window now; Unknown when the window does not
// live on an X display. at, when given, takes the pointer's place in the client area's pixels.
PointerPlace PointerOverClient(SDL_Window* window, Point* at = nullptr);

// The X resource Xft.dpi (the desktop's font resolution), when the display has one.
std::optional<double> XftDpi(SDL_Window* window);

// The colour depth of window's X visual; 0 when it does not live on an X display.
int WindowDepth(SDL_Window* window);

// What an X event, as SDL hands it on, means to the main window.
struct XEventMeaning {
    enum class What { Nothing, Button, WindowGone } what = What::Nothing;
    int x = 0, y = 0;  // a button's own position in the client area
};
XEventMeaning MeaningFor(const SDL_SysWMmsg& message, SDL_Window* window);

// Waits until the X connection of window has something to read, or a signal comes; returns at
// once when Xlib holds events already. False when window does not live on an X display.
bool WaitForX(SDL_Window* window);

// Marks box, still hidden, as a modal dialog of owner, as a Windows message box is: the window
// manager gives it no task bar entry and no minimise, and keeps it above its owner.
void MarkAsModalDialog(SDL_Window* box, SDL_Window* owner);

// The frame the window manager puts around window, still hidden, once it has said so; it is asked
// and waited for up to timeoutMs. Nothing without a window manager, or one that does not say.
using FrameExtents = Borders;
std::optional<FrameExtents> WaitForFrameExtents(SDL_Window* window, int timeoutMs);

// Whether a window manager runs on the X display of window, to frame it; false off X.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace platform
