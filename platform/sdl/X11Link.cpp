#include "X11Link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include "Fatal.h"
#include "X11Window.h"

namespace platform {

namespace {

std::string g_display;

int KeepGoing(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow)
        std::fprintf(stderr, "orvane-menu: the X server refused request %d (error %d)\n", error->request_code, error->error_code);
    return 0;
}

int ConnectionLost(Display*)
{
    EndOnFatalError("lost the connection to the display " + g_display + "; the menu ends");
}

Atom AtomOf(Display* display, const char* name) { return XInternAtom(display, name, False); }

void SetAtoms(const XWindowOf& w, const char* property, std::initializer_list<const char*> values)
{
    std::vector<Atom> atoms;
    for (const char* v : values) atoms.push_back(AtomOf(w.display, v));
    XChangeProperty(w.display, w.window, AtomOf(w.display, property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

bool WindowManagerRuns(Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), AtomOf(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
}

std::optional<FrameExtents> ReadFrameExtents(const XWindowOf& w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<FrameExtents> frame;
    if (XGetWindowProperty(w.display, w.window, AtomOf(w.display, "_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        count == 4 && format == 32) {
        const long* v = reinterpret_cast<const long*>(data);
        frame = FrameExtents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data) XFree(data);
    return frame;
}

}  // namespace

void KeepGoingOnXErrors(const char* displayName)
{
    g_display = displayName ? displayName : "";
    XSetErrorHandler(KeepGoing);
    XSetIOErrorHandler(ConnectionLost);
}

PointerPlace PointerOverClient(SDL_Window* window, Point* at)
{
    const XWindowOf w = X11Window(window);
    if (!w) return PointerPlace::Unknown;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(w.display, w.window, &root, &child, &rootX, &rootY, &x, &y, &mask))
        return PointerPlace::Outside;  // on another screen
    if (at != nullptr) *at = Point{x, y};
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height ? PointerPlace::Inside : PointerPlace::Outside;
}

std::optional<double> XftDpi(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    const char* resources = w ? XResourceManagerString(w.display) : nullptr;
    if (resources == nullptr) return std::nullopt;
    const std::string all(resources);
    const std::string name = "Xft.dpi:";
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        if (all.compare(at, name.size(), name) == 0) {
            const std::string value = all.substr(at + name.size(), end - at - name.size());
            char* stop = nullptr;
            const double dpi = std::strtod(value.c_str(), &stop);
            if (stop != value.c_str() && dpi > 0) return dpi;
        }
        at = end + 1;
    }
    return std::nullopt;
}

int WindowDepth(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    XWindowAttributes attributes;
    if (!w || !XGetWindowAttributes(w.display, w.window, &attributes)) return 0;
    return attributes.depth;
}

XEventMeaning MeaningFor(const SDL_SysWMmsg& message, SDL_Window* window)
{
    if (message.subsystem != SDL_SYSWM_X11) return {};
    const XEvent& e = message.msg.x11.event;
    const XWindowOf w = X11Window(window);
    if (!w) return {};
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease:
        // Buttons 4 to 7 are the wheel, of which SDL makes no button event.
        if (e.xbutton.window != w.window || (e.xbutton.button >= 4 && e.xbutton.button <= 7)) return {};
        return {XEventMeaning::What::Button, e.xbutton.x, e.xbutton.y};
    case DestroyNotify:
        if (e.xdestroywindow.window != w.window) return {};
        return {XEventMeaning::What::WindowGone};
    default:
        return {};
    }
}

bool WaitForX(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    if (!w) return false;
    if (XEventsQueued(w.display, QueuedAlready) > 0) return true;  // read in while waiting for a reply
    pollfd connection{ConnectionNumber(w.display), POLLIN, 0};
    poll(&connection, 1, -1);  // a signal ends it too (EINTR), and SDL's next pump turns it into an event
    return true;
}

void MarkAsModalDialog(SDL_Window* box, SDL_Window* owner)
{
    const XWindowOf b = X11Window(box), o = X11Window(owner);
    if (!b) return;
    SetAtoms(b, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    SetAtoms(b, "_NET_WM_STATE", {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR"});
    if (o) XSetTransientForHint(b.display, b.window, o.window);
    // The window manager derives its allowed actions from these: move and close, nothing else.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } motif{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};  // functions, decorations; move, close; border, title, menu
    const Atom hints = AtomOf(b.display, "_MOTIF_WM_HINTS");
    XChangeProperty(b.display, b.window, hints, hints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&motif), 5);
    XFlush(b.display);
}

bool WindowManagerRuns(SDL_Window* window)
{
    const XWindowOf w = X11Window(window);
    return w && WindowManagerRuns(w.display);
}

std::optional<FrameExtents> WaitForFrameExtents(SDL_Window* window, int timeoutMs)
{
    const XWindowOf w = X11Window(window);
    if (!w || !WindowManagerRuns(w.display)) return std::nullopt;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = w.window;
    request.xclient.message_type = AtomOf(w.display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(w.display, DefaultRootWindow(w.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(w.display);
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        if (auto frame = ReadFrameExtents(w)) return frame;
        if (SDL_GetTicks() - start >= Uint32(timeoutMs)) return std::nullopt;
        SDL_Delay(5);
    }
}

}  // namespace platform
