// The lowest floor: a bare Xlib program that maps a 460 x 289 window, puts one image into it and
// waits for the server to have it, then ends.
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 410, 255, 460, 289, 0, 0, 0);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent e;
    do XNextEvent(display, &e);
    while (e.type != Expose);
    std::vector<unsigned> pixels(460 * 289, 0x335577);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), 460, 289, 32, 0);
    XPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 0, 0, 460, 289);
    XSync(display, False);
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
