// SDL's events turned into the class library's window events, one step per kind of event. Kept
// apart from the window so that tests can feed it pushed events and stand in for the questions it
// asks of SDL and of the X server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <SDL.h>

#include "X11Link.h"
#include "platform/Placement.h"
#include "platform/Platform.h"

namespace platform {

class SdlEventTranslator {
public:
    struct Questions {
        // Whether SDL records the pointer as over the main window.
        std::function<bool()> mouseFocusIsOurs;
        // Where the pointer is now, asked of the window system.
        std::function<PointerPlace()> pointerPlace;
    };

    // scale: the window's pixels to one of the menu's (Scale.h).
    SdlEventTranslator(std::uint32_t windowId, Questions questions, int scale = 1);

    // False for an event the menu takes no notice of.
    bool Translate(const SDL_Event& e, WindowEvent& out);

    void SetCaptured(bool captured);
    void SetScale(int scale) { scale_ = scale; }
    void PutPointerInDoubt() { pointerInDoubt_ = true; }
    // The position an X button event carried itself. SDL reports a button at the last position
    // it took from a motion, and on X motions reach it by another road than buttons, sometimes
    // late: the SDL button event that SDL queues next carries this one instead (Queueing).
    void NoteButtonPosition(int x, int y) { buttonAt_ = Point{x, y}; }
    // An event as SDL queues it, before the menu takes it. The position noted of an X button
    // event is written into the SDL button event made from it, and so goes through the queue
    // with it: a burst queued at once keeps every button at its own position.
    void Queueing(SDL_Event& e);

private:
    bool FromWindowEvent(const SDL_WindowEvent& e, WindowEvent& out);
    bool FromMotion(const SDL_MouseMotionEvent& e, WindowEvent& out);
    bool FromButton(const SDL_MouseButtonEvent& e, WindowEvent& out);
    // Whether an uncaptured motion is one the pointer really made over the client area.
    bool MotionIsReal();

    std::uint32_t windowId_;
    Questions ask_;
    int scale_;
    bool captured_ = false;
    // SDL repeats its last pointer position as a motion when the mouse focus comes back to the
    // window (after a change of focus, a crossing, a showing, a capture or an error box), also
    // when the pointer is elsewhere by now; a movement over the background would then run the
    // refresh, and a failing one bring its error box back, with no movement at all. So after any
    // of these the first uncaptured motion is checked against the window system's own answer;
    // once one is known real, SDL's record of the pointer's window is enough.
    bool pointerInDoubt_ = true;
    std::optional<Point> buttonAt_;
};

}  // namespace platform
