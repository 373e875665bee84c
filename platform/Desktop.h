// Where the desktop programs' windows go, worked out from plain numbers: the monitors as the
// display reports them, the frames as the window manager reports them.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/Placement.h"

namespace platform {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Borders {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct Monitor {
    Rect bounds;
    Rect workArea;  // the bounds less the panels the desktop keeps for itself
};

// The width and height of the box spanning every monitor, measured from the screen's origin
// when a monitor lies left of or above it (the origin is not added when centring).
inline Point DesktopSize(const std::vector<Monitor>& monitors)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const Monitor& m : monitors) {
        left = std::min(left, m.bounds.x);
        top = std::min(top, m.bounds.y);
        right = std::max(right, m.bounds.x + m.bounds.w);
        bottom = std::max(bottom, m.bounds.y + m.bounds.h);
    }
    return {right - left, bottom - top};
}

// The monitor a window centred on the desktop opens on: the one holding the desktop's middle,
// else the first (the middle may fall between monitors of different sizes).
inline const Monitor* MonitorOpenedOn(const std::vector<Monitor>& monitors)
{
    if (monitors.empty()) return nullptr;
    const Point size = DesktopSize(monitors);
    const int x = size.x / 2, y = size.y / 2;
    for (const Monitor& m : monitors)
        if (x >= m.bounds.x && x < m.bounds.x + m.bounds.w && y >= m.bounds.y && y < m.bounds.y + m.bounds.h) return &m;
    return &monitors.front();
}

// The frame taken for a window manager's while it has not yet told its own: some tell it only
// once the window shows. A little more than the common ones (openbox 1, 1, 22, 4; metacity 0,
// 0, 37, 0), so that a window sized with it does not overhang the screen while it waits.
constexpr Borders kFrameGuess{4, 4, 40, 4};

// What to ask SDL for so that a window's frame lands with its outer corner at outer. A window
// manager puts the frame's corner where a window is asked to go, and SDL takes off the borders
// it knows of (it learns them only from the events it has handled, so they may still be 0).
inline Point PositionToAsk(Point outer, const Borders& knownToSdl) { return {outer.x + knownToSdl.left, outer.y + knownToSdl.top}; }

// The outer corner of the main window's frame centred on the desktop.
inline Point MainWindowOuter(const std::vector<Monitor>& monitors, int clientWidth, int clientHeight, const Borders& frame)
{
    const Point desktop = DesktopSize(monitors);
    return CentredOrigin(desktop.x, desktop.y, clientWidth + frame.left + frame.right, clientHeight + frame.top + frame.bottom);
}

// The outer corner of a box's frame centred on its owner's frame, as a Windows message box is.
// ownerClient is the owner's client area on the screen.
inline Point BoxOuter(const Rect& ownerClient, const Borders& ownerFrame, int boxWidth, int boxHeight, const Borders& boxFrame)
{
    const int ownerLeft = ownerClient.x - ownerFrame.left, ownerTop = ownerClient.y - ownerFrame.top;
    const int ownerWidth = ownerClient.w + ownerFrame.left + ownerFrame.right;
    const int ownerHeight = ownerClient.h + ownerFrame.top + ownerFrame.bottom;
    const int width = boxWidth + boxFrame.left + boxFrame.right, height = boxHeight + boxFrame.top + boxFrame.bottom;
    return {ownerLeft + (ownerWidth - width) / 2, ownerTop + (ownerHeight - height) / 2};
}

}  // namespace platform
