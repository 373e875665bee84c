#include "Scale.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

// A positive number, the whole of the text; nothing otherwise.
std::optional<double> Number(const char* text)
{
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(v > 0) || !std::isfinite(v)) return std::nullopt;
    return v;
}

int Whole(double v) { return std::clamp(int(std::floor(v)), 1, kMaxScale); }

}  // namespace

int ChooseScale(const ScaleAsked& asked)
{
    if (const auto own = Number(asked.own); own && *own == std::floor(*own) && *own <= kMaxScale) return int(*own);
    if (!asked.onX) return 1;
    if (const auto gdk = Number(asked.gdk)) return Whole(*gdk);
    if (const auto qt = Number(asked.qt)) return Whole(*qt);
    if (asked.xftDpi && *asked.xftDpi > 0) return Whole(*asked.xftDpi / 96.0);
    return 1;
}

}  // namespace platform
