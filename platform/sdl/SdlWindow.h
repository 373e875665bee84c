// The SDL2 backend: the main window (fixed size, minimise and close, no maximise), the first
// showing centred on all displays, presenting the composed frame on the software path, pointer
// capture for a left press only, and a modal error box of our own.
//
// It only translates: SDL events become window events for the class library, which routes them.
// Not implemented: keyboard handling (the menu has none), high-DPI scaling (the menu is never
// scaled), a minimised start (there is no show command to honour on Linux).
#pragma once

#include <vector>

#include "platform/Platform.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

class SdlWindowSystem : public WindowSystem {
public:
    SdlWindowSystem();
    ~SdlWindowSystem() override;

    void CreateMainWindow(const MainWindowLook& look) override;
    void ShowMainWindow() override;
    bool NextEvent(WindowEvent& event) override;
    void Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed) override;
    void SetCapture(bool captured) override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void DestroyMainWindow() override;

private:
    bool Translate(const SDL_Event& e, WindowEvent& out);
    // Shows the window's surface again, as it is, where another window uncovered it.
    void ShowAgain();

    SDL_Window* window_ = nullptr;
    bool captured_ = false;
    bool pointerInDoubt_ = true;
};

}  // namespace platform
