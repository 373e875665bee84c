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
#include "X11Desktop.h"
#include "X11Link.h"
#include "platform/Placement.h"
#include "platform/Scale.h"
#include "platform/vcl/Graphics.h"

namespace platform {

namespace {

// The display the program was pointed at, for messages.
std::string DisplayName()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x) return "the display " + std::string(x);
    if (wayland && *wayland) return "the Wayland display " + std::string(wayland);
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

void RefuseWithoutADisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x && *x) && !(wayland && *wayland))
        EndOnFatalError("cannot open a window: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
    // Without a Wayland display only X can show the window; asking Wayland anyway prints its own
    // complaints beside ours. A hint, not the environment: started programs see no change.
    if (!(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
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
    if (started != 0) EndOnFatalError("cannot open a window on " + DisplayName() + ": " + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!ShowsAWindow(driver))
        EndOnFatalError("cannot open a window on " + DisplayName() + ": SDL's video driver \"" + std::string(driver ? driver : "") +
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

// The whole factor by which a Wayland compositor enlarges a window: SDL tells it only of a window
// that asks for the screen's own pixels, which a small hidden one does for the question.
int CompositorScale()
{
    const SdlWindowHandle probe(SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!probe) return 1;
    int pixels = 0, height = 0;
    SDL_GetWindowSizeInPixels(probe.get(), &pixels, &height);
    return std::max(pixels / 16, 1);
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
    // offer no maximise.
    window_ = SDL_CreateWindow(look.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, look.clientWidth,
                               look.clientHeight, SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) EndOnFatalError(std::string("cannot create the window: ") + SDL_GetError());
    client_ = {look.clientWidth, look.clientHeight};
    ChooseTheScale();
    // A window manager that answers the request tells its frame before the window shows
    // (openbox); the others only once they have framed it (metacity, as it starts), and until
    // then the window is planned with a frame guessed.
    frame_ = WaitForFrameExtents(window_, 100);
    PlanTheWindow(frame_ ? *frame_ : WindowManagerRuns(window_) ? kFrameGuess : Borders{});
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
    MoveFrameTo(window_, plan_.outer);
    SDL_ShowWindow(window_);
    // A Wayland compositor maps a window only once it has contents, and gives it the focus, which
    // raises the activation that paints it, only then: so there the window first shows the
    // window's face colour.
    if (!onX_) ShowFace();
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
    if (!onX_ && choice_.own) LeaveToTheCompositor(choice_, CompositorScale());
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
        if (e.type == SDL_SYSWMEVENT) TakeXEvent(e);
        else if (translator_->Translate(e, event)) return true;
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
