#include "Win32Window.h"

#include <windows.h>
#include <windowsx.h>

#include "platform/Placement.h"

namespace platform {

namespace {

constexpr const char* kClassName = "TForm1";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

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
    // The outer size that gives exactly the client area, whatever the display's metrics.
    RECT r{0, 0, look.clientWidth, look.clientHeight};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    hwnd_ = CreateWindowExA(0, kClassName, look.caption.c_str(), kStyle, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                            nullptr, instance, this);
    if (hwnd_ == nullptr) Fatal("The menu's window cannot be created.");
}

void Win32WindowSystem::ShowMainWindow()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    const Point p = CentredOrigin(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                  outer.right - outer.left, outer.bottom - outer.top);
    SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
        Push({kind, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, doubleClick});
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
        InvalidateRect(static_cast<HWND>(hwnd_), nullptr, FALSE);
        return;
    }
    for (const PixelRect& r : changed) {
        const RECT rc{r.left, r.top, r.right, r.bottom};
        InvalidateRect(static_cast<HWND>(hwnd_), &rc, FALSE);
    }
}

void Win32WindowSystem::Paint()
{
    HWND hwnd = static_cast<HWND>(hwnd_);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!frame_.empty()) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = frameWidth_;
        bi.bmiHeader.biHeight = -frameHeight_;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(frameWidth_), DWORD(frameHeight_), 0, 0, 0, UINT(frameHeight_), frame_.data(), &bi,
                          DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &ps);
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
    return Point{at.x, at.y};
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
