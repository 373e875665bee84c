// A modal error box in SDL2 and SDL_ttf: the stop icon, the message, an OK button; closed by OK,
// Enter, Escape or its close box. SDL's own message box draws no icon on X11.
#pragma once

#include <functional>
#include <string>

struct SDL_Window;

namespace platform {

// Returns when the user has closed the box; meanwhile the owner takes no input and is redrawn
// with repaint whenever it is uncovered. scale enlarges the box, its font and its icon.
void RunErrorBox(SDL_Window* owner, const std::string& caption, const std::string& text,
                 const std::function<void()>& repaint, int scale = 1);

}  // namespace platform
