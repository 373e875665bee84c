#include "SdlWindow.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include "ErrorBox.h"
#include "Fatal.h"
#include "SdlHandles.h"
#include "SdlTranslate.h"
#include "WaylandLink.h"
#include "X11Desktop.h"
#include "X11Link.h"
#include "platform/Placement.h"
#include "platform/Scale.h"
#include "platform/vcl/Graphics.h"

namespace platform {

namespace {

// The display the program was pointed at, for messages: the Wayland one where SDL takes that.
std::string DisplayName(bool onX = true)
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && !(onX && x && *x)) return "the Wayland display " + std::string(wayland);
    if (x && *x) return "the display " + std::string(x);
    return "a display (DISPLAY is not set)";
}

// Sets environment variables for a while and puts them back as they were, so that the programs
// the menu starts later see the environment it was given.
class EnvironmentFor {
public:
    void Set(const char* name, const char* value, bool onlyWhenUnset = false)
    {
        const char* old = std::getenv(name);
        if (onlyWhenUnset && old != nullptr) return;
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value, 1);
    }
    ~EnvironmentFor()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The only drivers of SDL's that show a window on a desktop; the others draw into memory or
// take a screen of their own (offscreen, dummy, evdev, kmsdrm): a menu nobody can see is no menu.
bool ShowsAWindow(const char* driver)
{
    return driver != nullptr && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "wayland") == 0);
}

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void RefuseWithoutADisplay()
{
    const bool x = Set("DISPLAY"), wayland = Set("WAYLAND_DISPLAY");
    if (!x && !wayland) EndOnFatalError("cannot open a window: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
    // Without a Wayland display only X can show the window; asking Wayland anyway prints its own
    // complaints beside ours. A hint, not the environment: started programs see no change.
    // Where neither answers, SDL would fall back to a driver that draws into memory: only these two.
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (x && wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (x) return;
    // Only Wayland can. Its library finds a display's socket by a relative name in
    // XDG_RUNTIME_DIR, and says it cannot in a line of its own.
    if (std::getenv("WAYLAND_DISPLAY")[0] != '/' && !Set("XDG_RUNTIME_DIR"))
        EndOnFatalError("cannot open a window on " + DisplayName(false) +
                        ": XDG_RUNTIME_DIR is not set, so its compositor cannot be found");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
}

void StartSdl()
{
    int started;
    {
        // The menu takes no keyboard input, yet SDL opens an input method at start-up, and in
        // the user's locale the X input method reads that locale's whole compose table first; in
        // the C locale it reads none. Without a session bus SDL's input-method support would
        // start one; with no address set, it is told there is none. A third of SDL's start-up,
        // and nothing the menu uses.
        EnvironmentFor startUp;
        startUp.Set("LC_ALL", "C");
        startUp.Set("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
        started = SDL_Init(SDL_INIT_VIDEO);
    }
    const char* driver = started == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    const bool onX = driver == nullptr || SDL_strcmp(driver, "wayland") != 0;
    if (started != 0) {
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (asked != nullptr && SDL_strcmp(asked, "wayland") == 0)
            EndOnFatalError("cannot open a window on " + DisplayName(false) + ": no compositor answers there");
        if (asked != nullptr && SDL_strcmp(asked, "x11,wayland") == 0)
            EndOnFatalError("cannot open a window: neither " + DisplayName() + " nor " + DisplayName(false) + " answers");
        EndOnFatalError("cannot open a window on " + DisplayName() + ": " + SDL_GetError());
    }
    if (!ShowsAWindow(driver))
        EndOnFatalError("cannot open a window on " + DisplayName(onX) + ": SDL's video driver \"" + std::string(driver ? driver : "") +
                        "\" shows no window on a desktop");
}

// A hang-up (the terminal closed, the session ended) ends the menu as SIGTERM does: SDL turns
// SIGTERM and SIGINT into a close request, handled between two events, so that a registry write
// in progress completes rather than leaving its temporary file behind.
extern "C" void HangUpAsTermination(int)
{
    kill(getpid(), SIGTERM);  // safe in a handler; SDL's own handler answers it
}

void AnswerHangUpAsTermination()
{
    struct sigaction hangUp {};
    hangUp.sa_handler = HangUpAsTermination;
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
}

// SDL draws into a window at depths 15, 16 and 24 (or 32); at 8 (a palette) and 30 (ten bits a
// channel) it makes no surface, and the window would stay black.
void RefuseDepthsSdlCannotDraw(SDL_Window* window)
{
    if (SDL_GetWindowSurface(window) != nullptr) return;
    const int depth = WindowDepth(window);
    EndOnFatalError("cannot show the menu on " + DisplayName() + ": " +
                    (depth > 0 ? "SDL cannot draw at its colour depth of " + std::to_string(depth) + " bits (15, 16 and 24 work)"
                               : std::string("SDL cannot draw into the window: ") + SDL_GetError()));
}

// Gives window the size w x h and keeps it there: its minimum and maximum are that size too. On
// Wayland that is what makes a window fixed-size for the compositor (a tiling one floats it rather
// than stretching it over a tile); SDL sends them only when asked, and only for a window it has
// shown. SDL holds a window within its limits and refuses a minimum above the maximum, so the
// limit on the side it grows is moved first.
void SizeFixed(SDL_Window* window, int w, int h)
{
    int now = 0, nowHeight = 0;
    SDL_GetWindowSize(window, &now, &nowHeight);
    if (w > now) {
        SDL_SetWindowMaximumSize(window, w, h);
        SDL_SetWindowMinimumSize(window, w, h);
    } else {
        SDL_SetWindowMinimumSize(window, w, h);
        SDL_SetWindowMaximumSize(window, w, h);
    }
    SDL_SetWindowSize(window, w, h);
}

}  // namespace

SdlWindowSystem::SdlWindowSystem()
{
    // Our routing captures the pointer for a left press only; SDL would capture for any button.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // A click right after the focus changes must not be dropped.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    RefuseWithoutADisplay();
    StartSdl();
    AnswerHangUpAsTermination();
    onX_ = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    // On Wayland SDL shows the window's surface through a texture, enlarged by the output's
    // scale: pixel for pixel only when it takes the nearest pixel, whatever the environment asks.
    if (!onX_) SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
    if (onX_) {
        // The plain software path: a GL-backed window surface costs twice the time and eight
        // times the memory for a 460 x 289 picture. Wayland has no other path than that one.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        KeepGoingOnXErrors(std::getenv("DISPLAY"));
        // The X events are taken as SDL queues them and are not queued themselves: queued, each
        // one that arrives while SDL waits makes SDL send its own window a wake-up message, which
        // arrives as one more X event, and the pointer's every movement costs dozens of them.
        SDL_SetEventFilter(&SdlWindowSystem::Intake, this);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

SdlWindowSystem::~SdlWindowSystem()
{
    // No SDL_Quit: the process is ending, and closing the display would deliver late errors
    // about the destroyed window after SDL has put Xlib's own handler back, which turns a clean
    // end into exit code 1.
    DestroyMainWindow();
    SDL_SetEventFilter(nullptr, nullptr);
}

void SdlWindowSystem::CreateMainWindow(const MainWindowLook& look)
{
    // Not resizable: SDL gives the window equal minimum and maximum sizes, so window managers
    // offer no maximise. On Wayland the window asks for the output's own pixels: SDL then gives
    // its buffer the output's scale, and the compositor shows it pixel for pixel instead of
    // enlarging it through its filter.
    window_ = SDL_CreateWindow(look.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, look.clientWidth,
                               look.clientHeight, SDL_WINDOW_HIDDEN | (onX_ ? 0 : SDL_WINDOW_ALLOW_HIGHDPI));
    if (window_ == nullptr) EndOnFatalError(std::string("cannot create the window: ") + SDL_GetError());
    client_ = {look.clientWidth, look.clientHeight};
    if (onX_) {
        ChooseTheScale();
        // A window manager that answers the request tells its frame before the window shows
        // (openbox); the others only once they have framed it (metacity, as it starts), and until
        // then the window is planned with a frame guessed.
        frame_ = WaitForFrameExtents(window_, 100);
        PlanTheWindow(frame_ ? *frame_ : WindowManagerRuns(window_) ? kFrameGuess : Borders{});
    } else {
        // The compositor chooses the output and tells it once the window shows (FollowOutput);
        // until then the window is sized for the output SDL takes it to be on.
        const int display = SDL_GetWindowDisplayIndex(window_);
        scale_ = WaylandScale(WaylandDisplayScale(display), display, false);
        SizeFixed(window_, client_.x * scale_, client_.y * scale_);
    }
    RefuseDepthsSdlCannotDraw(window_);
    SDL_Window* window = window_;
    translator_ = std::make_unique<SdlEventTranslator>(
        SDL_GetWindowID(window_),
        SdlEventTranslator::Questions{[window] { return SDL_GetMouseFocus() == window; }, [window] { return PointerOverClient(window); }},
        scale_);
    vcl::TBitmap icon;
    if (!look.icon.empty() && icon.LoadFromIcon(look.icon.data(), look.icon.size())) {
        const SdlSurfaceHandle s(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Data()), icon.Width(),
                                                                    icon.Height(), 32, icon.Width() * 4, SDL_PIXELFORMAT_ARGB8888));
        if (s) SDL_SetWindowIcon(window_, s.get());
    }
}

void SdlWindowSystem::ShowMainWindow()
{
    // The outer frame is centred, as on Windows, so the frame must be known: a window manager
    // that does not tell it before the window shows (metacity) tells it once it has framed it,
    // and then the window is planned again with it, and moves (and, where the frame guessed was
    // not the real one, changes its factor) once.
    if (!onX_) {
        // A compositor places windows itself. It takes a window's size limits with its first
        // contents, so they go first; and it maps a window only once it has contents, and gives
        // it the focus, which raises the activation that paints it, only then: so there the
        // window first shows the window's face colour.
        SDL_ShowWindow(window_);
        SizeFixed(window_, client_.x * scale_, client_.y * scale_);
        ShowFace();
        SDL_RaiseWindow(window_);
        return;
    }
    MoveFrameTo(window_, plan_.outer);
    SDL_ShowWindow(window_);
    if (!frame_)
        if (const std::optional<FrameExtents> after = WaitForFrameExtents(window_, 1000)) {
            PlanTheWindow(*after);
            MoveFrameTo(window_, plan_.outer);
        }
    // Told once the plan is final, so that a reduction is told as it stands.
    for (const std::string& complaint : plan_.complaints) std::fprintf(stderr, "orvane-menu: %s\n", complaint.c_str());
    SDL_RaiseWindow(window_);
}

void SdlWindowSystem::ChooseTheScale()
{
    std::optional<double> desktop;
    if (onX_)
        if (const std::optional<double> dpi = XftDpi(window_)) desktop = *dpi / 96.0;
    choice_ = ChooseScale({std::getenv("ORVANE_SCALE"), std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"), desktop, onX_});
    monitors_ = DesktopMonitors(window_);
}

void SdlWindowSystem::PlanTheWindow(const Borders& frame)
{
    plan_ = PlanScale(choice_, monitors_, client_.x, client_.y, frame);
    if (plan_.factor == scale_) return;
    scale_ = plan_.factor;
    SDL_SetWindowSize(window_, client_.x * scale_, client_.y * scale_);
    if (translator_) {
        // Shown already: what it showed was at the factor before, so all of it is shown again.
        translator_->SetScale(scale_);
        SDL_Event again{};
        again.type = SDL_WINDOWEVENT;
        again.window.event = SDL_WINDOWEVENT_EXPOSED;
        again.window.windowID = SDL_GetWindowID(window_);
        SDL_PushEvent(&again);
    }
}

int SdlWindowSystem::WaylandScale(int outputScale, int displayIndex, bool tell)
{
    const ScaleChoice asked = ChooseScale({std::getenv("ORVANE_SCALE"), nullptr, nullptr, double(outputScale), false});
    SDL_Rect points{0, 0, client_.x * kMaxScale, client_.y * kMaxScale};  // no output known: no limit
    SDL_GetDisplayBounds(displayIndex, &points);
    const ScalePlan plan = PlanOnOutput(asked, outputScale, points.w * outputScale, points.h * outputScale, client_.x, client_.y,
                                        WaylandTitleBarHeight() * outputScale);
    // Told once for each output the window comes to that changes them.
    if (tell && plan.complaints != told_) {
        for (const std::string& complaint : plan.complaints) std::fprintf(stderr, "orvane-menu: %s\n", complaint.c_str());
        told_ = plan.complaints;
    }
    return plan.factor / std::max(outputScale, 1);
}

void SdlWindowSystem::FollowOutput()
{
    const int display = SDL_GetWindowDisplayIndex(window_);
    int outputScale = WaylandWindowScale(window_);
    // A compositor may remove an output without telling the windows on it that they left it
    // (weston does so). SDL 2.26 then keeps the output in the window's list and goes on giving
    // the window's buffer the largest scale in that list: moved from a scale-2 output to a
    // scale-1 one, the buffer stays at scale 2. A scale no output has any more is such a stale
    // one, and the window is sized for the output it is on; the compositor shows its larger
    // buffer reduced, block for block, so it stays exact.
    if (outputScale > WaylandLargestDisplayScale()) outputScale = WaylandDisplayScale(display);
    if (outputScale == outputScale_ && display == display_) return;
    outputScale_ = outputScale;
    display_ = display;
    const int scale = WaylandScale(outputScale, display, true);
    if (scale == scale_) return;
    scale_ = scale;
    translator_->SetScale(scale);
    SizeFixed(window_, client_.x * scale, client_.y * scale);
}

int SdlWindowSystem::Intake(void* self, SDL_Event* e)
{
    auto& windows = *static_cast<SdlWindowSystem*>(self);
    if (e->type != SDL_SYSWMEVENT) {
        if (windows.translator_) windows.translator_->Queueing(*e);
        return 1;
    }
    const XEventMeaning meaning = MeaningFor(*e->syswm.msg, windows.window_);
    // A button's own position goes with the SDL button event that SDL queues right after it.
    if (meaning.what == XEventMeaning::What::Button && windows.translator_) windows.translator_->NoteButtonPosition(meaning.x, meaning.y);
    // The window's end is queued, so that what the user did before it is handled first.
    return meaning.what == XEventMeaning::What::WindowGone ? 1 : 0;
}

void SdlWindowSystem::TakeXEvent(const SDL_Event& e)
{
    if (MeaningFor(*e.syswm.msg, window_).what == XEventMeaning::What::WindowGone)
        EndOnFatalError(kWindowDestroyed);
}

bool SdlWindowSystem::WaitEvent(SDL_Event& e)
{
    // SDL's own wait, on X, sends its window a message for every event it queues while waiting,
    // to wake a wait in another thread; the menu waits in this thread alone, on the connection.
    if (!onX_ || window_ == nullptr) return SDL_WaitEvent(&e) == 1;
    for (;;) {
        SDL_PumpEvents();
        const int got = SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (got != 0) return got > 0;
        if (!WaitForX(window_)) return SDL_WaitEvent(&e) == 1;
    }
}

bool SdlWindowSystem::NextEvent(WindowEvent& event)
{
    SDL_Event e;
    while (WaitEvent(e)) {
        if (e.type == SDL_SYSWMEVENT) {
            TakeXEvent(e);
            continue;
        }
        // SDL tells a lost compositor as a close request; the menu ends with a message, as on X.
        if (e.type == SDL_QUIT && !onX_ && WaylandConnectionLost(window_))
            EndOnFatalError("lost the connection to " + DisplayName(false) + "; the menu ends");
        // An output gone may leave the window's buffer at its scale (FollowOutput), and SDL tells
        // the window nothing more of it.
        if (!onX_ && e.type == SDL_DISPLAYEVENT) FollowOutput();
        if (!onX_ && e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(window_)) {
            FollowOutput();
            // SDL makes a window's surface anew when it changes its size or its buffer's scale,
            // and says so: then the window is painted whole, after what the event itself means.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_Event exposed{};
                exposed.type = SDL_WINDOWEVENT;
                exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
                exposed.window.windowID = e.window.windowID;
                SDL_PushEvent(&exposed);
            }
        }
        if (translator_->Translate(e, event)) return true;
    }
    EndOnFatalError(std::string("the window system stopped delivering events: ") + SDL_GetError());
}

void SdlWindowSystem::Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed)
{
    // The window's surface keeps what it shows, so only the changed parts are converted into it.
    SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr) return;
    const int w = std::min(width, surface->w / scale_), h = std::min(height, surface->h / scale_);
    std::vector<SDL_Rect> shown;
    for (const PixelRect& r : changed) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const SDL_Rect part{left, top, std::min(r.right, w) - left, std::min(r.bottom, h) - top};
        if (part.w <= 0 || part.h <= 0) continue;
        ShowPart(surface, part, pixels, width);
        shown.push_back({part.x * scale_, part.y * scale_, part.w * scale_, part.h * scale_});
    }
    if (!shown.empty()) SDL_UpdateWindowSurfaceRects(window_, shown.data(), int(shown.size()));
}

