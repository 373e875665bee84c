#include "SdlTranslate.h"

#include <utility>

#include "platform/Scale.h"

namespace platform {

using Kind = WindowEvent::Kind;

SdlEventTranslator::SdlEventTranslator(std::uint32_t windowId, Questions questions, int scale)
    : windowId_(windowId), ask_(std::move(questions)), scale_(scale)
{
}

void SdlEventTranslator::SetCaptured(bool captured)
{
    captured_ = captured;
    pointerInDoubt_ = true;
}

bool SdlEventTranslator::Translate(const SDL_Event& e, WindowEvent& out)
{
    switch (e.type) {
    case SDL_QUIT:
        out.kind = Kind::Close;
        return true;
    case SDL_WINDOWEVENT:
        return FromWindowEvent(e.window, out);
    case SDL_MOUSEMOTION:
        return FromMotion(e.motion, out);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return FromButton(e.button, out);
    default:
        return false;
    }
}

bool SdlEventTranslator::FromWindowEvent(const SDL_WindowEvent& e, WindowEvent& out)
{
    if (e.windowID != windowId_) return false;
    pointerInDoubt_ = true;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.kind = Kind::Close;
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.kind = Kind::FocusIn;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The window system took the focus away during a press: the press is cancelled.
        if (!captured_) return false;
        out.kind = Kind::CancelMode;
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        out.kind = Kind::Expose;
        return true;
    default:
        return false;
    }
}

bool SdlEventTranslator::MotionIsReal()
{
    if (!ask_.mouseFocusIsOurs()) return false;
    if (!pointerInDoubt_) return true;
    if (ask_.pointerPlace() == PointerPlace::Outside) return false;
    pointerInDoubt_ = false;
    return true;
}

bool SdlEventTranslator::FromMotion(const SDL_MouseMotionEvent& e, WindowEvent& out)
{
    if (e.which == SDL_TOUCH_MOUSEID) return false;
    // Only movement over the client area counts, unless a press holds the capture.
    if (!captured_ && !MotionIsReal()) return false;
    out.kind = Kind::MouseMove;
    out.x = ScaleBack(e.x, scale_);
    out.y = ScaleBack(e.y, scale_);
    return true;
}

void SdlEventTranslator::Queueing(SDL_Event& e)
{
    if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP) return;
    const std::optional<Point> own = std::exchange(buttonAt_, std::nullopt);
    // Made from the X event noted just before it, which was the window's own; SDL may name no
    // window (a release outside it, once SDL's record of the pointer has left).
    if (!own) return;
    e.button.x = own->x;
    e.button.y = own->y;
}

bool SdlEventTranslator::FromButton(const SDL_MouseButtonEvent& e, WindowEvent& out)
{
    if (e.which == SDL_TOUCH_MOUSEID) return false;
    switch (e.button) {
    case SDL_BUTTON_LEFT: out.button = MouseButton::Left; break;
    case SDL_BUTTON_RIGHT: out.button = MouseButton::Right; break;
    case SDL_BUTTON_MIDDLE: out.button = MouseButton::Middle; break;
    default: return false;  // only three buttons raise anything
    }
    out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseDown : Kind::MouseUp;
    out.x = ScaleBack(e.x, scale_);
    out.y = ScaleBack(e.y, scale_);
    // Every second click of a quick series is a double click, as on Windows.
    out.doubleClick = out.kind == Kind::MouseDown && e.clicks >= 2 && e.clicks % 2 == 0;
    return true;
}

}  // namespace platform
