#include "Scale.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The value of text when it is a plain decimal number: digits with no leading zero (0 alone
// aside) and, when allowed, a fraction after a point. Nothing otherwise. Long numbers are read
// only as far as telling they are too large, so nothing overflows.
std::optional<double> Decimal(const char* text, bool fractionAllowed)
{
    const char* p = text;
    if (!Digit(*p) || (p[0] == '0' && Digit(p[1]))) return std::nullopt;
    double value = 0;
    for (; Digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), 1e6);
    if (*p == '.' && fractionAllowed) {
        ++p;
        if (!Digit(*p)) return std::nullopt;
        for (double unit = 0.1; Digit(*p); ++p, unit /= 10) value += (*p - '0') * unit;
    }
    if (*p != '\0') return std::nullopt;
    return value;
}

bool Unset(const char* text) { return text == nullptr || *text == '\0'; }

// A setting read as a factor 1 to kMaxScale; a complaint and nothing when it is not one.
std::optional<int> Factor(const char* name, const char* text, bool fractionAllowed, std::vector<std::string>& complaints)
{
    const std::optional<double> v = Decimal(text, fractionAllowed);
    if (v && *v >= 1 && *v < kMaxScale + 1) return int(std::floor(*v));
    complaints.push_back(std::string(name) + "=\"" + text + "\" is not " +
                         (fractionAllowed ? "a decimal number from 1 to " : "a whole number from 1 to ") +
                         std::to_string(kMaxScale) + "; it is passed over");
    return std::nullopt;
}

}  // namespace

ScaleChoice ChooseScale(const ScaleAsked& asked)
{
    ScaleChoice choice;
    if (!Unset(asked.own))
        if (const auto own = Factor("ORVANE_SCALE", asked.own, false, choice.complaints)) {
            choice.factor = *own;
            choice.own = true;
            return choice;
        }
    if (!asked.onX) return choice;
    if (!Unset(asked.gdk))
        if (const auto gdk = Factor("GDK_SCALE", asked.gdk, false, choice.complaints)) {
            choice.factor = *gdk;
            return choice;
        }
    if (!Unset(asked.qt))
        if (const auto qt = Factor("QT_SCALE_FACTOR", asked.qt, true, choice.complaints)) {
            choice.factor = *qt;
            return choice;
        }
    if (asked.xftDpi && *asked.xftDpi >= 96)
        choice.factor = *asked.xftDpi >= 96.0 * kMaxScale ? kMaxScale : int(*asked.xftDpi / 96.0);
    return choice;
}

void LeaveToTheCompositor(ScaleChoice& choice, int compositorScale)
{
    if (!choice.own || compositorScale <= 1) return;
    const int ours = std::max(choice.factor / compositorScale, 1);
    if (ours * compositorScale != choice.factor)
        choice.complaints.push_back("ORVANE_SCALE=" + std::to_string(choice.factor) + " is taken as " +
                                    std::to_string(ours * compositorScale) + ": the compositor enlarges the window by " +
                                    std::to_string(compositorScale) + " itself");
    choice.factor = ours;
}

void FitScale(ScaleChoice& choice, const ScaleRoom& room)
{
    auto fits = [&](int k) {
        return room.clientWidth * k + room.frameWidth <= room.areaWidth && room.clientHeight * k + room.frameHeight <= room.areaHeight;
    };
    const int asked = choice.factor;
    while (choice.factor > 1 && !fits(choice.factor)) --choice.factor;
    if (choice.own && choice.factor < asked)
        choice.complaints.push_back("ORVANE_SCALE=" + std::to_string(asked) + " is reduced to " + std::to_string(choice.factor) +
                                    ": the window with its frame, " + std::to_string(room.clientWidth * asked + room.frameWidth) + " x " +
                                    std::to_string(room.clientHeight * asked + room.frameHeight) + ", would not fit the " +
                                    std::to_string(room.areaWidth) + " x " + std::to_string(room.areaHeight) +
                                    " work area of its monitor");
}

}  // namespace platform