void SdlWindowSystem::ShowPart(SDL_Surface* surface, const SDL_Rect& part, const std::uint32_t* pixels, int width)
{
    const int bytes = surface->format->BytesPerPixel;
    auto into = [&](int x, int y) {
        return static_cast<Uint8*>(surface->pixels) + std::size_t(y) * std::size_t(surface->pitch) + std::size_t(x) * std::size_t(bytes);
    };
    const std::uint32_t* from = pixels + std::size_t(part.y) * std::size_t(width) + std::size_t(part.x);
    if (scale_ == 1) {
        SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_RGB888, from, width * 4, surface->format->format, into(part.x, part.y),
                          surface->pitch);
        return;
    }
    // Nearest neighbour, so the art stays crisp: each row widened, converted once, then repeated.
    std::vector<std::uint32_t> wide(std::size_t(part.w) * std::size_t(scale_));
    const int rowBytes = part.w * scale_ * bytes;
    for (int y = 0; y < part.h; ++y) {
        const std::uint32_t* row = from + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < part.w; ++x) std::fill_n(wide.begin() + std::ptrdiff_t(x) * scale_, scale_, row[x]);
        Uint8* first = into(part.x * scale_, (part.y + y) * scale_);
        SDL_ConvertPixels(part.w * scale_, 1, SDL_PIXELFORMAT_RGB888, wide.data(), rowBytes, surface->format->format, first,
                          surface->pitch);
        for (int copy = 1; copy < scale_; ++copy) std::memcpy(first + std::size_t(copy) * std::size_t(surface->pitch), first, std::size_t(rowBytes));
    }
}

