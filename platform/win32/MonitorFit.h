// Where the Windows program's window goes when the system moves it to a monitor of another DPI
// (WM_DPICHANGED): plain numbers, so that the rule is tested without a window system.
#pragma once

#include <algorithm>

#include "platform/Desktop.h"
#include "platform/Placement.h"

namespace platform {

struct MonitorFit {
    int factor = 1;
    Point outer;  // the frame's outer top-left corner
};

// The factor chosen for the new monitor, reduced until the window with its frame fits the
// monitor's work area (down to 1), at the place the system suggests, moved only as far as keeps
// the window whole on that work area. Where even factor 1 is larger than the work area, its
// top-left corner (the caption, by which the user moves it) stays on it.
inline MonitorFit FitOnWorkArea(int factor, const Rect& area, Point suggested, int clientWidth, int clientHeight,
                                const Borders& frame)
{
    const auto width = [&](int f) { return clientWidth * f + frame.left + frame.right; };
    const auto height = [&](int f) { return clientHeight * f + frame.top + frame.bottom; };
    factor = std::max(factor, 1);
    while (factor > 1 && (width(factor) > area.w || height(factor) > area.h)) --factor;
    const auto keep = [](int at, int size, int start, int room) { return std::max(start, std::min(at, start + room - size)); };
    return {factor, {keep(suggested.x, width(factor), area.x, area.w), keep(suggested.y, height(factor), area.y, area.h)}};
}

}  // namespace platform
