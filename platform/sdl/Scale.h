// The whole factor by which the Linux program scales its window and error box on a high-DPI
// screen, chosen as the desktop asks. Only the backend scales: the menu keeps its own 460 x 289
// coordinates, the frame is enlarged nearest-neighbour so the art stays crisp, and pointer
// positions are scaled back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ScaleAsked {
    const char* own = nullptr;        // ORVANE_SCALE: overrides everything
    const char* gdk = nullptr;        // GDK_SCALE
    const char* qt = nullptr;         // QT_SCALE_FACTOR
    std::optional<double> xftDpi;     // the X resource Xft.dpi
    bool onX = true;                  // a Wayland compositor scales a window itself
};

constexpr int kMaxScale = 8;

struct ScaleChoice {
    int factor = 1;
    bool own = false;                      // given by ORVANE_SCALE
    std::vector<std::string> complaints;   // one line for each setting passed over, and why
};

// ORVANE_SCALE when set; else, on X, GDK_SCALE, else QT_SCALE_FACTOR (its fraction dropped),
// else Xft.dpi in steps of 96 (2 from 192); else 1. ORVANE_SCALE and GDK_SCALE are read as a
// whole decimal number 1 to 8, QT_SCALE_FACTOR as a decimal number from 1 to below 9, and
// nothing else (no sign, exponent, hex, leading zero or blank); a setting that is not is passed
// over with a complaint. An empty setting counts as unset.
ScaleChoice ChooseScale(const ScaleAsked& asked);

// On Wayland the compositor enlarges every window by its own whole factor: of an ORVANE_SCALE,
// only the part left over is ours to make. A factor it does not divide is told, and taken down
// to the nearest multiple of the compositor's (at least the compositor's own).
void LeaveToTheCompositor(ScaleChoice& choice, int compositorScale);

// What the window takes up and where it must fit, in the screen's pixels.
struct ScaleRoom {
    int clientWidth = 0, clientHeight = 0;  // the window's client area, unscaled
    int frameWidth = 0, frameHeight = 0;    // the frame's borders, left and right, top and bottom
    int areaWidth = 0, areaHeight = 0;      // the work area of the monitor the window opens on
};

// Reduces the factor chosen to the largest, down to 1, at which the scaled client area and its
// frame fit the work area; an ORVANE_SCALE so reduced adds a complaint saying so.
void FitScale(ScaleChoice& choice, const ScaleRoom& room);

// Floor division, so that a position left or above the window stays outside it when scaled back.
inline int ScaleBack(int v, int scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }

}  // namespace platform
