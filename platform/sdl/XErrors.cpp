#include "XErrors.h"

#include <cstdio>

#include <X11/Xlib.h>

namespace platform {

namespace {

int KeepGoing(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow)
        std::fprintf(stderr, "orvane-menu: the X server refused request %d (error %d)\n", error->request_code, error->error_code);
    return 0;
}

}  // namespace

void KeepGoingOnXErrors()
{
    XSetErrorHandler(KeepGoing);
}

}  // namespace platform
