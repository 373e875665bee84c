// The SDL2 backend: the main window (fixed size, minimise and close, no maximise), the first
// showing with its frame centred on all displays, presenting the composed frame on the software
// path at any colour depth of 15 bits or more, pointer capture for a left press only, and a modal
// error box of our own. It runs on X and on Wayland, and refuses SDL's drivers that show nothing
// on a desktop.
//
// It only translates (SdlTranslate.h): SDL events become window events for the class library,
// which routes them. On a high-DPI screen it scales by a whole factor (Scale.h). Not implemented:
// keyboard handling (the menu has none), a minimised start (there is no show command to honour
// on Linux).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "X11Link.h"
#include "platform/Platform.h"
#include "platform/Scale.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

namespace platform {

class SdlEventTranslator;

class SdlWindowSystem : public WindowSystem {
public:
    SdlWindowSystem();
    ~SdlWindowSystem() override;

    void CreateMainWindow(const MainWindowLook& look) override;
    void ShowMainWindow() override;
    bool NextEvent(WindowEvent& event) override;
    void Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed) override;
    void SetCapture(bool captured) override;
    std::optional<Point> PointerPosition() override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void DestroyMainWindow() override;

private:
    // The one X event SDL queues for the menu: the window's end.
    void TakeXEvent(const SDL_Event& e);
    // SDL's event filter: sees every event as SDL queues it, and keeps the X events out of the queue.
    static int Intake(void* self, SDL_Event* e);
    // The next event SDL queues; false when SDL cannot deliver any.
    bool WaitEvent(SDL_Event& e);
    // Puts a part of the composed frame into the window's surface, enlarged by the scale.
    void ShowPart(SDL_Surface* surface, const SDL_Rect& part, const std::uint32_t* pixels, int width);
    // Fills the window with its face colour, before anything is painted.
    void ShowFace();
    // Shows the window's surface again, as it is, where another window uncovered it.
    void ShowAgain();
    // The factor the desktop and the user ask for, and the desktop's monitors (X round trips,
    // asked once).
    void ChooseTheScale();
    // The factor reduced until the window with frame lies whole on the monitors, and the frame's
    // place (PlanScale); the window takes the factor's size.
    void PlanTheWindow(const Borders& frame);

    SDL_Window* window_ = nullptr;
    bool onX_ = false;
    int scale_ = 1;  // the window's pixels to one of the menu's
    Point client_;  // the menu's own size
    ScaleChoice choice_;
    ScalePlan plan_;
    std::vector<Monitor> monitors_;
    std::optional<FrameExtents> frame_;  // as the window manager told it before the window showed
    std::unique_ptr<SdlEventTranslator> translator_;
};

}  // namespace platform
