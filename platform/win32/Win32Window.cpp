#include "Win32Window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "MonitorFit.h"
#include "platform/Placement.h"
#include "platform/Scale.h"

namespace platform {

namespace {

constexpr const char* kClassName = "TForm1";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr UINT kPlainDpi = 96;  // 100 %: the menu's pixels are the screen's

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WindowSystem*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    return self->Handle(hwnd, message, wParam, lParam);
}

[[noreturn]] void Fatal(const char* what)
{
    MessageBoxA(nullptr, what, "Orvane Skelmar", MB_OK | MB_ICONSTOP);
    ExitProcess(1);
}

// The DPI functions of newer systems, looked up at run time so that the disc's program still
// starts where they are missing (there the manifest's dpiAware gives the system DPI, which the
// screen's LOGPIXELSX tells).
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);                                        // Windows 10 1607
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);     // Windows 10 1607
using GetDpiForMonitorCall = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);             // shcore, Windows 8.1
constexpr int kEffectiveDpi = 0;                                                        // MDT_EFFECTIVE_DPI

struct DpiCalls {
    GetDpiForWindowCall dpiForWindow = nullptr;
    AdjustWindowRectExForDpiCall adjustForDpi = nullptr;
    GetDpiForMonitorCall dpiForMonitor = nullptr;
};

// Through a pointer to a function of no arguments, which any function pointer converts to
// without a warning; the type given at each look-up is the function's own.
using AnyCall = void(WINAPI*)();

const DpiCalls& Dpi()
{
    static const DpiCalls calls = [] {
        DpiCalls c;
        if (HMODULE user = GetModuleHandleA("user32.dll")) {
            c.dpiForWindow = reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<AnyCall>(GetProcAddress(user, "GetDpiForWindow")));
            c.adjustForDpi =
                reinterpret_cast<AdjustWindowRectExForDpiCall>(reinterpret_cast<AnyCall>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
        }
        // From the system's folder only: never a shcore.dll beside the program or in the current
        // directory. Systems that cannot search so have no shcore either.
        if (HMODULE shcore = LoadLibraryExA("shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            c.dpiForMonitor = reinterpret_cast<GetDpiForMonitorCall>(reinterpret_cast<AnyCall>(GetProcAddress(shcore, "GetDpiForMonitor")));
        return c;
    }();
    return calls;
}

UINT SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : kPlainDpi;
}

UINT MonitorDpi(HMONITOR monitor)
{
    UINT x = 0, y = 0;
    if (monitor != nullptr && Dpi().dpiForMonitor != nullptr && SUCCEEDED(Dpi().dpiForMonitor(monitor, kEffectiveDpi, &x, &y)) &&
        x > 0)
        return x;
    return SystemDpi();
}

// The frame's borders around the client area at a DPI: per monitor where the system can say,
// else at the system DPI (which is what a system-aware window's frame is drawn at).
Borders FrameAt(UINT dpi)
{
    constexpr int kSide = 100;
    RECT r{0, 0, kSide, kSide};
    if (Dpi().adjustForDpi == nullptr || !Dpi().adjustForDpi(&r, kStyle, FALSE, 0, dpi)) {
        r = {0, 0, kSide, kSide};
        AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    }
    return {int(-r.left), int(r.right - kSide), int(-r.top), int(r.bottom - kSide)};
}

Rect FromRECT(const RECT& r) { return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)}; }

struct Screen {
    std::vector<Monitor> monitors;
    std::vector<HMONITOR> handles;  // beside monitors, one for one
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* screen = reinterpret_cast<Screen*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        screen->monitors.push_back({FromRECT(info.rcMonitor), FromRECT(info.rcWork)});
        screen->handles.push_back(monitor);
    }
    return TRUE;
}

Screen AskScreen()
{
    Screen screen;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&screen));
    if (screen.monitors.empty()) {
        // As the window was always placed: on the virtual desktop, all of it usable.
        const Rect all{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        screen.monitors.push_back({all, all});
        screen.handles.push_back(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    }
    return screen;
}

int FactorFor(UINT dpi)
{
    ScaleAsked asked;
    asked.desktop = double(dpi) / kPlainDpi;
    asked.onX = false;
    return ChooseScale(asked).factor;
}

}  // namespace

