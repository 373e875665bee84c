// What the Linux program needs to know of a Wayland compositor beyond what SDL tells in so many
// words: whether the connection is lost, the scale of the output a window is on, and the title bar
// SDL's decoration library draws above a window.
//
// SDL answers a lost compositor with an ordinary close request, the one a user's close box sends;
// the connection itself keeps the error that ended it, so the two can be told apart.
#pragma once

struct SDL_Window;

namespace platform {

// Whether window lives on a Wayland connection that has failed (the compositor gone). False on X.
bool WaylandConnectionLost(SDL_Window* window);

// The whole scale of the output window is on, as SDL draws its buffer for it (a window made with
// SDL_WINDOW_ALLOW_HIGHDPI): its pixels to one of its points. Where it lies on several outputs,
// the largest of theirs; a fractional scale is rounded, halves up.
int WaylandWindowScale(SDL_Window* window);

// The whole scale of SDL's display index: its largest mode to its desktop's points (SDL lists the
// output's own pixels as a mode of a scaled output). 1 where SDL cannot tell.
int WaylandDisplayScale(int displayIndex);

// The largest whole scale of the outputs SDL lists now; 1 where it lists none.
int WaylandLargestDisplayScale();

// The height, in points, of the title bar that SDL's decoration library (libdecor) draws above
// its windows where the compositor leaves decoration to the client; 0 where it does not (the
// compositor decorates, or none does).
int WaylandTitleBarHeight();

}  // namespace platform
