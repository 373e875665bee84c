// The one rule by which both desktop programs enlarge their window on a high-DPI screen. Only the
// backends scale: the menu keeps its own 460 x 289 coordinates, each of its pixels is shown as a
// block of factor x factor screen pixels so the art stays crisp, and pointer positions are taken
// back. First the factor is chosen from what the desktop and the user ask (ChooseScale), then it
// is reduced until the window with its frame fits the monitors (PlanScale). Plain numbers only;
// the backends ask their window systems.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Placement.h"

namespace platform {

struct ScaleAsked {
    const char* own = nullptr;      // ORVANE_SCALE: overrides the desktop's scale
    const char* gdk = nullptr;      // GDK_SCALE, read on X only
    const char* qt = nullptr;       // QT_SCALE_FACTOR, read on X only
    std::optional<double> desktop;  // the desktop's own scale, 1.0 = 100 % = 96 DPI (X: Xft.dpi / 96;
                                    // Windows: the monitor's DPI / 96; Wayland: the output's scale)
    bool onX = true;                // elsewhere the toolkits' settings are not the desktop's
};

constexpr int kMaxScale = 8;

struct ScaleChoice {
    int factor = 1;
    bool own = false;                      // given by ORVANE_SCALE
    std::vector<std::string> complaints;   // one line for each setting passed over, and why
};

// ORVANE_SCALE when set; else, on X, GDK_SCALE, else QT_SCALE_FACTOR; else the desktop's scale;
// else 1. A fractional scale (QT_SCALE_FACTOR, the desktop's) gives the whole number nearest to
// it, halves up (1.25 gives 1, 1.5 and 1.75 give 2, 2.5 gives 3), from 1 to kMaxScale.
// ORVANE_SCALE and GDK_SCALE are read as a whole decimal number 1 to 8, QT_SCALE_FACTOR as a
// decimal number from 1 to below 9, and nothing else (no sign, exponent, hex, leading zero or
// blank); a setting that is not is passed over with a complaint. An empty setting counts as unset.
ScaleChoice ChooseScale(const ScaleAsked& asked);

// On Wayland the compositor enlarges every window by its own whole factor: of an ORVANE_SCALE,
// only the part left over is ours to make. A factor it does not divide is told, and taken down
// to the nearest multiple of the compositor's (at least the compositor's own).
void LeaveToTheCompositor(ScaleChoice& choice, int compositorScale);

struct ScalePlan {
    int factor = 1;
    Point outer;                           // where the frame's outer top-left corner goes
    std::vector<std::string> complaints;   // the choice's, and a reduced ORVANE_SCALE told
};

// The window's factor and place. The factor chosen is reduced (through multiples of step, where
// the caller can enlarge only by those) until the window, client * factor with its frame,
// centred on the whole desktop as at every start (MainWindowOuter), lies whole within the work
// areas of the monitors it covers: every pixel of it in some monitor's work area. Where even the
// smallest factor cannot, the window goes to the monitor holding the desktop's middle
// (MonitorOpenedOn), centred on its work area, with the largest factor that fits there (the
// smallest when none does). No monitors: the factor chosen, at the origin. A reduced ORVANE_SCALE
// is told in one line in screen pixels, naming what was set and what the screen holds.
ScalePlan PlanScale(const ScaleChoice& choice, const std::vector<Monitor>& monitors, int clientWidth, int clientHeight,
                    const Borders& frame, int step = 1);

// Whether every pixel of box lies within one or another of areas.
bool CoveredBy(const Rect& box, const std::vector<Rect>& areas);

// Floor division, so that a position left or above the window stays outside it when scaled back.
inline int ScaleBack(int v, int scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }

}  // namespace platform