void Win32WindowSystem::CreateMainWindow(const MainWindowLook& look)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "MAINICON");
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    if (RegisterClassA(&wc) == 0) Fatal("The menu's window class cannot be registered.");
    clientWidth_ = look.clientWidth;
    clientHeight_ = look.clientHeight;
    // The factor for the monitor the window opens on (the one holding the desktop's middle),
    // reduced until the window lies whole on the monitors' work areas; centred on the desktop.
    const Screen screen = AskScreen();
    const Monitor* opensOn = MonitorOpenedOn(screen.monitors);
    const UINT dpi = MonitorDpi(screen.handles[std::size_t(opensOn - screen.monitors.data())]);
    ScaleChoice choice;
    choice.factor = FactorFor(dpi);
    const Borders frame = FrameAt(dpi);
    const ScalePlan plan = PlanScale(choice, screen.monitors, clientWidth_, clientHeight_, frame);
    scale_ = plan.factor;
    // The outer size that gives exactly the client area, whatever the display's metrics.
    const int width = clientWidth_ * scale_ + frame.left + frame.right, height = clientHeight_ * scale_ + frame.top + frame.bottom;
    hwnd_ = CreateWindowExA(0, kClassName, look.caption.c_str(), kStyle, plan.outer.x, plan.outer.y, width, height, nullptr,
                            nullptr, instance, this);
    if (hwnd_ == nullptr) Fatal("The menu's window cannot be created.");
    // The system may have given the window another monitor's DPI than the one planned for.
    if (Dpi().dpiForWindow != nullptr)
        if (const UINT own = Dpi().dpiForWindow(static_cast<HWND>(hwnd_)); own != 0 && own != dpi) {
            RECT outer;
            GetWindowRect(static_cast<HWND>(hwnd_), &outer);
            DpiChanged(own, FromRECT(outer));
        }
    FitClient();
}

void Win32WindowSystem::ShowMainWindow()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_SHOWMINNOACTIVE) {
        // Started minimised: only the task bar entry for now; the activation follows the focus
        // when the user restores the window.
        ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
        return;
    }
    // Makes the window active: the focus arrives, and with it the activation, before any input.
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

std::intptr_t Win32WindowSystem::Handle(void* h, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    HWND hwnd = static_cast<HWND>(h);
    using Kind = WindowEvent::Kind;
    auto mouse = [&](Kind kind, MouseButton button, bool doubleClick) {
        Push({kind, ScaleBack(GET_X_LPARAM(lParam), scale_), ScaleBack(GET_Y_LPARAM(lParam), scale_), button, doubleClick});
        return 0;
    };
    switch (message) {
    case WM_SETFOCUS:
        // The focus comes before the first input; it goes to the front of what is waiting.
        pending_.push_front({Kind::FocusIn});
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return frame_.empty() ? DefWindowProcA(hwnd, message, wParam, lParam) : 1;
    case WM_MOUSEMOVE: return mouse(Kind::MouseMove, MouseButton::Left, false);
    case WM_LBUTTONDOWN: return mouse(Kind::MouseDown, MouseButton::Left, false);
    case WM_LBUTTONDBLCLK: return mouse(Kind::MouseDown, MouseButton::Left, true);
    case WM_LBUTTONUP: return mouse(Kind::MouseUp, MouseButton::Left, false);
    case WM_RBUTTONDOWN: return mouse(Kind::MouseDown, MouseButton::Right, false);
    case WM_RBUTTONDBLCLK: return mouse(Kind::MouseDown, MouseButton::Right, true);
    case WM_RBUTTONUP: return mouse(Kind::MouseUp, MouseButton::Right, false);
    case WM_MBUTTONDOWN: return mouse(Kind::MouseDown, MouseButton::Middle, false);
    case WM_MBUTTONDBLCLK: return mouse(Kind::MouseDown, MouseButton::Middle, true);
    case WM_MBUTTONUP: return mouse(Kind::MouseUp, MouseButton::Middle, false);
    case WM_CANCELMODE:
        Push({Kind::CancelMode});
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDPISCALEDSIZE: {
        // Asked before a move to a monitor of another DPI: our size there, so that the rectangle
        // the system then suggests already has it (before any fit to that monitor's work area).
        const UINT dpi = UINT(wParam);
        const Borders frame = FrameAt(dpi);
        const int factor = FactorFor(dpi);
        auto* size = reinterpret_cast<SIZE*>(lParam);
        size->cx = clientWidth_ * factor + frame.left + frame.right;
        size->cy = clientHeight_ * factor + frame.top + frame.bottom;
        return TRUE;
    }
    case WM_DPICHANGED:
        DpiChanged(LOWORD(wParam), FromRECT(*reinterpret_cast<const RECT*>(lParam)));
        return 0;
    case WM_CLOSE:
        Push({Kind::Close});  // the application ends its loop and destroys the window
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) Push({Kind::Close});
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool Win32WindowSystem::NextEvent(WindowEvent& event)
{
    while (pending_.empty()) {
        MSG msg;
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            event = {WindowEvent::Kind::Close};
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    event = pending_.front();
    pending_.pop_front();
    return true;
}

void Win32WindowSystem::Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed)
{
    const bool whole = frameWidth_ != width || frameHeight_ != height;
    KeepChanged(frame_, frameWidth_, frameHeight_, pixels, width, height, changed);
    // Deferred: every change of one event reaches the screen in the next WM_PAINT, together, and
    // only the changed parts are painted again.
    if (whole) {
        if (scale_ > 1) Enlarge({0, 0, frameWidth_, frameHeight_});
        InvalidateRect(static_cast<HWND>(hwnd_), nullptr, FALSE);
        return;
    }
    for (const PixelRect& r : changed) {
        if (scale_ > 1) Enlarge(r);
        const RECT rc{r.left * scale_, r.top * scale_, r.right * scale_, r.bottom * scale_};
        InvalidateRect(static_cast<HWND>(hwnd_), &rc, FALSE);
    }
}

void Win32WindowSystem::Enlarge(const PixelRect& part)
{
    const int f = scale_, wide = frameWidth_ * f;
    shown_.resize(std::size_t(wide) * std::size_t(frameHeight_) * std::size_t(f));
    const int left = std::max(part.left, 0), right = std::min(part.right, frameWidth_);
    if (left >= right) return;
    const std::size_t rowLength = std::size_t(right - left) * std::size_t(f);
    for (int y = std::max(part.top, 0); y < std::min(part.bottom, frameHeight_); ++y) {
        // Each pixel widened to f, then the widened row copied to the f rows of its block.
        const std::uint32_t* from = frame_.data() + std::size_t(y) * std::size_t(frameWidth_);
        std::uint32_t* first = shown_.data() + std::size_t(y) * std::size_t(f) * std::size_t(wide) + std::size_t(left) * std::size_t(f);
        for (int x = left; x < right; ++x) std::fill_n(first + std::size_t(x - left) * std::size_t(f), f, from[x]);
        for (int copy = 1; copy < f; ++copy) std::copy_n(first, rowLength, first + std::size_t(copy) * std::size_t(wide));
    }
}

void Win32WindowSystem::Paint()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!frame_.empty()) {
        const int width = frameWidth_ * scale_, height = frameHeight_ * scale_;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), scale_ > 1 ? shown_.data() : frame_.data(),
                          &bi, DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &ps);
}

