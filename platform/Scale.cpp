#include "platform/Scale.h"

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

// The whole number nearest a scale, halves up, from 1 to kMaxScale. The small allowance keeps a
// half that arrives as 1.4999999 (a ratio of two sizes) a half.
int Nearest(double scale)
{
    if (!(scale >= 1)) return 1;  // below 1, and not a number at all
    if (scale >= kMaxScale) return kMaxScale;
    return std::min(int(std::floor(scale + 0.5 + 1e-9)), kMaxScale);
}

// A setting read as a factor 1 to kMaxScale; a complaint and nothing when it is not one.
std::optional<int> Factor(const char* name, const char* text, bool fractionAllowed, std::vector<std::string>& complaints)
{
    const std::optional<double> v = Decimal(text, fractionAllowed);
    if (v && *v >= 1 && *v < kMaxScale + 1) return Nearest(*v);
    complaints.push_back(std::string(name) + "=\"" + text + "\" is not " +
                         (fractionAllowed ? "a decimal number from 1 to " : "a whole number from 1 to ") +
                         std::to_string(kMaxScale) + "; it is passed over");
    return std::nullopt;
}

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

bool Holds(const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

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
    if (asked.onX) {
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
    }
    if (asked.desktop) choice.factor = Nearest(*asked.desktop);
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

bool CoveredBy(const Rect& box, const std::vector<Rect>& areas)
{
    if (box.w <= 0 || box.h <= 0) return true;
    // The box cut into cells along every area's edges: each cell lies wholly inside an area or
    // wholly outside every one, so its corner tells for all of it.
    std::vector<int> xs{box.x, box.x + box.w}, ys{box.y, box.y + box.h};
    for (const Rect& a : areas) {
        for (const int x : {a.x, a.x + a.w})
            if (x > box.x && x < box.x + box.w) xs.push_back(x);
        for (const int y : {a.y, a.y + a.h})
            if (y > box.y && y < box.y + box.h) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j)
            if (std::none_of(areas.begin(), areas.end(), [&](const Rect& a) { return a.w > 0 && a.h > 0 && Holds(a, xs[i], ys[j]); }))
                return false;
    return true;
}

ScalePlan PlanScale(const ScaleChoice& choice, const std::vector<Monitor>& monitors, int clientWidth, int clientHeight,
                    const Borders& frame, int step)
{
    step = std::max(step, 1);
    // The factors to try, largest first: the one chosen, then the multiples of step below it.
    std::vector<int> factors{std::max(choice.factor, 1)};
    for (int k = (factors[0] - 1) / step * step; k >= step; k -= step) factors.push_back(k);
    const int frameWidth = frame.left + frame.right, frameHeight = frame.top + frame.bottom;
    auto outerWidth = [&](int k) { return clientWidth * k + frameWidth; };
    auto outerHeight = [&](int k) { return clientHeight * k + frameHeight; };

    ScalePlan plan;
    plan.complaints = choice.complaints;
    auto tell = [&](const std::string& where) {
        if (choice.own && plan.factor < choice.factor)
            plan.complaints.push_back("ORVANE_SCALE=" + std::to_string(choice.factor) + " is reduced to " + std::to_string(plan.factor) +
                                      ": the window with its frame, " + Size(outerWidth(choice.factor), outerHeight(choice.factor)) +
                                      ", would not " + where);
    };
    if (monitors.empty()) {
        plan.factor = factors.front();
        return plan;
    }

    std::vector<Rect> areas;
    for (const Monitor& m : monitors) areas.push_back(m.workArea);
    for (const int k : factors) {
        const Point outer = MainWindowOuter(monitors, clientWidth * k, clientHeight * k, frame);
        if (!CoveredBy({outer.x, outer.y, outerWidth(k), outerHeight(k)}, areas)) continue;
        plan.factor = k;
        plan.outer = outer;
        if (monitors.size() == 1 && (outerWidth(choice.factor) > areas[0].w || outerHeight(choice.factor) > areas[0].h)) {
            tell("fit the " + Size(areas[0].w, areas[0].h) + " work area of its monitor");
        } else {
            std::string places;
            for (std::size_t i = 0; i < areas.size(); ++i)
                places += (i == 0 ? "" : i + 1 == areas.size() ? " and " : ", ") + Size(areas[i].w, areas[i].h) + " at " +
                          std::to_string(areas[i].x) + "," + std::to_string(areas[i].y);
            tell("lie whole, centred on the desktop, within the " + std::string(areas.size() == 1 ? "work area " : "work areas ") +
                 places);
        }
        return plan;
    }

    // Not even the smallest lies whole on the desktop's monitors where it is centred: the
    // monitor holding the desktop's middle takes it alone.
    const Rect area = MonitorOpenedOn(monitors)->workArea;
    plan.factor = factors.back();
    for (const int k : factors)
        if (outerWidth(k) <= area.w && outerHeight(k) <= area.h) {
            plan.factor = k;
            break;
        }
    const Point within = CentredOrigin(area.w, area.h, outerWidth(plan.factor), outerHeight(plan.factor));
    plan.outer = {area.x + within.x, area.y + within.y};
    tell("fit the " + Size(area.w, area.h) + " work area of its monitor");
    return plan;
}

}  // namespace platform
