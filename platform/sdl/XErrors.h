// Xlib's own error handler ends the program on any protocol error, such as one about a window
// that another program, or the error box, has just destroyed. A disc menu should not vanish for
// that: this handler reports other errors and goes on.
#pragma once

namespace platform {

void KeepGoingOnXErrors();

}  // namespace platform
