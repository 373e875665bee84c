// The whole factor by which the Linux program scales its window and error box on a high-DPI
// screen, chosen as the desktop asks. Only the backend scales: the menu keeps its own 460 x 289
// coordinates, the frame is enlarged nearest-neighbour so the art stays crisp, and pointer
// positions are scaled back.
#pragma once

#include <optional>

namespace platform {

struct ScaleAsked {
    const char* own = nullptr;        // ORVANE_SCALE: overrides everything
    const char* gdk = nullptr;        // GDK_SCALE
    const char* qt = nullptr;         // QT_SCALE_FACTOR
    std::optional<double> xftDpi;     // the X resource Xft.dpi
    bool onX = true;                  // a Wayland compositor scales a window itself
};

constexpr int kMaxScale = 8;

// ORVANE_SCALE when it is a whole number 1 to 8; else, on X, GDK_SCALE or QT_SCALE_FACTOR when
// set (a fraction rounded down), else Xft.dpi in steps of 96 (2 from 192); else 1.
int ChooseScale(const ScaleAsked& asked);

// Floor division, so that a position left or above the window stays outside it when scaled back.
inline int ScaleBack(int v, int scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }

}  // namespace platform
