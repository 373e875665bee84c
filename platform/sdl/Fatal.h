// The one way the Linux program ends on a fatal error of its window system.
#pragma once

#include <string>

namespace platform {

// Says what failed in one line on standard error and ends the process with exit code 1, running
// no clean-up: what failed is the display or SDL, and the clean-up would only talk to them again
// (after a lost display that turned the ordinary exit into a busy loop). Nothing else the menu
// holds needs an orderly end: a registry write finishes inside the handler that makes it. Safe
// from Xlib's error handlers.
[[noreturn]] void EndOnFatalError(const std::string& what);

// Said when another program destroys the menu's window, with or without an error box open.
constexpr const char* kWindowDestroyed = "the menu's window was destroyed by another program; the menu ends";

}  // namespace platform
