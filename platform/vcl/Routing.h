// Pointer routing: which control receives a window-level pointer event. It lives here, above the
// backends, so that every build routes the same way.
//  - The receiver is the control created last whose whole rectangle holds the point; a point that
//    no control holds goes to the form. Without capture, points outside the client area go nowhere.
//  - A left press (also the second press of a double click) captures the pointer for its receiver
//    until the left release or a cancellation; meanwhile every pointer event of any button goes
//    to the capturing control wherever the pointer is. The release handler runs after the capture
//    has ended.
//  - Right and middle buttons capture nothing. A release needs no earlier press.
//  - The second press of a double click is a press with ssDouble.
//  - No enter or leave events.
//  - Cancel-mode during a left capture ends it and delivers a left release at (-1, -1).
#pragma once

#include <functional>

#include "Controls.h"

namespace vcl {

class TForm;

class PointerRouter {
public:
    PointerRouter(TForm& form, std::function<void(bool)> setCapture)
        : form_(form), setCapture_(std::move(setCapture)) {}

    void Handle(const platform::WindowEvent& event);
    // The control that receives an uncaptured event at a client point; null outside the client.
    TControl* ReceiverAt(int x, int y) const;

private:
    void EndCapture();

    TForm& form_;
    std::function<void(bool)> setCapture_;
    TControl* capture_ = nullptr;
};

}  // namespace vcl