void Win32WindowSystem::SetScale(int factor)
{
    if (factor == scale_) return;
    scale_ = factor;
    shown_.clear();
    if (scale_ > 1 && !frame_.empty()) Enlarge({0, 0, frameWidth_, frameHeight_});
    if (hwnd_ != nullptr) InvalidateRect(static_cast<HWND>(hwnd_), nullptr, FALSE);
}

void Win32WindowSystem::DpiChanged(unsigned dpi, const Rect& suggested)
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    const Borders frame = FrameAt(dpi);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const RECT wanted{suggested.x, suggested.y, suggested.x + suggested.w, suggested.y + suggested.h};
    if (!GetMonitorInfoA(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &info)) return;
    if (IsIconic(hwnd)) {
        // Minimised: the size it is restored to, at its own place.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!GetWindowPlacement(hwnd, &placement)) return;
        const MonitorFit fit = FitOnWorkArea(FactorFor(dpi), FromRECT(info.rcWork), {0, 0}, clientWidth_, clientHeight_, frame);
        SetScale(fit.factor);
        RECT& normal = placement.rcNormalPosition;
        normal.right = normal.left + clientWidth_ * scale_ + frame.left + frame.right;
        normal.bottom = normal.top + clientHeight_ * scale_ + frame.top + frame.bottom;
        SetWindowPlacement(hwnd, &placement);
        return;
    }
    const MonitorFit fit =
        FitOnWorkArea(FactorFor(dpi), FromRECT(info.rcWork), {suggested.x, suggested.y}, clientWidth_, clientHeight_, frame);
    SetScale(fit.factor);
    SetWindowPos(hwnd, nullptr, fit.outer.x, fit.outer.y, clientWidth_ * scale_ + frame.left + frame.right,
                 clientHeight_ * scale_ + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    FitClient();
}

void Win32WindowSystem::FitClient()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    RECT client, outer;
    if (IsIconic(hwnd) || !GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &outer)) return;
    const int dw = clientWidth_ * scale_ - int(client.right), dh = clientHeight_ * scale_ - int(client.bottom);
    if (dw == 0 && dh == 0) return;
    SetWindowPos(hwnd, nullptr, 0, 0, int(outer.right - outer.left) + dw, int(outer.bottom - outer.top) + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowSystem::SetCapture(bool captured)
{
    if (captured) ::SetCapture(static_cast<HWND>(hwnd_));
    else ReleaseCapture();
}

std::optional<Point> Win32WindowSystem::PointerPosition()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    POINT at{};
    RECT client{};
    // Over the window only where no other window covers it, as the system routes the pointer.
    if (hwnd == nullptr || !GetCursorPos(&at) || WindowFromPoint(at) != hwnd || !ScreenToClient(hwnd, &at) ||
        !GetClientRect(hwnd, &client) || !PtInRect(&client, at))
        return std::nullopt;
    return Point{ScaleBack(int(at.x), scale_), ScaleBack(int(at.y), scale_)};
}

void Win32WindowSystem::ErrorBox(const std::string& caption, const std::string& text)
{
    MessageBoxA(static_cast<HWND>(hwnd_), text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

void Win32WindowSystem::DestroyMainWindow()
{
    if (hwnd_ != nullptr) {
        SetWindowLongPtrA(static_cast<HWND>(hwnd_), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(hwnd_));
    }
    hwnd_ = nullptr;
}

}  // namespace platform
