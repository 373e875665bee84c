#include "Routing.h"

#include "Forms.h"

namespace vcl {

using Kind = platform::WindowEvent::Kind;

TControl* PointerRouter::ReceiverAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= form_.ClientWidth || y >= form_.ClientHeight) return nullptr;
    // Search front to back: the control created last lies on top.
    const auto& controls = form_.Controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if ((*it)->Contains(x, y)) return it->get();
    return &form_;
}

void PointerRouter::EndCapture()
{
    capture_ = nullptr;
    setCapture_(false);
}

void PointerRouter::Handle(const platform::WindowEvent& event)
{
    if (event.kind == Kind::CancelMode) {
        if (TControl* target = capture_) {
            EndCapture();
            if (target->OnMouseUp) target->OnMouseUp(target, TMouseButton::Left, 0, -1, -1);
        }
        return;
    }

    TControl* target = capture_ ? capture_ : ReceiverAt(event.x, event.y);
    if (target == nullptr) return;
    // Positions reach the handlers relative to their control; the form's own origin is 0, 0.
    const bool isForm = target == &form_;
    const int x = isForm ? event.x : event.x - target->Left;
    const int y = isForm ? event.y : event.y - target->Top;
    const TShiftState button = event.button == TMouseButton::Left    ? TShiftState(ssLeft)
                               : event.button == TMouseButton::Right ? TShiftState(ssRight)
                                                                     : TShiftState(ssMiddle);

    switch (event.kind) {
    case Kind::MouseMove:
        if (target->OnMouseMove) target->OnMouseMove(target, 0, x, y);
        break;
    case Kind::MouseDown:
        if (event.button == TMouseButton::Left && capture_ == nullptr) {
            capture_ = target;
            setCapture_(true);
        }
        if (target->OnMouseDown)
            target->OnMouseDown(target, event.button, button | (event.doubleClick ? TShiftState(ssDouble) : 0u), x, y);
        break;
    case Kind::MouseUp:
        if (event.button == TMouseButton::Left && capture_ != nullptr) EndCapture();
        if (target->OnMouseUp) target->OnMouseUp(target, event.button, 0, x, y);
        break;
    default:
        break;
    }
}

}  // namespace vcl
