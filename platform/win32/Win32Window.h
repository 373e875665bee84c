// The Win32 backend: a window class with double clicks, the fixed caption frame with minimise and
// close, placement on the virtual desktop, painting of the composed frame on WM_PAINT, raw
// pointer messages and WM_CANCELMODE handed to the class library, capture when it asks, and the
// system's message box for errors.
//
// On a high-DPI monitor the window shows the menu's 460 x 289 frame enlarged by the shared
// scaling rule's whole factor, each pixel an exact block, and takes pointer positions back to
// the menu's coordinates; WM_DPICHANGED chooses the factor again for the new monitor. At 96 DPI
// nothing is scaled. The DPI functions of newer systems are looked up at run time.
//
// It only translates: messages become window events, which the class library routes.
// Not implemented: keyboard input (the menu has none).
#pragma once

#include <deque>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Platform.h"

namespace platform {

class Win32WindowSystem : public WindowSystem {
public:
    Win32WindowSystem() = default;
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;
    // The window is destroyed on every way out, not only the orderly end.
    ~Win32WindowSystem() override { DestroyMainWindow(); }

    void CreateMainWindow(const MainWindowLook& look) override;
    void ShowMainWindow() override;
    bool NextEvent(WindowEvent& event) override;
    void Present(const std::uint32_t* pixels, int width, int height, const std::vector<PixelRect>& changed) override;
    void SetCapture(bool captured) override;
    std::optional<Point> PointerPosition() override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void DestroyMainWindow() override;

    // The window procedure's work, on the message loop's thread.
    std::intptr_t Handle(void* hwnd, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    void Paint();
    void Push(const WindowEvent& e) { pending_.push_back(e); }
    // The window moved to a monitor of another DPI; suggested is the system's outer rectangle
    // for it there.
    void DpiChanged(unsigned dpi, const Rect& suggested);
    void SetScale(int factor);
    // Enlarges a part of the kept frame into what is shown.
    void Enlarge(const PixelRect& part);
    // Makes the client area exactly the scaled size, whatever the frame turned out to be.
    void FitClient();

    void* hwnd_ = nullptr;
    std::deque<WindowEvent> pending_;
    std::vector<std::uint32_t> frame_;
    int frameWidth_ = 0, frameHeight_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;  // the menu's own size
    int scale_ = 1;
    std::vector<std::uint32_t> shown_;  // the frame enlarged by scale_; empty at 1
};

}  // namespace platform