void SdlWindowSystem::ShowFace()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xF0, 0xF0, 0xF0));
    SDL_UpdateWindowSurface(window_);
}

void SdlWindowSystem::ShowAgain()
{
    if (window_ != nullptr && SDL_GetWindowSurface(window_) != nullptr) SDL_UpdateWindowSurface(window_);
}

void SdlWindowSystem::SetCapture(bool captured)
{
    translator_->SetCaptured(captured);
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

std::optional<Point> SdlWindowSystem::PointerPosition()
{
    if (window_ == nullptr) return std::nullopt;
    Point at;
    if (onX_) {
        if (PointerOverClient(window_, &at) != PointerPlace::Inside) return std::nullopt;
    } else {
        // Wayland tells a client of the pointer only while it is over one of its surfaces, and
        // SDL records it as it takes those events in.
        SDL_PumpEvents();
        if (SDL_GetMouseFocus() != window_) return std::nullopt;
        SDL_GetMouseState(&at.x, &at.y);
    }
    return Point{ScaleBack(at.x, scale_), ScaleBack(at.y, scale_)};
}

void SdlWindowSystem::ErrorBox(const std::string& caption, const std::string& text)
{
    RunErrorBox(window_, caption, text, [this] { ShowAgain(); }, scale_);
    if (translator_) translator_->PutPointerInDoubt();
}

void SdlWindowSystem::DestroyMainWindow()
{
    if (window_ == nullptr) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_PumpEvents();  // takes in what the server says of the destroyed window while we listen
}

}  // namespace platform
